// Runs blinky with a short second and checks that the LEDs count up.
`timescale 1ns / 1ps
module blinky_tb;
  reg clk = 0;
  wire [4:0] led;

  blinky #(.TICKS(4)) dut (.clk(clk), .led(led));

  always #41.667 clk = ~clk;  // 12 MHz

  integer errors = 0;
  initial begin
    $dumpfile("build/blinky_tb.vcd");
    $dumpvars(0, blinky_tb);
    repeat (4 * 3) @(posedge clk);
    #1;
    if (led !== 5'd3) begin
      $display("FAIL: led is %0d after three short seconds, expected 3", led);
      errors = errors + 1;
    end
    if (errors == 0) $display("PASS");
    $finish;
  end
endmodule
