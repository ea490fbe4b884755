`timescale 1ns / 1ps
// Checks every inverter at both input levels, the others held at every level.
module ttl_7404_tb;
  reg [5:0] a;
  wire [5:0] y;
  integer i, errors = 0;

  ttl_7404 dut (.a1(a[0]), .y1(y[0]), .a2(a[1]), .y2(y[1]), .a3(a[2]), .y3(y[2]),
                .a4(a[3]), .y4(y[3]), .a5(a[4]), .y5(y[4]), .a6(a[5]), .y6(y[5]));

  initial begin
    for (i = 0; i < 64; i = i + 1) begin
      a = i;
      #1;
      if (y !== ~a) errors = errors + 1;
    end
    if (errors == 0) $display("PASS");
    else $display("FAIL: %0d wrong", errors);
    $finish;
  end
endmodule
