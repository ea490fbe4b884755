// 74HC4060 (and CD4060): a 14-stage binary ripple counter with an oscillator
// stage. PHI_I drives two inverters in a row, PHI_O_n and then PHI_O, and
// the board closes the oscillator's loop from them through an RC or a
// crystal; a clock may drive PHI_I instead. The counter advances on the
// falling edge of PHI_I, and Qn is its stage n: the input divided by 2^n
// (Q11 is not brought out). A high MR clears every stage at once and stops
// the oscillator.
module ttl_744060 (
    output q12, output q13, output q14,
    output q6, output q5, output q7, output q4,
    output phi_o, output phi_o_n, input phi_i,
    input mr,
    output q9, output q8, output q10
);
  // The chip powers up in no particular state; zero lets a simulation whose
  // reset is tied off count at once.
  reg [13:0] count = 14'd0;

  always @(negedge phi_i or posedge mr)
    if (mr) count <= 14'd0;
    else count <= count + 14'd1;

  assign phi_o_n = ~(phi_i | mr);
  assign phi_o = ~phi_o_n;
  assign {q10, q9, q8, q7, q6, q5, q4} = count[9:3];
  assign {q14, q13, q12} = count[13:11];
endmodule
