// UART transmitter: one start bit, eight data bits (LSB first), one stop bit.
module uart_tx #(
    parameter CLKS_PER_BIT = 104
) (
    input clk,
    input rst,
    input [7:0] data,
    input start,
    output tx,
    output busy
);
  reg [9:0] frame;
  reg [3:0] bits_left;
  reg [15:0] clocks;

  assign busy = bits_left != 0;
  assign tx = busy ? frame[0] : 1'b1;

  always @(posedge clk) begin
    if (rst) begin
      bits_left <= 0;
      clocks <= 0;
    end else if (!busy) begin
      if (start) begin
        frame <= {1'b1, data, 1'b0};
        bits_left <= 10;
        clocks <= 0;
      end
    end else if (clocks == CLKS_PER_BIT - 1) begin
      clocks <= 0;
      frame <= {1'b1, frame[9:1]};
      bits_left <= bits_left - 1;
    end else begin
      clocks <= clocks + 1;
    end
  end
endmodule
