// The templates of the generated filter files. «KEY» marks a value that
// FilterGenerator fills in; everything else is written as it stands.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarnel::filter_templates {

// The ports that the fir and iir templates share, put in at their «port list»; the testbench and
// instance templates connect the same ports by name, so renaming one means changing all of them. A
// pair is taken at a rising clock edge where in_valid and ready are both high, and in_valid is
// ignored while ready is low. out_valid is high for one clock a pair, and out_left and out_right
// change together in that clock and then hold until the next pair. The list has a key of its own,
// «W-1», which needs a value too.
inline constexpr std::string_view portList = R"t(    input  wire                 clk,
    input  wire                 in_valid,
    input  wire signed [«W-1»:0]  in_left,
    input  wire signed [«W-1»:0]  in_right,
    output wire                 ready,
    output reg                  out_valid = 1'b0,
    output reg  signed [«W-1»:0]  out_left = 0,
    output reg  signed [«W-1»:0]  out_right = 0)t";

// A memory of one write port and one registered read at raddr, which the
// module declares: block RAM, or LUTs where it is small.
inline constexpr std::string_view memory = R"t(    reg signed [«width»-1:0] «memory» [0:«words» - 1];
    integer i;
    initial for (i = 0; i < «words»; i = i + 1) «memory»[i] = 0;
    reg                 we = 1'b0;
    reg [«address»:0]   waddr = 0;
    reg signed [«width»-1:0] wdata = 0, rdata = 0;
    always @(posedge clk) begin
        if (we) «memory»[waddr] <= wdata;
        rdata <= «memory»[raddr];
    end)t";

// A sequential FIR filter with one multiply-accumulate path for both channels. Taking a pair moves
// head on and writes left there, the next clock writes right, then RUN issues N reads for left and
// N for right. Index head − k is the sample k steps back, in AB-bit arithmetic that wraps: with AB
// = 3, head = 1 and k = 3 it reads index 6. So the ring needs 2^AB >= N, or old samples would be
// overwritten while still in use. WRITE_RIGHT uses head without adding 1 because head has already
// moved on by then.
inline constexpr std::string_view fir = R"t(module «name» (
«port list»
);
    localparam N = «N», W = «W», C = «C», F = «F», AB = «AB», ACC = «ACC»;
    localparam signed [ACC-1:0] HALF = «HALF»;
    localparam signed [ACC-1:0] MAX = «MAX»;
    localparam signed [ACC-1:0] MIN = «MIN»;

«coefficient function»

    // Sample rings, {channel, index}: one write, one registered read (block or LUT RAM).
    reg [AB:0]       raddr = 0;
«ring»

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

// A cascade of S second-order sections computed on one shared data path, a block of T clocks for
// each section and channel. T = NR + 4 is the tightest spacing that works: the next block's first
// product replaces sum and carries in the very clock in which the last of the NR parts reads them.
// A shorter block would mix two sections' sums. A section's y is registered NR + 5 clocks after
// its x product is issued, and the same channel's next section wants it 2T = 2NR + 8 clocks after,
// so it is there in time.
inline constexpr std::string_view iir = R"t(module «name» (
«port list»
);
    localparam S = «S», W = «W», C = «C», WS = «WS», HEAD = 2, FRAC = 8;
    localparam F = «FM», SHIFT_B = «SHIFT_B», SHIFT_A = «SHIFT_A», ACC = «ACC»;
    localparam SB = «SB», SM = «SM»;   // bits of a section's number and of a stage's
    localparam L = «L», QW = C + 17;   // 16-bit parts of a word, and the width of a part's product
    localparam RW = «RW», NR = «NR»;   // the final sum's parts: their width and count
    localparam T = NR + 4;       // clocks a block: its five products, then the final sum's parts
    localparam [SM-1:0] STAGES = S;
    // Each section rounds toward zero (magnitude truncation): a negative sum gets 2^F − 1 before the shift. Rounding to
    // nearest let filters with poles near z = 1 hold a constant output in silence (a limit cycle).
    localparam [ACC-1:0] TRUNC = «TRUNC»;
    localparam signed [WS-1:0] MAX_S = «MAX_S»;
    localparam signed [WS-1:0] MIN_S = «MIN_S»;
    localparam signed [W-1:0] MAX_W = «MAX_W»;
    localparam signed [W-1:0] MIN_W = «MIN_W»;

    // Per section, in the order of its products: b1, b2, −a1, −a2, b0.
