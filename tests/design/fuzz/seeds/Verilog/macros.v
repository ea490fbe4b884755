`timescale 1ns/1ps
`define WIDTH 8
`ifdef SIM
module tb #(parameter N = `WIDTH) (input clk, output reg [N-1:0] q);
  (* keep *) wire [3:0] w = 4'b10_x1;
  always @(posedge clk) q <= q + 1'b1; // count
  /* block */ sub #(.M(2)) u_sub (.a(clk), .b());
  initial $display("%d", q);
endmodule
`endif
