// The templates of the generated filter files. «KEY» marks a value that
// FilterGenerator fills in; everything else is written as it stands.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarnel::filter_templates {

inline constexpr std::string_view portList = R"t(    input  wire                 clk,
    input  wire                 in_valid,
    input  wire signed [«W-1»:0]  in_left,
    input  wire signed [«W-1»:0]  in_right,
    output wire                 ready,
    output reg                  out_valid = 1'b0,
    output reg  signed [«W-1»:0]  out_left = 0,
    output reg  signed [«W-1»:0]  out_right = 0)t";

inline constexpr std::string_view fir = R"t(module «name» (
«port list»
);
    localparam N = «N», W = «W», C = «C», F = «F», AB = «AB», ACC = «ACC»;
    localparam signed [ACC-1:0] HALF = «HALF»;
    localparam signed [ACC-1:0] MAX = «MAX»;
    localparam signed [ACC-1:0] MIN = «MIN»;

«coefficient function»

    // Sample rings, {channel, index}: one write, one registered read (block or LUT RAM).
    reg signed [W-1:0] ring [0:(2 << AB) - 1];
    integer i;
    initial for (i = 0; i < (2 << AB); i = i + 1) ring[i] = 0;
    reg              we = 1'b0;
    reg [AB:0]       waddr = 0, raddr = 0;
    reg signed [W-1:0] wdata = 0, rdata = 0;
    always @(posedge clk) begin
        if (we) ring[waddr] <= wdata;
        rdata <= ring[raddr];
    end

    // Write left, write right, then N reads per channel.
    localparam IDLE = 2'd0, WRITE_RIGHT = 2'd1, RUN = 2'd2;
    reg [1:0]          state = IDLE;
    reg [AB-1:0]       head = 0;
    reg signed [W-1:0] right_hold = 0, left_result = 0;
    reg                ch = 1'b0;
    reg [AB-1:0]       k = 0;
    assign ready = state == IDLE;

    // Pipeline: address → sample and coefficient → product → product → accumulate → carry → round → saturate.
    reg          v1 = 1'b0, v2 = 1'b0, v3 = 1'b0, v4 = 1'b0, fin5 = 1'b0, done6 = 1'b0;
    reg          first1 = 1'b0, first2 = 1'b0, first3 = 1'b0, first4 = 1'b0;
    reg          last1 = 1'b0, last2 = 1'b0, last3 = 1'b0, last4 = 1'b0;
    reg          ch1 = 1'b0, ch2 = 1'b0, ch3 = 1'b0, ch4 = 1'b0, ch5 = 1'b0, ch6 = 1'b0;
    reg [AB-1:0] k1 = 0;
    reg signed [C-1:0]   c2 = 0;
