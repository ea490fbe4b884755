// 7474: two D flip-flops that take D on the rising clock edge, each with an
// active-low asynchronous preset and clear. With preset and clear both low
// Q and ~Q are both high; the one released last then decides the state, as
// on the chip: the preset acts only while the clear is high, and takes over
// when the clear lets go first.
module ttl_7474 (
    input clr1_n, input d1, input clk1, input pre1_n, output q1, output q1_n,
    input clr2_n, input d2, input clk2, input pre2_n, output q2, output q2_n
);
  // The chip powers up in no particular state; low lets a simulation whose
  // preset and clear are tied off divide at once.
  reg s1 = 1'b0, s2 = 1'b0;
  // Clear and set of each flip-flop as one value, so that a wakeup on
  // either edge reads both as they are now.
  wire [1:0] async1 = {~clr1_n, ~pre1_n & clr1_n};
  wire [1:0] async2 = {~clr2_n, ~pre2_n & clr2_n};

  always @(posedge clk1 or posedge async1[1] or posedge async1[0])
    if (async1[1]) s1 <= 1'b0;
    else if (async1[0]) s1 <= 1'b1;
    else s1 <= d1;

  always @(posedge clk2 or posedge async2[1] or posedge async2[0])
    if (async2[1]) s2 <= 1'b0;
    else if (async2[0]) s2 <= 1'b1;
    else s2 <= d2;

  assign q1 = s1 | ~pre1_n;
  assign q1_n = ~s1 | ~clr1_n;
  assign q2 = s2 | ~pre2_n;
  assign q2_n = ~s2 | ~clr2_n;
endmodule
