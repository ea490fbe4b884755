module adder #(parameter WIDTH = 4) (input [WIDTH-1:0] a, input [WIDTH-1:0] b, output [WIDTH-1:0] y);
  assign y = a + b;
endmodule

module flop (input clk, input d, output reg q);
  always @(posedge clk) q <= d;
endmodule

module top (input clk, input [7:0] a, input [7:0] b, inout sda, output [7:0] sum, output [3:0] low, output seen);
  adder #(.WIDTH(8)) wide (.a(a), .b(b), .y(sum));
  adder narrow (.a(a[3:0]), .b(b[3:0]), .y(low));
  flop keep (.clk(clk), .d(sda), .q(seen));
endmodule
