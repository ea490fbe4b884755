module counter(input clk, output [7:0] led);
  reg [23:0] count = 0;
  always @(posedge clk) count <= count + 1;
  assign led = count[23:16];
endmodule