«product registers»
    reg signed [ACC-1:0] rounded = 0;
    wire signed [ACC-1:0] wide = {{(ACC - W - C){p4[W+C-1]}}, p4};
    // The sum in two halves, the low half's carry entering the high half a
    // clock later (and the last one after the last product): no carry runs
    // the whole width in one clock. It starts at HALF, so that rounding is
    // no further addition; the result saturates where the bits above the
    // sample's aren't its sign's, with no compare of the whole sum.
    localparam LO = ACC / 2, HI = ACC - LO;
    reg [LO-1:0] acc_lo = 0;
    reg [HI-1:0] acc_hi = 0;
    reg          carry = 1'b0;
    wire [LO:0] lo_sum = {1'b0, first4 ? HALF[LO-1:0] : acc_lo} + {1'b0, wide[LO-1:0]};
    // {a, 1} + {b, c} holds a + b + c above its lowest bit: one carry chain.
    wire [HI:0] hi_sum = {first4 ? HALF[ACC-1:LO] : acc_hi, 1'b1} + {wide[ACC-1:LO], !first4 && carry};
    wire fits = &rounded[ACC-1:W-1] | ~|rounded[ACC-1:W-1];
    wire signed [W-1:0] result = fits ? rounded[W-1:0] : rounded[ACC-1] ? MIN[W-1:0] : MAX[W-1:0];

    always @(posedge clk) begin
        we <= 1'b0;
        v1 <= 1'b0;
        out_valid <= 1'b0;
        case (state)
            IDLE: if (in_valid) begin
                we <= 1'b1;
                waddr <= {1'b0, head + 1'b1};
                wdata <= in_left;
                right_hold <= in_right;
                head <= head + 1'b1;
                state <= WRITE_RIGHT;
            end
            WRITE_RIGHT: begin
                we <= 1'b1;
                waddr <= {1'b1, head};
                wdata <= right_hold;
                ch <= 1'b0;
                k <= 0;
                state <= RUN;
            end
            RUN: begin
                raddr <= {ch, head - k};
                k1 <= k;
                v1 <= 1'b1;
                first1 <= k == 0;
                last1 <= k == N - 1;
                ch1 <= ch;
                if (k == N - 1) begin
                    k <= 0;
                    if (ch) state <= IDLE;
                    else ch <= 1'b1;
                end else k <= k + 1'b1;
            end
            default: state <= IDLE;
        endcase
        v2 <= v1; first2 <= first1; last2 <= last1; ch2 <= ch1;
        c2 <= coef(k1);
        v3 <= v2; first3 <= first2; last3 <= last2; ch3 <= ch2;
«product»
        v4 <= v3; first4 <= first3; last4 <= last3; ch4 <= ch3;
«product sum»
        fin5 <= 1'b0;
        done6 <= 1'b0;
        if (v4) begin
            acc_lo <= lo_sum[LO-1:0];
            carry <= lo_sum[LO];
            acc_hi <= hi_sum[HI:1];
            if (last4) begin
                fin5 <= 1'b1;
                ch5 <= ch4;
            end
        end
        if (fin5) begin
            // $signed: a concatenation is unsigned, and would make the shift logical.
            rounded <= $signed({acc_hi + {{(HI - 1){1'b0}}, carry}, acc_lo}) >>> F;
            done6 <= 1'b1;
            ch6 <= ch5;
        end
        if (done6) begin
            if (ch6) begin
                out_left <= left_result;
                out_right <= result;
                out_valid <= 1'b1;
            end else left_result <= result;
        end
    end
endmodule)t";

inline constexpr std::string_view iir = R"t(module «name» (
«port list»
);
    localparam S = «S», W = «W», C = «C», WS = «WS», HEAD = 2, FRAC = 8;
    localparam F = «FM», SHIFT_B = «SHIFT_B», SHIFT_A = «SHIFT_A», P = «P», ACC = «ACC»;
    // Each section rounds toward zero (magnitude truncation): a negative sum gets 2^F − 1 before the shift. Rounding to
    // nearest let filters with poles near z = 1 hold a constant output in silence (a limit cycle).
    localparam signed [ACC-1:0] TRUNC = «TRUNC»;
    // A sized concatenation like {ACC{1'b0}} is unsigned and would make a whole expression unsigned (a logical
    // shift for >>>): signed constants only.
    localparam signed [ACC-1:0] ZERO = «ZERO»;
    localparam signed [ACC-1:0] MAX_S = «MAX_S»;
    localparam signed [ACC-1:0] MIN_S = «MIN_S»;
    localparam signed [WS:0] HALF_OUT = «HALF_OUT»;
    localparam signed [WS:0] MAX_W = «MAX_W»;
    localparam signed [WS:0] MIN_W = «MIN_W»;

    // b0 b1 b2 a1 a2 per section.
«coefficient function»

    // Per {section, channel}: x[n−1], x[n−2], y[n−1], y[n−2].
    reg signed [WS-1:0] x1 [0:2*S-1], x2 [0:2*S-1], y1 [0:2*S-1], y2 [0:2*S-1];
    integer i;
    initial for (i = 0; i < 2 * S; i = i + 1) begin x1[i] = 0; x2[i] = 0; y1[i] = 0; y2[i] = 0; end

    reg                 busy = 1'b0, finish = 1'b0, ch = 1'b0;
    reg [«SB-1»:0]          s = 0;
    reg [3:0]           j = 0;          // 0–4 products, 5–7 wait, 8 round, 9 saturate and shift
    reg signed [WS-1:0] x = 0, left_y = 0;
    reg signed [W-1:0]  right_hold = 0;
    wire [«SB»:0]           at = {s, ch};
    assign ready = !busy && !finish;

    // Pipeline: operands → product → product → accumulate.
    reg signed [WS-1:0] d1 = 0;
    reg signed [C-1:0]  c1 = 0;
    reg                 v1 = 1'b0, a1 = 1'b0, first1 = 1'b0;
    reg signed [P-1:0]  p2 = 0, p3 = 0;
    reg                 v2 = 1'b0, a2 = 1'b0, first2 = 1'b0, v3 = 1'b0, a3 = 1'b0, first3 = 1'b0;
    reg signed [ACC-1:0] acc = 0, rounded = 0;
    // The numerator's products enter shifted by SHIFT_B, the denominator's (subtracted) by SHIFT_A.
    wire signed [ACC-1:0] term = {{(ACC - P){p3[P-1]}}, p3};
    wire signed [ACC-1:0] aligned = a3 ? -(term <<< SHIFT_A) : (term <<< SHIFT_B);

    wire signed [WS-1:0] y = rounded > MAX_S ? MAX_S[WS-1:0] : rounded < MIN_S ? MIN_S[WS-1:0] : rounded[WS-1:0];
    // $signed: a concatenation is unsigned, and would make the shift logical.
    wire signed [WS:0] out_r = ($signed({x[WS-1], x}) + HALF_OUT) >>> FRAC;
    wire signed [WS:0] left_r = ($signed({left_y[WS-1], left_y}) + HALF_OUT) >>> FRAC;
    wire signed [W-1:0] y_out = out_r > MAX_W ? MAX_W[W-1:0] : out_r < MIN_W ? MIN_W[W-1:0] : out_r[W-1:0];
    wire signed [W-1:0] y_left = left_r > MAX_W ? MAX_W[W-1:0] : left_r < MIN_W ? MIN_W[W-1:0] : left_r[W-1:0];

    always @(posedge clk) begin
        v1 <= 1'b0;
        out_valid <= 1'b0;
        finish <= 1'b0;
        if (finish) begin
            out_left <= y_left;
            out_right <= y_out;
            out_valid <= 1'b1;
        end else if (!busy) begin
            if (in_valid) begin
                busy <= 1'b1;
                ch <= 1'b0;
                s <= 0;
                j <= 0;
                x <= {{HEAD{in_left[W-1]}}, in_left, {FRAC{1'b0}}};
                right_hold <= in_right;
            end
        end else begin
            j <= j == 4'd9 ? 4'd0 : j + 1'b1;
            if (j <= 4'd4) begin
                v1 <= 1'b1;
                first1 <= j == 4'd0;
                a1 <= j >= 4'd3;
                c1 <= coef(5 * s + j);
                case (j)
                    4'd0: d1 <= x;
                    4'd1: d1 <= x1[at];
                    4'd2: d1 <= x2[at];
                    4'd3: d1 <= y1[at];
                    default: d1 <= y2[at];
                endcase
            end
            if (j == 4'd8) rounded <= (acc + (acc[ACC-1] ? TRUNC : ZERO)) >>> F;
            if (j == 4'd9) begin
                x2[at] <= x1[at];
                x1[at] <= x;
                y2[at] <= y1[at];
                y1[at] <= y;
                x <= y;
                if (s == S - 1) begin
                    s <= 0;
                    if (ch) begin
                        finish <= 1'b1;
                        busy <= 1'b0;
                    end else begin
                        left_y <= y;
                        ch <= 1'b1;
                        x <= {{HEAD{right_hold[W-1]}}, right_hold, {FRAC{1'b0}}};
                    end
                end else s <= s + 1'b1;
            end
        end
        v2 <= v1; a2 <= a1; first2 <= first1;
        p2 <= d1 * c1;
        v3 <= v2; a3 <= a2; first3 <= first2;
        p3 <= p2;
        if (v3) acc <= (first3 ? ZERO : acc) + aligned;
    end
endmodule)t";

inline constexpr std::string_view testbench = R"t(// Generated by Quarnel for the filter «name»: feeds «COUNT» sample pairs (an impulse, steps and noise left; a sine,
// a full-scale square and silence right) and compares every output pair with Quarnel's bit-exact model.
`timescale 1ns / 1ps
module «name»_tb;
    localparam W = «W», B = «B», COUNT = «COUNT», SPACING = «SPACING»;
    reg clk = 1'b0;
    always #5 clk = ~clk;
    reg in_valid = 1'b0;
    reg signed [W-1:0] in_left = 0, in_right = 0;
    wire ready, out_valid;
    wire signed [W-1:0] out_left, out_right;
    «name» dut (.clk(clk), .in_valid(in_valid), .in_left(in_left), .in_right(in_right), .ready(ready),
        .out_valid(out_valid), .out_left(out_left), .out_right(out_right));

    // Each field of a line is padded to whole hexadecimal digits: B bits, the sample in its low W.
    reg [4*B-1:0] vectors [0:COUNT-1];
    initial $readmemh("sim/filters/«name»_vectors.hex", vectors);

    integer n = 0, got = 0, wrong = 0;
    initial begin
        repeat (4) @(posedge clk);
        for (n = 0; n < COUNT; n = n + 1) begin
            @(posedge clk);
            if (!ready) begin
                $display("FAIL: not ready for sample %0d", n);
                $finish;
            end
            in_left <= vectors[n][3*B +: W];
            in_right <= vectors[n][2*B +: W];
            in_valid <= 1'b1;
            @(posedge clk);
            in_valid <= 1'b0;
            repeat (SPACING - 2) @(posedge clk);
        end
        repeat (SPACING) @(posedge clk);
        if (got != COUNT) $display("FAIL: %0d outputs for %0d inputs", got, COUNT);
        else if (wrong) $display("FAIL: %0d of %0d sample pairs differ from the model", wrong, COUNT);
        else $display("PASS: %0d sample pairs equal the model", COUNT);
        $finish;
    end
    always @(posedge clk) if (out_valid) begin
        if (got < COUNT && (out_left !== $signed(vectors[got][B +: W]) || out_right !== $signed(vectors[got][0 +: W]))) begin
            if (wrong < 5) $display("sample %0d: got %0d %0d, expected %0d %0d", got, out_left, out_right,
                $signed(vectors[got][B +: W]), $signed(vectors[got][0 +: W]));
            wrong = wrong + 1;
        end
        got = got + 1;
    end
    initial begin #(«COUNT+10» * SPACING * 10 * 2); $display("FAIL: watchdog"); $finish; end
endmodule)t";

inline constexpr std::string_view instance = R"t(wire «n»_in_valid, «n»_ready, «n»_out_valid;
wire signed [«W-1»:0] «n»_in_left, «n»_in_right, «n»_out_left, «n»_out_right;
«n» u_«n» (
    .clk(«clock»), .in_valid(«n»_in_valid), .in_left(«n»_in_left), .in_right(«n»_in_right), .ready(«n»_ready),
    .out_valid(«n»_out_valid), .out_left(«n»_out_left), .out_right(«n»_out_right)
);)t";

using Values = std::vector<std::pair<std::string_view, std::string>>;

/// The template with every «key» of `values` replaced by its value.
std::string fill(std::string_view text, const Values& values);

}  // namespace quarnel::filter_templates
