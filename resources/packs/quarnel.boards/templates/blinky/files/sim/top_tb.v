// Runs {{PROJECT_NAME}} with eight cycles a step of the clock its logic runs
// on (dut.logic_clk, the board's clock or a PLL's output) and checks that
// the light moves on.
{{#HAS_BUTTONS}}
// A pressed button must bring it back.
{{/HAS_BUTTONS}}
{{#HAS_UART}}
// The UART must echo.
{{/HAS_UART}}
`timescale 1ns / 1ps
module top_tb;
    localparam integer LEDS = {{LED_COUNT}};

    reg clk = 1'b0;
    always #5 clk = ~clk;

{{#HAS_BUTTONS}}
    reg [{{BUTTON_MSB}}:0] btn = {{BTN_ACTIVE_LOW}};  // released
{{/HAS_BUTTONS}}
{{#HAS_UART}}
    reg uart_rx = 1'b1;
    wire uart_tx;
{{/HAS_UART}}
    wire [LEDS-1:0] led;
    top #(.CLK_HZ(8), .STEP_HZ(1)) dut (.clk(clk), {{BUTTON_TB}}{{UART_TB}}.led(led));

{{#LEDS_INVERTED}}
    // What the LEDs show, active-low ones turned back.
    wire [LEDS-1:0] lit = led ^ {{LED_ACTIVE_LOW}};
{{/LEDS_INVERTED}}
{{^LEDS_INVERTED}}
    wire [LEDS-1:0] lit = led;
{{/LEDS_INVERTED}}
    reg [LEDS-1:0] one = 1;
    wire [LEDS-1:0] stepped = (one << 1) | (one >> (LEDS - 1));

    integer errors = 0;
    initial begin
        $dumpfile("build/top_tb.vcd");
        $dumpvars(0, top_tb);
        #1;
        if (lit !== one) begin
            $display("FAIL: the LEDs start at %b, expected %b", lit, one);
            errors = errors + 1;
        end
        repeat (8) @(posedge dut.logic_clk);
        #1;
        if (lit !== stepped) begin
            $display("FAIL: after one step the LEDs show %b, expected %b", lit, stepped);
            errors = errors + 1;
        end
{{#HAS_BUTTONS}}

        btn = ~btn;  // pressed
        repeat (8) @(posedge dut.logic_clk);
        #1;
        if (lit !== one) begin
            $display("FAIL: with a button pressed the LEDs show %b, expected %b", lit, one);
            errors = errors + 1;
        end
{{/HAS_BUTTONS}}
{{#HAS_UART}}

        uart_rx = 1'b0;
        #1;
        if (uart_tx !== 1'b0) begin
            $display("FAIL: the UART doesn't echo");
            errors = errors + 1;
        end
{{/HAS_UART}}

        if (errors == 0) $display("PASS");
        $finish;
    end
endmodule
