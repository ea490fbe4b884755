`timescale 1ns / 1ps
// Walks each flip-flop through the function table: preset, clear, both low
// (Q and ~Q high) and either released first, D taken on rising edges only,
// and the clock ignored while preset or clear is low; the other flip-flop
// keeps its state meanwhile.
module ttl_7474_tb;
  reg [1:0] clr_n = 2'b11, d = 2'b00, clk = 2'b00, pre_n = 2'b11;
  wire [1:0] q, q_n;
  integer u, errors = 0;

  ttl_7474 dut (.clr1_n(clr_n[0]), .d1(d[0]), .clk1(clk[0]), .pre1_n(pre_n[0]), .q1(q[0]), .q1_n(q_n[0]),
                .clr2_n(clr_n[1]), .d2(d[1]), .clk2(clk[1]), .pre2_n(pre_n[1]), .q2(q[1]), .q2_n(q_n[1]));

  task check(input integer unit, input want_q, input want_q_n, input integer row);
    begin
      #1;
      if (q[unit] !== want_q || q_n[unit] !== want_q_n) begin
        errors = errors + 1;
        $display("flip-flop %0d, row %0d: Q %b ~Q %b, expected %b %b", unit + 1, row, q[unit], q_n[unit], want_q,
                 want_q_n);
      end
    end
  endtask

  task rise(input integer unit);
    begin
      clk[unit] = 1'b1;
      #1;
    end
  endtask

  task fall(input integer unit);
    begin
      clk[unit] = 1'b0;
      #1;
    end
  endtask

  initial begin
    for (u = 0; u < 2; u = u + 1) begin
      // The other flip-flop is set, and stays set.
      pre_n[1 - u] = 1'b0; #1 pre_n[1 - u] = 1'b1;

      pre_n[u] = 1'b0;                       check(u, 1, 0, 1);
      pre_n[u] = 1'b1;                       check(u, 1, 0, 2);
      clr_n[u] = 1'b0;                       check(u, 0, 1, 3);
      clr_n[u] = 1'b1;                       check(u, 0, 1, 4);
      d[u] = 1'b1; rise(u);                  check(u, 1, 0, 5);
      d[u] = 1'b0;                           check(u, 1, 0, 6);
      fall(u);                               check(u, 1, 0, 7);
      rise(u);                               check(u, 0, 1, 8);
      d[u] = 1'b1;                           check(u, 0, 1, 9);
      fall(u);                               check(u, 0, 1, 10);

      pre_n[u] = 1'b0; clr_n[u] = 1'b0;      check(u, 1, 1, 11);
      clr_n[u] = 1'b1;                       check(u, 1, 0, 12);
      pre_n[u] = 1'b1;                       check(u, 1, 0, 13);
      clr_n[u] = 1'b0; pre_n[u] = 1'b0;      check(u, 1, 1, 14);
      pre_n[u] = 1'b1;                       check(u, 0, 1, 15);
      clr_n[u] = 1'b1;                       check(u, 0, 1, 16);

      clr_n[u] = 1'b0; d[u] = 1'b1; rise(u); check(u, 0, 1, 17);
      fall(u); clr_n[u] = 1'b1;              check(u, 0, 1, 18);
      pre_n[u] = 1'b0; d[u] = 1'b0; rise(u); check(u, 1, 0, 19);
      fall(u); pre_n[u] = 1'b1;              check(u, 1, 0, 20);

      check(1 - u, 1, 0, 21);
      clr_n[1 - u] = 1'b0; #1 clr_n[1 - u] = 1'b1;
    end
    if (errors == 0) $display("PASS");
    else $display("FAIL: %0d wrong", errors);
    $finish;
  end
endmodule
