// 7404: six independent inverters.
module ttl_7404 (
    input a1, output y1,
    input a2, output y2,
    input a3, output y3,
    input a4, output y4,
    input a5, output y5,
    input a6, output y6
);
  assign y1 = ~a1;
  assign y2 = ~a2;
  assign y3 = ~a3;
  assign y4 = ~a4;
  assign y5 = ~a5;
  assign y6 = ~a6;
endmodule
