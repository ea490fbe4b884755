`timescale 1ns / 1ps
// Sends one byte and samples every bit in its middle.
module uart_tx_tb;
  localparam CLKS = 8;
  reg clk = 0, rst = 1, start = 0;
  reg [7:0] data = 8'hA5;
  wire tx, busy;
  reg [9:0] seen;
  integer i, errors = 0;

  uart_tx #(.CLKS_PER_BIT(CLKS)) dut (.clk(clk), .rst(rst), .data(data), .start(start), .tx(tx), .busy(busy));

  always #5 clk = ~clk;

  initial begin
    repeat (2) @(posedge clk);
    rst <= 0;
    if (tx !== 1'b1) errors = errors + 1;
    @(posedge clk) start <= 1;
    @(posedge clk) start <= 0;
    repeat (CLKS / 2) @(posedge clk);
    for (i = 0; i < 10; i = i + 1) begin
      seen[i] = tx;
      repeat (CLKS) @(posedge clk);
    end
    if (seen !== {1'b1, 8'hA5, 1'b0}) errors = errors + 1;
    if (busy) errors = errors + 1;
    if (errors == 0) $display("PASS");
    else $display("FAIL: saw %b", seen);
    $finish;
  end
endmodule
