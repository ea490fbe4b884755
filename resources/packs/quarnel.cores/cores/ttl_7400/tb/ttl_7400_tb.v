`timescale 1ns / 1ps
// Checks every gate over its whole truth table.
module ttl_7400_tb;
  reg [7:0] in;
  wire [3:0] y;
  integer i, errors = 0;

  ttl_7400 dut (.a1(in[0]), .b1(in[1]), .y1(y[0]), .a2(in[2]), .b2(in[3]), .y2(y[1]),
                .a3(in[4]), .b3(in[5]), .y3(y[2]), .a4(in[6]), .b4(in[7]), .y4(y[3]));

  initial begin
    for (i = 0; i < 256; i = i + 1) begin
      in = i;
      #1;
      if (y !== ~{&in[7:6], &in[5:4], &in[3:2], &in[1:0]}) errors = errors + 1;
    end
    if (errors == 0) $display("PASS");
    else $display("FAIL: %0d wrong", errors);
    $finish;
  end
endmodule
