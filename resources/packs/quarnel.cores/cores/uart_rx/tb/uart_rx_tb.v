`timescale 1ns / 1ps
// Loops the transmitter into the receiver and checks two bytes.
module uart_rx_tb;
  localparam CLKS = 8;
  reg clk = 0, rst = 1, start = 0;
  reg [7:0] send = 8'h3C;
  wire line, busy, valid;
  wire [7:0] data;
  integer received = 0, errors = 0;

  uart_tx #(.CLKS_PER_BIT(CLKS)) tx (.clk(clk), .rst(rst), .data(send), .start(start), .tx(line), .busy(busy));
  uart_rx #(.CLKS_PER_BIT(CLKS)) dut (.clk(clk), .rst(rst), .rx(line), .data(data), .valid(valid));

  always #5 clk = ~clk;

  always @(posedge clk)
    if (valid) begin
      if (data !== (received == 0 ? 8'h3C : 8'hC3)) errors = errors + 1;
      received = received + 1;
    end

  initial begin
    repeat (3) @(posedge clk);
    rst <= 0;
    @(posedge clk) start <= 1;
    @(posedge clk) start <= 0;
    @(posedge clk) wait (!busy);
    send <= 8'hC3;
    @(posedge clk) start <= 1;
    @(posedge clk) start <= 0;
    @(posedge clk) wait (!busy);
    repeat (4 * CLKS) @(posedge clk);
    if (errors == 0 && received == 2) $display("PASS");
    else $display("FAIL: %0d bytes, %0d wrong", received, errors);
    $finish;
  end
endmodule
