// Runs {{PROJECT_NAME}} with a clock of eight cycles a step and checks that
// the light moves on, that a pressed button brings it back, and that the
// UART echoes.
`timescale 1ns / 1ps
module top_tb;
    localparam integer LEDS = {{LED_COUNT}};

    reg clk = 1'b0;
    always #5 clk = ~clk;

    reg [{{BUTTON_BITS}}-1:0] btn = {{BUTTON_ACTIVE_LOW}};  // released
    reg uart_rx = 1'b1;
    wire uart_tx;
    wire [LEDS-1:0] led;
    top #(.CLK_HZ(8), .STEP_HZ(1)) dut (.clk(clk), {{BUTTON_TB}}{{UART_TB}}.led(led));

    // What the LEDs show, active-low ones turned back.
    wire [LEDS-1:0] lit = led ^ {{LED_ACTIVE_LOW}};
    reg [LEDS-1:0] one = 1;
    wire [LEDS-1:0] stepped = (one << 1) | (one >> (LEDS - 1));

    integer errors = 0;
    initial begin
        $dumpfile("top_tb.vcd");
        $dumpvars(0, top_tb);
        #1;
        if (lit !== one) begin
            $display("FAIL: the LEDs start at %b, expected %b", lit, one);
            errors = errors + 1;
        end
        repeat (8) @(posedge clk);
        #1;
        if (lit !== stepped) begin
            $display("FAIL: after one step the LEDs show %b, expected %b", lit, stepped);
            errors = errors + 1;
        end
        if ({{HAS_BUTTONS}}) begin
            btn = ~btn;  // pressed
            repeat (8) @(posedge clk);
            #1;
            if (lit !== one) begin
                $display("FAIL: with a button pressed the LEDs show %b, expected %b", lit, one);
                errors = errors + 1;
            end
        end
        if ({{HAS_UART}}) begin
            uart_rx = 1'b0;
            #1;
            if (uart_tx !== 1'b0) begin
                $display("FAIL: the UART doesn't echo");
                errors = errors + 1;
            end
        end
        if (errors == 0) $display("PASS");
        $finish;
    end
endmodule
