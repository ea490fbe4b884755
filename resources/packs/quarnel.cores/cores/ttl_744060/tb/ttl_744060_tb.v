`timescale 1ns / 1ps
// Counts 2^14 + 5 falling edges of PHI_I and checks every tap after each:
// Qn is bit n-1 of the number of edges, rising edges change nothing, the
// oscillator's outputs follow PHI_I inverted and then again, and a high MR
// clears the count at once and stops the oscillator.
module ttl_744060_tb;
  reg phi_i = 1'b1, mr = 1'b0;
  wire phi_o, phi_o_n;
  wire [13:0] q;  // q[n - 1] is Qn; Q1 to Q3 and Q11 stay unconnected
  integer i, errors = 0;

  ttl_744060 dut (.q12(q[11]), .q13(q[12]), .q14(q[13]), .q6(q[5]), .q5(q[4]), .q7(q[6]), .q4(q[3]), .phi_o(phi_o),
                  .phi_o_n(phi_o_n), .phi_i(phi_i), .mr(mr), .q9(q[8]), .q8(q[7]), .q10(q[9]));

  task check(input [13:0] edges, input integer row);
    begin
      #1;
      if ({q[13:11], q[9:3]} !== {edges[13:11], edges[9:3]} || phi_o !== phi_i || phi_o_n !== ~phi_i) begin
        errors = errors + 1;
        $display("row %0d: taps %b, oscillator %b %b, expected taps %b after %0d edges with PHI_I %b", row,
                 {q[13:11], q[9:3]}, phi_o, phi_o_n, {edges[13:11], edges[9:3]}, edges, phi_i);
      end
    end
  endtask

  initial begin
    check(14'd0, 1);
    for (i = 1; i <= 16389; i = i + 1) begin
      phi_i = 1'b0; check(i, 2);
      phi_i = 1'b1; check(i, 3);
    end
    // Reset clears at once, with PHI_I high or low, and holds the count.
    for (i = 0; i < 100; i = i + 1) begin
      phi_i = 1'b0; #1 phi_i = 1'b1; #1;
    end
    mr = 1'b1; #1;
    if ({q[13:11], q[9:3]} !== 10'd0 || phi_o_n !== 1'b0 || phi_o !== 1'b1) begin
      errors = errors + 1;
      $display("reset: taps %b, oscillator %b %b", {q[13:11], q[9:3]}, phi_o, phi_o_n);
    end
    phi_i = 1'b0; #1 phi_i = 1'b1; #1 phi_i = 1'b0; #1;
    if ({q[13:11], q[9:3]} !== 10'd0 || phi_o_n !== 1'b0 || phi_o !== 1'b1) begin
      errors = errors + 1;
      $display("held in reset: taps %b, oscillator %b %b", {q[13:11], q[9:3]}, phi_o, phi_o_n);
    end
    mr = 1'b0; phi_i = 1'b1; check(14'd0, 4);
    for (i = 1; i <= 8; i = i + 1) begin
      phi_i = 1'b0; #1 phi_i = 1'b1;
    end
    check(14'd8, 5);
    if (errors == 0) $display("PASS");
    else $display("FAIL: %0d wrong", errors);
    $finish;
  end
endmodule