«coefficient function»

    // Each stage's value at the last two samples, by {channel, stage, sample's parity}: stage 0 the input, stage
    // s + 1 section s's output. Section s reads its x[n−1] and x[n−2] at stage s, y[n−1] and y[n−2] at s + 1.
    wire [SM+1:0]       raddr;
«history»

    // Blocks of five products, one a clock, every T clocks: section 0 left, section 0 right, section 1 left, …
    // A section's x product comes last, the section before's y being ready by then.
    reg          busy = 1'b0, run = 1'b0, parity = 1'b0, ch = 1'b0;
    reg [SB-1:0] s = 0;
    reg [3:0]    j = 0;
    reg signed [WS-1:0] x_left = 0, x_right = 0, y_left = 0, y_right = 0;
    assign ready = !busy;
    assign raddr = {ch, {{(SM - SB){1'b0}}, s} + j[1], !(parity ^ j[0])};

    // Pipeline: issue → operands → the parts' products → carry-save sum → final sum in NR parts → y.
    reg          v1 = 1'b0, ch1 = 1'b0, v2 = 1'b0, a2 = 1'b0, first2 = 1'b0, last2 = 1'b0, ch2 = 1'b0, end2 = 1'b0;
    reg          v3 = 1'b0, a3 = 1'b0, first3 = 1'b0, last3 = 1'b0, ch3 = 1'b0, end3 = 1'b0;
    reg [3:0]    j1 = 0;
    reg [SB-1:0] s1 = 0, s2 = 0;
    reg signed [WS-1:0] x1 = 0, d2 = 0;
    reg signed [C-1:0]  c2 = 0;
    reg [L*QW-1:0]      q3 = 0;
    reg [ACC-1:0]       sum = 0, carries = 0;
    // Clock by clock after a block's last product: that it was, its channel, and whether its section is the last.
    reg [NR+1:0]        done = 0, done_ch = 0, done_end = 0;

    // Each 16-bit part of the operand times the coefficient (the top part signed), and a carry-save sum of the
    // aligned products into sum and carries: three numbers in, two out, no carry chain.
    wire [L*QW-1:0]  parts;
    wire [L*ACC-1:0] addends;
    genvar g;
    generate
        for (g = 0; g < L; g = g + 1) begin : part
            wire signed [QW-1:0] product;
            if (g < L - 1) assign product = $signed({1'b0, d2[16*g +: 16]}) * c2;
            else assign product = $signed(d2[WS-1:16*g]) * c2;
            assign parts[QW*g +: QW] = product;
            wire [QW-1:0]  q = q3[QW*g +: QW];
            wire [ACC-1:0] wide = {{ACC{q[QW-1]}}, q};
            // The numerator's products are aligned by SHIFT_B, the denominator's by SHIFT_A.
            assign addends[ACC*g +: ACC] = a3 ? wide << (16 * g + SHIFT_A) : wide << (16 * g + SHIFT_B);
        end
    endgenerate
    reg [ACC-1:0] sum_next, carries_next, addend;
    integer m;
    always @* begin
        sum_next = first3 ? {ACC{1'b0}} : sum;
        carries_next = first3 ? {ACC{1'b0}} : carries;
        for (m = 0; m < L; m = m + 1) begin
            addend = addends[ACC*m +: ACC];
            {sum_next, carries_next} = {sum_next ^ carries_next ^ addend,
                ((sum_next & carries_next) | (sum_next & addend) | (carries_next & addend)) << 1};
        end
    end

    // The final sum, twice: as it is, and with 2^F − 1 added for a negative one. Each runs in NR parts, a part's
    // carry entering the next a clock later: NR clocks after a block's last product both are exact.
    wire [ACC-1:0]   t_sum = sum ^ carries ^ TRUNC;
    wire [ACC-1:0]   t_carries = ((sum & carries) | (sum & TRUNC) | (carries & TRUNC)) << 1;
    reg [NR*RW-1:0]  exact = 0, rounded = 0;
    reg [NR-1:0]     exact_carry = 0, rounded_carry = 0;
    wire [NR*RW-1:0] exact_next, rounded_next;
    wire [NR-1:0]    exact_carry_next, rounded_carry_next;
    generate
        for (g = 0; g < NR; g = g + 1) begin : chunk
            wire [RW-1:0] e_a = {{RW{1'b0}}, sum} >> (RW * g), e_b = {{RW{1'b0}}, carries} >> (RW * g);
            wire [RW-1:0] r_a = {{RW{1'b0}}, t_sum} >> (RW * g), r_b = {{RW{1'b0}}, t_carries} >> (RW * g);
            wire          e_in, r_in;
            if (g == 0) begin
                assign e_in = 1'b0;
                assign r_in = 1'b0;
            end else begin
                assign e_in = exact_carry[g-1];
                assign r_in = rounded_carry[g-1];
            end
            // {a, 1} + {b, c} holds a + b + c above its lowest bit: one carry chain.
            wire [RW+1:0] e = {1'b0, e_a, 1'b1} + {1'b0, e_b, e_in};
            wire [RW+1:0] r = {1'b0, r_a, 1'b1} + {1'b0, r_b, r_in};
            assign exact_next[RW*g +: RW] = e[RW:1];
            assign rounded_next[RW*g +: RW] = r[RW:1];
            assign exact_carry_next[g] = e[RW+1];
            assign rounded_carry_next[g] = r[RW+1];
        end
    endgenerate

    // y: the sum shifted down by F toward zero, saturated where the bits above its word aren't its sign's.
    wire                 negative = exact[ACC-1];
    wire                 exact_fits = &exact[ACC-1:F+WS-1] | ~|exact[ACC-1:F+WS-1];
    wire                 rounded_fits = &rounded[ACC-1:F+WS-1] | ~|rounded[ACC-1:F+WS-1];
    reg signed [WS-1:0]  picked = 0, y_last = 0;
    reg                  fits = 1'b0, picked_negative = 1'b0, y_valid = 1'b0, y_ch = 1'b0;
    reg                  right_write = 1'b0, left_write = 1'b0;
    wire signed [WS-1:0] y = fits ? picked : picked_negative ? MIN_S : MAX_S;

    // The output: rounded to the nearest at FRAC bits, saturated to W.
    reg signed [W+2:0]   o = 0;
    reg                  o_valid = 1'b0, o_ch = 1'b0;
    reg signed [W-1:0]   left_out = 0;
    wire                 o_fits = &o[W+2:W-1] | ~|o[W+2:W-1];
    wire signed [W-1:0]  o_sat = o_fits ? o[W-1:0] : o[W+2] ? MIN_W : MAX_W;

    always @(posedge clk) begin
        if (!busy && in_valid) begin
            busy <= 1'b1;
            run <= 1'b1;
            parity <= !parity;
            ch <= 1'b0;
            s <= 0;
            j <= 0;
            x_left <= {{HEAD{in_left[W-1]}}, in_left, {FRAC{1'b0}}};
            x_right <= {{HEAD{in_right[W-1]}}, in_right, {FRAC{1'b0}}};
        end
        v1 <= run && j <= 4'd4;
        j1 <= j;
        s1 <= s;
        ch1 <= ch;
        // The x operand: the input, or the section before's output.
        x1 <= s == 0 ? (ch ? x_right : x_left) : (ch ? y_right : y_left);
        if (run) begin
            if (j == T - 1) begin
                j <= 0;
                ch <= !ch;
                if (ch) begin
                    s <= s + 1'b1;
                    if (s == S - 1) run <= 1'b0;
                end
            end else j <= j + 1'b1;
        end

        // Operands: a stored state word, or x.
        v2 <= v1;
        a2 <= j1 == 4'd2 || j1 == 4'd3;
        first2 <= j1 == 4'd0;
        last2 <= v1 && j1 == 4'd4;
        ch2 <= ch1;
        s2 <= s1;
        end2 <= s1 == S - 1;
        d2 <= j1 == 4'd4 ? x1 : rdata;
        c2 <= coef({s1, j1[2:0]});

        v3 <= v2; a3 <= a2; first3 <= first2; last3 <= last2; ch3 <= ch2; end3 <= end2;
        q3 <= parts;
        if (v3) begin
            sum <= sum_next;
            carries <= carries_next;
        end

        exact <= exact_next;
        rounded <= rounded_next;
        exact_carry <= exact_carry_next;
        rounded_carry <= rounded_carry_next;
        done <= {done[NR:0], v3 && last3};
        done_ch <= {done_ch[NR:0], ch3};
        done_end <= {done_end[NR:0], end3};

        picked_negative <= negative;
        fits <= negative ? rounded_fits : exact_fits;
        picked <= negative ? rounded[F+WS-1:F] : exact[F+WS-1:F];
        y_valid <= 1'b0;
        if (done[NR+1]) begin
            if (done_ch[NR+1]) y_right <= y;
            else y_left <= y;
            y_last <= y;
            y_ch <= done_ch[NR+1];
            y_valid <= done_end[NR+1];
        end

        // The last section's y: rounded for the output.
        o_valid <= y_valid;
        o_ch <= y_ch;
        o <= ($signed({y_last[WS-1], y_last}) >>> FRAC) + y_last[FRAC-1];

        // Stages keep their values for the samples after: each block's x, and the last section's y once the right
        // channel's is there, when the blocks have written theirs.
        right_write <= done[NR+1] && done_end[NR+1] && done_ch[NR+1];
        left_write <= right_write;
        we <= last2 || right_write || left_write;
        waddr <= last2 ? {ch2, {{(SM - SB){1'b0}}, s2}, parity} : {right_write, STAGES, parity};
        wdata <= last2 ? d2 : right_write ? y_last : y_left;
        out_valid <= 1'b0;
        if (o_valid) begin
            if (o_ch) begin
                out_left <= left_out;
                out_right <= o_sat;
                out_valid <= 1'b1;
                busy <= 1'b0;
            end else left_out <= o_sat;
        end
    end
endmodule)t";

inline constexpr std::string_view testbench = R"t(// Generated by Quarnel for the filter «name»: feeds «COUNT» sample pairs (an impulse, steps and noise left; a sine,
// a full-scale square and silence right) and compares every output pair with Quarnel's bit-exact model, and its
// out_valid with the LATENCY clocks the module states.
`timescale 1ns / 1ps
module «name»_tb;
    localparam W = «W», B = «B», COUNT = «COUNT», SPACING = «SPACING», LATENCY = «LATENCY»;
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

    integer n = 0, got = 0, wrong = 0, clocks = 0, taken = 0, late = 0;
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
        else if (late) $display("FAIL: %0d of %0d outputs came other than %0d clocks after their input", late, COUNT, LATENCY);
        else $display("PASS: %0d sample pairs equal the model, each %0d clocks after its input", COUNT, LATENCY);
        $finish;
    end
    // Counted at each rising edge, where the module takes in_valid and shows out_valid.
    always @(posedge clk) begin
        clocks = clocks + 1;
        if (in_valid && ready) taken = clocks;
        if (out_valid && clocks - taken != LATENCY) late = late + 1;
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

// The text that places a generated filter in a design. Its wires start with the filter's name, so
// different filters can stand in one module without clashing, but a second copy of the same filter
// needs other names. The surrounding design has to drive the in_valid, in_left and in_right wires
// and provide «clock». The «W-1» here must come from the same W as the module's, or samples would
// be cut or extended at the ports.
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
