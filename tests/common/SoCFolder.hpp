/*
 * Writes a small Verilog design to disk, ready for synthesis and simulation. In the written
 * design, soc wires a flash reader to a UART sender: the reader's ready signal starts the sender
 * and switches the two status LEDs. The testbench runs the same soc against the flash model, whose
 * contents come from sim/firmware.hex. Port names, pins, firmware bytes and the value the
 * testbench expects are spread over several of the strings, so a change to one usually needs a
 * change to another.
 */
#pragma once
// A folder as a user brings it, with no project file: a tiny SoC for the
// iCEBreaker (a byte read from the SPI flash shown on the LEDs and sent on
// the UART) with the board's constraints file, a testbench, a simulation
// model of the flash that reads its contents from a file named by a plusarg,
// and a second, unrelated top-level module.

#include "common/TestSupport.hpp"

#include <filesystem>

namespace quarnel::test {

/// Sends the read command 0x03 with address 0 and shifts in one byte.
inline constexpr const char* flashReaderVerilog = R"(// Sends the read command 0x03 with address 0 and shifts in one byte.
module flash_reader (
    input  wire       clk,
    input  wire       reset,
    output reg        csb = 1'b1,
    output reg        sck = 1'b0,
    output wire       mosi,
    input  wire       miso,
    output reg  [7:0] data = 8'h00,
    output reg        ready = 1'b0
);
  reg [31:0] command = 32'h03000000;
  reg [6:0]  bit_count = 7'd0;
  assign mosi = command[31];
  always @(posedge clk) begin
    if (reset) begin
      csb <= 1'b1; sck <= 1'b0; ready <= 1'b0; bit_count <= 7'd0; command <= 32'h03000000;
    end else if (!ready) begin
      csb <= 1'b0;
      sck <= !sck;
      if (sck) begin
        bit_count <= bit_count + 7'd1;
        if (bit_count < 7'd32) command <= {command[30:0], 1'b0};
        else data <= {data[6:0], miso};
        if (bit_count == 7'd39) begin
          ready <= 1'b1;
          csb <= 1'b1;
        end
      end
    end
  end
endmodule
)";

/// Sends one byte on a UART when start rises.
inline constexpr const char* uartSenderVerilog = R"(// 115200 baud at 12 MHz: one byte each time start rises.
module uart_sender (
    input  wire       clk,
    input  wire       start,
    input  wire [7:0] data,
    output wire       tx
);
  reg [9:0] frame = 10'h3ff;
  reg [3:0] bits = 4'd0;
  reg [6:0] divider = 7'd0;
  reg       started = 1'b0;
  assign tx = frame[0];
  always @(posedge clk) begin
    if (start && !started) begin
      started <= 1'b1;
      frame <= {1'b1, data, 1'b0};
      bits <= 4'd10;
      divider <= 7'd0;
    end else if (bits != 4'd0) begin
      divider <= divider == 7'd103 ? 7'd0 : divider + 7'd1;
      if (divider == 7'd103) begin
        frame <= {1'b1, frame[9:1]};
        bits <= bits - 4'd1;
      end
    end
  end
endmodule
)";

// Give `at` as a relative path: joining an absolute one would drop the temporary folder's own
// path. Files already there under the same names are overwritten, and parent folders are made as
// needed.
inline void writeSoCFolder(TempFolder& folder, const std::filesystem::path& at) {
  const auto write = [&](const char* path, const char* text) { folder.write((at / path).string(), text); };
  // The LED outputs ending in _n light when low, so ready going high turns red off and green on.
  // The testbench waits for that green signal, and ready also serves as the sender's start, which
  // sends the byte once.
  write("rtl/soc.v", R"(// The SoC: after reset it reads one byte of the flash and shows it.
module soc (
    input  wire       clk,
    input  wire       btn_n,
    output wire [4:0] led,
    output wire       led_r_n,
    output wire       led_g_n,
    output wire       uart_tx,
    output wire       flash_csb,
    output wire       flash_clk,
    output wire       flash_io0,
    input  wire       flash_io1
);
  wire [7:0] byte_read;
  wire       ready;
  flash_reader reader (.clk(clk), .reset(!btn_n), .csb(flash_csb), .sck(flash_clk), .mosi(flash_io0),
                       .miso(flash_io1), .data(byte_read), .ready(ready));
  uart_sender sender (.clk(clk), .start(ready), .data(byte_read), .tx(uart_tx));
  assign led = byte_read[4:0];
  assign led_r_n = ready;
  assign led_g_n = !ready;
endmodule
)");
  // The module names in these two shared texts must stay those soc.v instantiates, flash_reader
  // and uart_sender.
  write("rtl/flash_reader.v", flashReaderVerilog);
  write("rtl/uart_sender.v", uartSenderVerilog);
  // The reader sends 32 bits of command and address, then takes 8 bits of data. The model
  // therefore stays silent until count reaches 32 and puts bit 7 out on the next falling clock
  // edge, which the reader samples one SPI clock later.
  write("sim/spiflash.v", R"(// A model of the board's SPI flash for simulation: it answers the read
// command from a memory loaded from the file named by +firmware=.
module spiflash (
    input  wire csb,
    input  wire clk,
    input  wire io0,
    output reg  io1
);
  reg [7:0] memory [0:1];
  reg [1023:0] firmware_file;
  reg [31:0] shifted = 0;
  integer count = 0;
  initial begin
    io1 = 1'b0;
    if (!$value$plusargs("firmware=%s", firmware_file)) firmware_file = "sim/firmware.hex";
    $readmemh(firmware_file, memory);
  end
  always @(negedge csb) count = 0;
  always @(posedge clk) if (!csb) begin
    shifted = {shifted[30:0], io0};
    count = count + 1;
  end
  always @(negedge clk) if (!csb && count >= 32) io1 = memory[shifted[0]][7 - (count - 32) % 8];
endmodule
)");
  // One hex byte per line for the model's two memory cells. The reader asks for address 0 and gets
  // a5, binary 10100101, whose low five bits 00101 are the 05 the testbench expects on the LEDs.
  write("sim/firmware.hex", "a5\n3c\n");
  // Half a period of 41.667 ns gives the 12 MHz clock the UART divider is written for. The button
  // is held low for 200 ns, which keeps the reader in reset.
  write("sim/soc_tb.v", R"(`timescale 1ns/1ps
module soc_tb;
  reg clk = 0;
  reg btn_n = 0;
  wire [4:0] led;
  wire led_r_n, led_g_n, uart_tx, csb, sck, mosi, miso;
  soc dut (.clk(clk), .btn_n(btn_n), .led(led), .led_r_n(led_r_n), .led_g_n(led_g_n), .uart_tx(uart_tx),
           .flash_csb(csb), .flash_clk(sck), .flash_io0(mosi), .flash_io1(miso));
  spiflash flash (.csb(csb), .clk(sck), .io0(mosi), .io1(miso));
  always #41.667 clk = !clk;
  initial begin
    #200 btn_n = 1;
    wait (!led_g_n);
    #100;
    if (led !== 5'h05) begin
      $display("FAIL: the LEDs show %h, not 05", led);
      $fatal(1);
    end
    $display("PASS");
    $finish;
  end
endmodule
)");
  // Nothing instantiates lfsr_demo, so a search for top modules finds it beside soc and soc_tb.
  // Its register starts at 1 because a value of zero would shift to zero forever.
  write("tools/lfsr_demo.v", R"(// A stand-alone demonstration kept with the SoC: not part of it.
module lfsr_demo (
    input  wire       clk,
    output reg  [7:0] value = 8'h01
);
  always @(posedge clk) value <= {value[6:0], value[7] ^ value[5] ^ value[4] ^ value[3]};
endmodule
)");
  // Each port bit of soc has its line here. With -nowarn nextpnr does not complain about a pin
  // whose port the chosen top lacks, as with lfsr_demo, which shares only clk.
  write("icebreaker.pcf", R"(# iCEBreaker
set_io -nowarn clk 35
set_io -nowarn btn_n 10
set_io -nowarn led[0] 26
set_io -nowarn led[1] 27
set_io -nowarn led[2] 25
set_io -nowarn led[3] 23
set_io -nowarn led[4] 21
set_io -nowarn led_r_n 11
set_io -nowarn led_g_n 37
set_io -nowarn uart_tx 9
set_io -nowarn flash_csb 16
set_io -nowarn flash_clk 15
set_io -nowarn flash_io0 14
set_io -nowarn flash_io1 17
)");
}

}  // namespace quarnel::test
