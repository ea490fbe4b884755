// Debouncer: the output takes the synchronised input's level once that
// level has held for STABLE_CLKS clocks.
module debouncer #(
    parameter STABLE_CLKS = 250000
) (
    input clk,
    input in,
    output reg out,
    output reg rose,
    output reg fell
);
  reg [1:0] sync = 2'b00;
  reg [31:0] count = 0;

  initial out = 1'b0;

  always @(posedge clk) begin
    sync <= {sync[0], in};
    rose <= 1'b0;
    fell <= 1'b0;
    if (sync[1] == out) begin
      count <= 0;
    end else if (count == STABLE_CLKS - 1) begin
      count <= 0;
      out <= sync[1];
      rose <= sync[1];
      fell <= !sync[1];
    end else begin
      count <= count + 1;
    end
  end
endmodule
