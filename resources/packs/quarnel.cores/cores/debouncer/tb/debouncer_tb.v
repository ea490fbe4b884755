`timescale 1ns / 1ps
// Bounces the input, then holds it, and checks that the output changes once.
module debouncer_tb;
  localparam STABLE = 16;
  reg clk = 0, in = 0;
  wire out, rose, fell;
  integer rises = 0, falls = 0, i;

  debouncer #(.STABLE_CLKS(STABLE)) dut (.clk(clk), .in(in), .out(out), .rose(rose), .fell(fell));

  always #5 clk = ~clk;
  always @(posedge clk) begin
    if (rose) rises = rises + 1;
    if (fell) falls = falls + 1;
  end

  initial begin
    repeat (4) @(posedge clk);
    for (i = 0; i < 6; i = i + 1) begin
      in <= ~in;
      repeat (3) @(posedge clk);
    end
    in <= 1;
    repeat (2 * STABLE) @(posedge clk);
    in <= 0;
    repeat (2 * STABLE) @(posedge clk);
    if (rises == 1 && falls == 1 && out == 0) $display("PASS");
    else $display("FAIL: %0d rises, %0d falls", rises, falls);
    $finish;
  end
endmodule
