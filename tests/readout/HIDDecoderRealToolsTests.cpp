// The HID bytes as a design reads them: a small UART receiver and packet
// decoder under Icarus Verilog is fed the bytes of typed text, a key
// combination and mouse packets, one UART frame a byte, and must decode
// the very events they were made from.

#include "readout/HIDMouseCoalescer.hpp"
#include "readout/HIDPacket.hpp"
#include "readout/HIDTyping.hpp"

#include "common/TestSupport.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

namespace quarnel {
namespace {

// 8N1 at four clocks a bit, then the packet framing: a byte with its top
// bit set starts a packet of the length its kind gives.
constexpr std::string_view decoder = R"(
module hid_uart_rx #(parameter CLKS_PER_BIT = 4) (input clk, input rx, output reg valid, output reg [7:0] data);
  localparam IDLE = 0, START = 1, DATA = 2, STOP = 3;
  reg [1:0] state = IDLE;
  reg [7:0] count = 0;
  reg [2:0] bit_index = 0;
  reg [7:0] shift = 0;
  always @(posedge clk) begin
    valid <= 0;
    case (state)
      IDLE: if (!rx) begin state <= START; count <= 0; end
      START: if (count == CLKS_PER_BIT / 2 - 1) begin
               count <= 0;
               if (!rx) begin state <= DATA; bit_index <= 0; end else state <= IDLE;
             end else count <= count + 1;
      DATA: if (count == CLKS_PER_BIT - 1) begin
              count <= 0;
              shift[bit_index] <= rx;
              if (bit_index == 7) state <= STOP; else bit_index <= bit_index + 1;
            end else count <= count + 1;
      STOP: if (count == CLKS_PER_BIT - 1) begin
              state <= IDLE;
              count <= 0;
              if (rx) begin valid <= 1; data <= shift; end
            end else count <= count + 1;
    endcase
  end
endmodule

module hid_packet_decoder (input clk, input in_valid, input [7:0] in_data,
    output reg key_valid, output reg [7:0] key_usage, output reg key_up,
    output reg move_valid, output reg signed [7:0] move_dx, output reg signed [7:0] move_dy,
    output reg pos_valid, output reg [13:0] pos_x, output reg [13:0] pos_y,
    output reg [2:0] buttons, output reg wheel_valid, output reg signed [7:0] wheel_dz, output reg all_up);
  reg [7:0] first = 0;
  reg [6:0] b1 = 0, b2 = 0, b3 = 0;
  reg [2:0] have = 0, want = 0;
  always @(posedge clk) begin
    key_valid <= 0; move_valid <= 0; pos_valid <= 0; wheel_valid <= 0; all_up <= 0;
    if (in_valid) begin
      if (in_data[7]) begin
        first <= in_data;
        have <= 1;
        if (in_data == 8'hBF) begin all_up <= 1; want <= 0; end
        else case (in_data[7:4])
          4'h8: want <= 2;
          4'h9: want <= 3;
          4'hA: want <= 5;
          4'hB: want <= 2;
          default: want <= 0;
        endcase
      end else if (want != 0) begin
        if (have == 1) b1 <= in_data[6:0];
        if (have == 2) b2 <= in_data[6:0];
        if (have == 3) b3 <= in_data[6:0];
        have <= have + 1;
        if (have + 1 == want) begin
          want <= 0;
          case (first[7:4])
            4'h8: begin key_valid <= 1; key_usage <= {first[0], in_data[6:0]}; key_up <= first[1]; end
            4'h9: begin move_valid <= 1; move_dx <= {b1[6], b1}; move_dy <= {in_data[6], in_data[6:0]}; buttons <= first[2:0]; end
            4'hA: begin pos_valid <= 1; pos_x <= {b1, b2}; pos_y <= {b3, in_data[6:0]}; buttons <= first[2:0]; end
            4'hB: begin wheel_valid <= 1; wheel_dz <= {in_data[6], in_data[6:0]}; end
          endcase
        end
      end
    end
  end
endmodule
)";

// The bench is Verilog text with one send call a byte, in the order of the bytes, put in at the
// single {} of the template. fmt reads every brace in that text, so a Verilog concatenation added
// here needs its braces doubled. eventOf matches the $display formats word for word, so the two
// must change together.
std::string testbench(const HIDPacket::Bytes& bytes) {
  std::string sends;
  // The byte 0x04 becomes the line send(8'h04); with its own newline, which is why the {} below
  // stands directly before the closing repeat.
  for (const auto byte : bytes) sends += fmt::format("    send(8'h{:02X});\n", byte);
  // send holds rx for four clocks a bit, the CLKS_PER_BIT given to the receiver: a low start bit,
  // eight data bits with the lowest first and a high stop bit, 40 clocks a byte. Eight clocks of
  // idle line come first, and twenty follow the last byte so that its event is printed before
  // $finish.
  return fmt::format(R"(
`timescale 1ns/1ns
module hid_tb;
  reg clk = 0;
  always #5 clk = ~clk;
  reg rx = 1;
  wire valid; wire [7:0] data;
  wire key_valid, key_up, move_valid, pos_valid, wheel_valid, all_up;
  wire [7:0] key_usage; wire signed [7:0] move_dx, move_dy, wheel_dz; wire [13:0] pos_x, pos_y; wire [2:0] buttons;
  hid_uart_rx #(.CLKS_PER_BIT(4)) uart (.clk(clk), .rx(rx), .valid(valid), .data(data));
  hid_packet_decoder decode (.clk(clk), .in_valid(valid), .in_data(data), .key_valid(key_valid), .key_usage(key_usage),
    .key_up(key_up), .move_valid(move_valid), .move_dx(move_dx), .move_dy(move_dy), .pos_valid(pos_valid),
    .pos_x(pos_x), .pos_y(pos_y), .buttons(buttons), .wheel_valid(wheel_valid), .wheel_dz(wheel_dz), .all_up(all_up));
  always @(posedge clk) begin
    if (key_valid && key_up) $display("key %0d up", key_usage);
    if (key_valid && !key_up) $display("key %0d down", key_usage);
    if (move_valid) $display("move %0d %0d buttons %0d", move_dx, move_dy, buttons);
    if (pos_valid) $display("position %0d %0d buttons %0d", pos_x, pos_y, buttons);
    if (wheel_valid) $display("wheel %0d", wheel_dz);
    if (all_up) $display("allup");
  end
  task send(input [7:0] value);
    integer i;
    begin
      rx = 0; repeat (4) @(posedge clk);
      for (i = 0; i < 8; i = i + 1) begin rx = value[i]; repeat (4) @(posedge clk); end
      rx = 1; repeat (4) @(posedge clk);
    end
  endtask
  initial begin
    repeat (8) @(posedge clk);
{}    repeat (20) @(posedge clk);
    $display("DONE");
    $finish;
  end
endmodule
)",
                     sends);
}

// The expected line comes from the packet's values and not from its bytes, so that a wrong
// encoding shows as a difference. Values are limited here as the wire limits them: position(20000,
// -5) is expected as "position 16383 0 buttons 0".
std::string eventOf(const HIDPacket& packet) {
  // The lambda names its return type because std::visit needs the same one for every alternative,
  // and the last branch returns a bare literal. That branch takes whatever the tests above it
  // leave, so a new kind of packet needs a branch of its own before it.
  return std::visit(
      [](const auto& p) -> std::string {
        using T = std::decay_t<decltype(p)>;
        // Seven bits could also hold -64, but motion is limited to 63 steps either way: a move of
        // -100 is expected as -63.
        const auto clamp63 = [](std::int64_t v) { return std::clamp<std::int64_t>(v, -63, 63); };
        if constexpr (std::is_same_v<T, HIDPacket::Key>) return fmt::format("key {} {}", p.usage, p.up ? "up" : "down");
        else if constexpr (std::is_same_v<T, HIDPacket::Move>)
          return fmt::format("move {} {} buttons {}", clamp63(p.dx), clamp63(p.dy), p.buttons.rawValue);
        else if constexpr (std::is_same_v<T, HIDPacket::Position>)
          return fmt::format("position {} {} buttons {}", std::clamp<std::int64_t>(p.x, 0, 16383),
                             std::clamp<std::int64_t>(p.y, 0, 16383), p.buttons.rawValue);
        else if constexpr (std::is_same_v<T, HIDPacket::Wheel>) return fmt::format("wheel {}", clamp63(p.dz));
        else return "allup";
      },
      packet.value);
}

// The one list of packets feeds both sides, as bytes into the simulation and as lines through
// eventOf, so a packet added to it needs no expected text written by hand.
TEST(HIDDecoderRealTools, ADesignDecodesTheEventsFromTheWire) {
  QUARNEL_NEEDS_PROGRAMS("iverilog", "vvp");
  std::vector<HIDPacket> packets = {HIDPacket::allUp()};
  // The H and the ! bring in shift, usage 225, which doesn't fit seven bits. Its press travels as
  // 0x81 0x61, and the decoder joins the low bit of the first byte to the second to get 225 again.
  const auto typed = HIDTyping::packetsForText("Hi!\n");
  packets.insert(packets.end(), typed.packets.begin(), typed.packets.end());
  const auto combination = HIDTyping::parseCombination("ctrl+alt+delete");
  ASSERT_TRUE(combination);
  packets.insert(packets.end(), combination->begin(), combination->end());
  // Motion beyond 63 steps is split by drain: -100 and 70.5 go out as a move of -63 and 63, then
  // one of -37 and 7, and the half step stays behind.
  HIDMouseCoalescer mouse;
  mouse.dx = -100;
  mouse.dy = 70.5;
  mouse.dz = -2;
  for (const auto& packet : mouse.drain()) packets.push_back(packet);
  // These sit at the edges of the encoding: 300 needs both halves of a position (2 * 128 + 44),
  // 20000 and -5 lie outside its range, and 137 needs the eighth usage bit on press and on
  // release.
  for (const auto& packet : {HIDPacket::move(-1, 63, HIDButtons::left()), HIDPacket::position(300, 1, HIDButtons::right()),
                             HIDPacket::position(20000, -5), HIDPacket::key(137, false), HIDPacket::key(137, true),
                             HIDPacket::allUp()})
    packets.push_back(packet);

  test::TempFolder folder;
  folder.write("hid.v", decoder);
  folder.write("hid_tb.v", testbench(hidBytes(packets)));
  // The && chain stops at the first failure, so an error from iverilog comes back as the status,
  // with its messages in the output. With -n, vvp ends at a $stop where it would otherwise wait
  // for commands.
  const auto run = test::runShell("cd '" + folder.path().string() + "' && iverilog -g2005 -o sim hid.v hid_tb.v && vvp -n sim");
  ASSERT_EQ(run.status, 0) << run.output;
  std::vector<std::string> decoded;
  std::istringstream lines(run.output);
  // vvp may report $finish in a line that begins with the source's name, so such lines are dropped
  // along with DONE. Any other text stays in the list and fails the comparison.
  for (std::string line; std::getline(lines, line);)
    if (!line.empty() && line != "DONE" && !line.starts_with("VCD") && !line.starts_with("hid_tb.v")) decoded.push_back(line);
  std::vector<std::string> expected;
  for (const auto& packet : packets) expected.push_back(eventOf(packet));
  EXPECT_EQ(decoded, expected) << run.output;
  // DONE is printed after the last send, so finding it shows that the bench ran to its end.
  EXPECT_NE(run.output.find("DONE"), std::string::npos);
}

}  // namespace
}  // namespace quarnel
