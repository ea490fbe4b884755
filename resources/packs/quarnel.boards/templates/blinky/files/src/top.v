// {{PROJECT_NAME}}: a light runs along the LEDs of the {{BOARD_NAME}},
// one step STEP_HZ times a second on the board's clock.
{{#HAS_BUTTONS}}
// A pressed button sends it back the other way.
{{/HAS_BUTTONS}}
{{#HAS_UART}}
// The UART echoes every byte it receives.
{{/HAS_UART}}
module top #(
    parameter integer CLK_HZ = {{CLK_HZ}},
    parameter integer STEP_HZ = 4
) (
    input  wire       clk,{{BUTTON_PORTS}}{{UART_PORTS}}
    output wire [{{LED_MSB}}:0] led
);
    localparam integer LEDS = {{LED_COUNT}};
    localparam integer DIVIDE = CLK_HZ / STEP_HZ;

    // The clock the logic runs on, at CLK_HZ: the board's, or a PLL's output
    // put here instead. The testbench counts its steps in its cycles.
    wire logic_clk = clk;

    // One lit LED, moved one place at each step; it wraps at the ends.
    reg [LEDS-1:0] pattern = 1;
    reg [31:0] count = 0;
{{#HAS_BUTTONS}}
{{#BUTTONS_INVERTED}}
    // The mask turns round the buttons that read 0 while pressed.
    wire pressed = |(btn ^ {{BTN_ACTIVE_LOW}});
{{/BUTTONS_INVERTED}}
{{^BUTTONS_INVERTED}}
    wire pressed = |btn;
{{/BUTTONS_INVERTED}}
{{/HAS_BUTTONS}}

    always @(posedge logic_clk) begin
        if (count == DIVIDE - 1) begin
            count <= 0;
{{#HAS_BUTTONS}}
            if (pressed) pattern <= (pattern >> 1) | (pattern << (LEDS - 1));
            else pattern <= (pattern << 1) | (pattern >> (LEDS - 1));
{{/HAS_BUTTONS}}
{{^HAS_BUTTONS}}
            pattern <= (pattern << 1) | (pattern >> (LEDS - 1));
{{/HAS_BUTTONS}}
        end else begin
            count <= count + 1;
        end
    end

{{#LEDS_INVERTED}}
    // The mask inverts the LEDs that light on a 0.
    assign led = pattern ^ {{LED_ACTIVE_LOW}};
{{/LEDS_INVERTED}}
{{^LEDS_INVERTED}}
    assign led = pattern;
{{/LEDS_INVERTED}}
{{#HAS_UART}}
    assign uart_tx = uart_rx;
{{/HAS_UART}}
endmodule
