// Blinks the five LEDs of an iCEstick (iCE40-HX1K) as a binary counter
// driven by its 12 MHz clock: the lowest LED toggles about once a second.
module blinky (
    input  wire       clk,
    output wire [4:0] led
);
  // Counts to 12 000 000 and wraps, one tick per second.
  parameter integer TICKS = 12_000_000;

  reg [23:0] count = 0;
  reg [4:0] seconds = 0;

  always @(posedge clk) begin
    if (count == TICKS - 1) begin
      count <= 0;
      seconds <= seconds + 1'b1;
    end else begin
      count <= count + 1'b1;
    end
  end

  assign led = seconds;
endmodule
