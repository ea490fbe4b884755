// {{PROJECT_NAME}}: a light runs along the LEDs of the {{BOARD_NAME}}.
// It steps STEP_HZ times a second on the board's clock; a pressed button
// sends it back the other way, and the UART (where the board has one)
// echoes every byte it receives.
module top #(
    parameter integer CLK_HZ = {{CLK_HZ}},
    parameter integer STEP_HZ = 4
) (
    input  wire       clk,{{BUTTON_PORTS}}{{UART_PORTS}}
    output wire [{{LED_COUNT}}-1:0] led
);
    localparam integer LEDS = {{LED_COUNT}};
    localparam integer DIVIDE = CLK_HZ / STEP_HZ;{{BUTTON_STANDIN}}{{UART_STANDIN}}

    // One lit LED, moved one place at each step; it wraps at the ends.
    reg [LEDS-1:0] pattern = 1;
    reg [31:0] count = 0;
    wire pressed = |(btn ^ {{BUTTON_ACTIVE_LOW}});

    always @(posedge clk) begin
        if (count == DIVIDE - 1) begin
            count <= 0;
            if (pressed) pattern <= (pattern >> 1) | (pattern << (LEDS - 1));
            else pattern <= (pattern << 1) | (pattern >> (LEDS - 1));
        end else begin
            count <= count + 1;
        end
    end

    // The mask inverts the LEDs that light on a 0.
    assign led = pattern ^ {{LED_ACTIVE_LOW}};
    assign uart_tx = uart_rx;
endmodule
