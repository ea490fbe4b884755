// UART receiver: waits for a start bit, samples eight data bits (LSB first)
// in their middle and checks the stop bit.
module uart_rx #(
    parameter CLKS_PER_BIT = 104
) (
    input clk,
    input rst,
    input rx,
    output reg [7:0] data,
    output reg valid
);
  reg [1:0] sync;
  reg [3:0] bit_index;
  reg [15:0] clocks;
  reg receiving;
  reg [7:0] shift;

  wire line = sync[1];
  // The last clock of the half bit to the start bit's middle, then of each
  // whole bit: each compare against a constant, so that the count's end is
  // no subtraction of a chosen limit.
  localparam [15:0] HALF_LAST = CLKS_PER_BIT / 2 - 1;
  localparam [15:0] BIT_LAST = CLKS_PER_BIT - 1;
  wire at_end = bit_index == 0 ? clocks == HALF_LAST : clocks == BIT_LAST;

  always @(posedge clk) begin
    sync <= {sync[0], rx};
    valid <= 1'b0;
    if (rst) begin
      sync <= 2'b11;
      receiving <= 1'b0;
      clocks <= 0;
      bit_index <= 0;
    end else if (!receiving) begin
      if (!line) begin
        receiving <= 1'b1;
        clocks <= 0;
        bit_index <= 0;
      end
    end else if (at_end) begin
      clocks <= 0;
      bit_index <= bit_index + 1;
      if (bit_index == 0) begin
        if (line) receiving <= 1'b0;  // a glitch, not a start bit
      end else if (bit_index <= 8) begin
        shift <= {line, shift[7:1]};
      end else begin
        receiving <= 1'b0;
        if (line) begin
          data <= shift;
          valid <= 1'b1;
        end
      end
    end else begin
      clocks <= clocks + 1;
    end
  end
endmodule
