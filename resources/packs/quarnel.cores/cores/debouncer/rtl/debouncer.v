// Debouncer: the output takes the synchronised input's level once that
// level has held for STABLE_CLKS clocks.
module debouncer #(
    parameter STABLE_CLKS = 240000
) (
    input clk,
    input in,
    output reg out,
    output reg rose,
    output reg fell
);
  reg [1:0] sync = 2'b00;
  // The count is only as wide as STABLE_CLKS needs, and whether it is at
  // its last clock is kept in a flip-flop: the wide compare before its
  // reset missed 48 MHz on a UP5K.
  localparam W = STABLE_CLKS > 2 ? $clog2(STABLE_CLKS) : 1;
  localparam [31:0] NEAR = STABLE_CLKS - 2;
  reg [W-1:0] count = 0;
  reg last = STABLE_CLKS <= 1;  // count == STABLE_CLKS - 1

  initial out = 1'b0;

  always @(posedge clk) begin
    sync <= {sync[0], in};
    rose <= 1'b0;
    fell <= 1'b0;
    if (sync[1] == out) begin
      count <= 0;
      last <= STABLE_CLKS <= 1;
    end else if (last) begin
      count <= 0;
      last <= STABLE_CLKS <= 1;
      out <= sync[1];
      rose <= sync[1];
      fell <= !sync[1];
    end else begin
      count <= count + 1;
      last <= count == NEAR[W-1:0];
    end
  end
endmodule
