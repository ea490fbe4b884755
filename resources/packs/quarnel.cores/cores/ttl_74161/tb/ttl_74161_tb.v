`timescale 1ns / 1ps
// Walks the counter through its function table: the asynchronous clear, a
// load on the clock edge only and whatever the enables, the count from 0
// through 15 back to 0, holding with either enable low, RCO at 15 with ENT
// high only, and the clear winning over a load.
module ttl_74161_tb;
  reg clr_n = 1'b1, clk = 1'b0, enp = 1'b0, ent = 1'b0, load_n = 1'b1;
  reg [3:0] data = 4'd0;
  wire [3:0] q;
  wire rco;
  integer i, errors = 0;

  ttl_74161 dut (.clr_n(clr_n), .clk(clk), .a(data[0]), .b(data[1]), .c(data[2]), .d(data[3]), .enp(enp),
                 .load_n(load_n), .ent(ent), .qd(q[3]), .qc(q[2]), .qb(q[1]), .qa(q[0]), .rco(rco));

  task check(input [3:0] want_q, input want_rco, input integer row);
    begin
      #1;
      if (q !== want_q || rco !== want_rco) begin
        errors = errors + 1;
        $display("row %0d: Q %b RCO %b, expected %b %b", row, q, rco, want_q, want_rco);
      end
    end
  endtask

  task pulse;
    begin
      clk = 1'b1;
      #1 clk = 1'b0;
      #1;
    end
  endtask

  initial begin
    // Load 9 with both enables low; nothing before the edge.
    data = 4'd9; load_n = 1'b0;                 check(4'd0, 1'b0, 1);
    pulse;                                      check(4'd9, 1'b0, 2);
    // The clear acts without a clock.
    clr_n = 1'b0;                               check(4'd0, 1'b0, 3);
    pulse;                                      check(4'd0, 1'b0, 4);
    clr_n = 1'b1; load_n = 1'b1;                check(4'd0, 1'b0, 5);

    enp = 1'b1; ent = 1'b1;
    for (i = 1; i <= 16; i = i + 1) begin
      pulse;                                    check(i, i == 15, 6);
    end
    // Either enable low holds the count; ENT alone gates RCO.
    data = 4'd15; load_n = 1'b0; pulse; load_n = 1'b1;
                                                check(4'd15, 1'b1, 7);
    enp = 1'b0; pulse;                          check(4'd15, 1'b1, 8);
    enp = 1'b1; ent = 1'b0; pulse;              check(4'd15, 1'b0, 9);
    ent = 1'b1;                                 check(4'd15, 1'b1, 10);
    // Counting happens on the rising edge, not the falling one.
    clk = 1'b1;                                 check(4'd0, 1'b0, 11);
    clk = 1'b0;                                 check(4'd0, 1'b0, 12);
    // Load wins over counting.
    data = 4'd6; load_n = 1'b0; pulse;          check(4'd6, 1'b0, 13);
    // Clear wins over a load.
    data = 4'd3; clr_n = 1'b0; pulse;           check(4'd0, 1'b0, 14);
    if (errors == 0) $display("PASS");
    else $display("FAIL: %0d wrong", errors);
    $finish;
  end
endmodule
