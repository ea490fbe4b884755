// 74161: a synchronous 4-bit binary counter (QA the lowest bit). On the
// rising clock edge a low LOAD takes the data inputs A to D whatever the
// enables; otherwise the count goes up by one when ENP and ENT are both high
// and holds when either is low. A low CLR clears it at once, clock or not.
// RCO is high while the count is 15 and ENT is high, to enable the next
// counter of a chain.
module ttl_74161 (
    input clr_n, input clk,
    input a, input b, input c, input d,
    input enp, input load_n, input ent,
    output qd, output qc, output qb, output qa,
    output rco
);
  // The chip powers up in no particular state; zero lets a simulation whose
  // clear is tied off count at once.
  reg [3:0] count = 4'd0;

  always @(posedge clk or negedge clr_n)
    if (!clr_n) count <= 4'd0;
    else if (!load_n) count <= {d, c, b, a};
    else if (enp && ent) count <= count + 4'd1;

  assign {qd, qc, qb, qa} = count;
  assign rco = ent & (count == 4'd15);
endmodule
