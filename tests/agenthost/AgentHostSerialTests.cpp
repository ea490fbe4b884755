// serial and hid_input through a project window against a board peer: the
// listing, an exchange logged as the agent's, the arguments' bounds, and
// key, text and pointer calls decoded by the board.
#include "agenthost/AgentHost.hpp"

#include "AgentHostBridgeFixture.hpp"
#include "AgentHostToolsFixture.hpp"
#include "common/SerialBoardPeer.hpp"
#include "workspace/SerialModel.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace quarnel {
namespace {

// Sends serial and hid_input calls through a project window to a board peer at the other end of a
// terminal, then compares the answers, the window's serial log and what the peer decoded.
// openWith() has to come before any call, since the host reaches the port through the open window.
// The derived fixtures differ in the peer's mode: "lines" answers text commands, "hid" reports the
// decoded key and pointer events. Each owns its peer as a member, so the terminal's path exists by
// the time SetUp passes it on.
class AgentHostSerial : public test::AgentHostBridgeFixture {
 protected:
  std::vector<SerialPortInfo> ports;
  std::shared_ptr<AgentHost> host;
  std::shared_ptr<WorkspaceModel> window;

  void openWith(const std::string& peerPath) {
    writeProject();
    host = makeHost(false);
    ports = {{peerPath, std::nullopt, std::nullopt}};
    WorkspaceModel::Services s;
    // The list is read from the fixture whenever the window asks, so the fixture has to outlive
    // the window's use of it.
    s.serialPorts = [this] { return ports; };
    window = openWindow(s);
    // With the peer chosen here, calls that name no port go to it.
    window->serialModel().serial->setChoice(SerialSession::Choice::device(peerPath));
  }
  JSONValue serial(std::string_view arguments) {
    // The parse result is dereferenced unchecked, so the arguments must be valid JSON.
    return answer(call(*host, request(Op::serial, *JSONValue::parse(arguments))));
  }
  JSONValue hid(std::string_view arguments) {
    return answer(call(*host, request(Op::hidInput, *JSONValue::parse(arguments))));
  }
};

class AgentHostSerialLines : public AgentHostSerial {
 protected:
  test::SerialBoardPeer peer{QUARNEL_SERIAL_BOARD_PEER, "lines"};
  void SetUp() override { openWith(peer.terminal.path); }
};

TEST_F(AgentHostSerialLines, ListsThePortsAndExchangesAsTheAgent) {
  // list wins over send: the answer holds the ports and the log stays empty.
  const auto listing = serial(R"({"list": true, "send": "help"})");
  ASSERT_TRUE(listing.member("ports")) << listing.encodedData();
  const auto name = std::filesystem::path(peer.terminal.path).filename().string();
  EXPECT_EQ(listing.member("ports")->encodedData(),
            R"([{"board":false,"device":")" + name + R"(","path":")" + peer.terminal.path + R"("}])");
  EXPECT_EQ(field(listing, "note"), "The board's USB device has no serial port of its own; pass port with the adapter's path.");
  EXPECT_TRUE(window->serialModel().serial->log->entries().empty()) << "a listing sends nothing";

  // In the raw string, JSON decoding leaves a backslash and a letter for each escape, and the tool
  // itself reads them as CR and LF. The answer shows the received bytes escaped in the same way,
  // followed by a real newline.
  const auto reply = serial(R"({"send": "help", "line_ending": "CRLF", "until": "\\r\\n"})");
  EXPECT_EQ(field(reply, "received"), "commands: help, cmd, quiet, big\\r\\n\n") << reply.encodedData();
  EXPECT_EQ(field(reply, "sent"), "help\\r\\n");
  EXPECT_EQ(field(reply, "stoppedBy"), "until");
  EXPECT_EQ(field(reply, "baud"), "115200");
  EXPECT_EQ(field(reply, "port"), peer.terminal.path);
  EXPECT_EQ(field(reply, "note"), "(absent)");
  ASSERT_FALSE(window->serialModel().serial->log->entries().empty());
  EXPECT_EQ(window->serialModel().serial->log->entries().front().source, SerialLog::Source::claude) << "the monitor shows the agent's send";

  // The bytes spell "quiet" and a carriage return, a command the peer doesn't answer, so the call
  // ends on its 0.05 seconds and the note explains the silence.
  const auto quiet = serial(R"({"send_hex": "71 75 69 65 74 0d", "seconds": 0.05})");
  EXPECT_EQ(field(quiet, "stoppedBy"), "time");
  EXPECT_EQ(field(quiet, "note"),
            "Nothing came back. Check the baud rate (the design's), that the design echoes or answers, and that its UART "
            "pins are the board's.");
}

TEST_F(AgentHostSerialLines, IsServedOverMCPThroughTheBridge) {
  ASSERT_TRUE(start(*host));
  // line_ending is in lower case here and in capitals in the test above; both are accepted.
  const auto [ran, output] = bridge(
      R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"serial","arguments":{"send":"help","line_ending":"crlf","until":"\\r\\n"}}})",
      std::chrono::seconds(30));
  EXPECT_TRUE(ran) << output;
  EXPECT_THAT(output, ::testing::HasSubstr(R"("isError":false)")) << output;
  EXPECT_THAT(output, ::testing::HasSubstr("commands: help, cmd, quiet, big")) << output;
  host->stopServer();
}

TEST_F(AgentHostSerialLines, RefusesWhatCantBeSentAndPortsThatArentTerminals) {
  // One digit is half a byte, so it is refused like a character that isn't hex.
  EXPECT_EQ(serial(R"({"send_hex": "4"})"), JSONValue("send_hex isn't hex digits: 4"));
  const std::string big(70000, 'a');
  EXPECT_EQ(serial(R"({"send": ")" + big + R"("})"),
            JSONValue("send and send_hex are limited to 65536 bytes a call; this one has 70000."));
  const auto file = temp.write("not-a-port", "x");
  EXPECT_EQ(serial(R"({"port": ")" + file.string() + R"(", "send": "x"})"),
            JSONValue(file.string() + " isn't a serial port; serial with list names the ports."));
  // /dev/null is a device but not a terminal, so existing under /dev isn't enough. A path that
  // doesn't exist gets a different message.
  EXPECT_EQ(serial(R"({"port": "/dev/null"})"), JSONValue("/dev/null isn't a serial port; serial with list names the ports."));
  EXPECT_EQ(serial(R"({"port": "/dev/ttyGone"})"), JSONValue("/dev/ttyGone isn't there any more (unplugged?)."));
  EXPECT_EQ(serial(R"({"port": "board"})"),
            JSONValue("No board is connected over USB. Ask the user to connect it, or pass port with a path from list."));
  // The flag is cleared again before the window closes, so the last refusal can only come from the
  // missing window.
  window->isProgramming.set(true);
  EXPECT_EQ(serial(R"({"send": "help"})"), JSONValue("The board is being programmed. Try again when it's done."));
  window->isProgramming.set(false);
  window->close();
  EXPECT_EQ(serial("{}"), JSONValue("Open the project in Quarnel first: the serial port is opened through its window."));
}

class AgentHostHID : public AgentHostSerial {
 protected:
  test::SerialBoardPeer peer{QUARNEL_SERIAL_BOARD_PEER, "hid"};
  void SetUp() override { openWith(peer.terminal.path); }
  // Stops early when the peer has no further line, so a missing event gives a short list and not
  // an endless wait.
  std::vector<std::string> events(std::size_t count) {
    std::vector<std::string> lines;
    while (lines.size() < count)
      if (auto line = peer.line()) lines.push_back(*line);
      else break;
    return lines;
  }
};

TEST_F(AgentHostHID, TypesPressesKeysAndMovesThePointer) {
  const auto typed = hid(R"({"text": "Hi\u00e9", "keys": ["ctrl+c"], "gap_ms": 1})");
  EXPECT_EQ(field(typed, "typed"), "Hi\u00e9") << typed.encodedData();
  EXPECT_EQ(field(typed, "skipped"), "\u00e9");
  EXPECT_EQ(field(typed, "keys"), R"(["ctrl+c"])");
  EXPECT_EQ(field(typed, "packets"), "10");
  EXPECT_EQ(field(typed, "port"), peer.terminal.path);
  EXPECT_EQ(field(typed, "pointer"), "(absent)");
  EXPECT_EQ(events(10), (std::vector<std::string>{"key 224 down", "key 6 down", "key 6 up", "key 224 up", "key 225 down",
                                                  "key 11 down", "key 11 up", "key 225 up", "key 12 down", "key 12 up"}))
      << "keys before text";

  // dx is cut to 500 and sent in steps of at most 63: seven of 63 make 441, and the eighth carries
  // the remaining 59. The wheel's two steps end in -37, which after a full step of -63 makes -100,
  // not the -250 asked for. "DOUBLE" shows that case doesn't matter.
  const auto pointed = hid(R"({"x": 100, "y": 50, "dx": 700, "click": "DOUBLE", "wheel": -250, "gap_ms": 5})");
  EXPECT_EQ(field(pointed, "pointer"), "at 100, 50, then moved 500, 0, double click");
  EXPECT_EQ(field(pointed, "packets"), "15");  // a position, 8 moves, 4 for the clicks, 2 wheel steps
  const auto decoded = events(15);
  // events() may return fewer lines, so the size is asserted before indexing. Index 0 is the
  // position, 1 to 8 the moves, 9 to 12 the clicks and 13 to 14 the wheel.
  ASSERT_EQ(decoded.size(), 15u);
  EXPECT_EQ(decoded.front(), "position 100 50 buttons 0");
  EXPECT_EQ(decoded[8], "move 59 0 buttons 0");
  EXPECT_EQ(decoded[9], "move 0 0 buttons 1");
  EXPECT_EQ(decoded.back(), "wheel -37");
  const auto& entries = window->serialModel().serial->log->entries();
  ASSERT_FALSE(entries.empty());
  // Input sent by hid_input is logged under keyboard, unlike the serial tool's sends, which are
  // logged under claude.
  EXPECT_EQ(entries.back().source, SerialLog::Source::keyboard);
}

TEST_F(AgentHostHID, RefusesCallsInTheOrderOfTheirParts) {
  // 16384 is one past the limit. The bad click in the same call goes unmentioned because the
  // position is checked first; two lines down, click in turn comes before keys.
  EXPECT_EQ(hid(R"({"x": 16384, "y": 0, "click": "bad"})"), JSONValue("x and y are pixels of the picture, 0\u201316383."));
  EXPECT_EQ(hid(R"({"x": 10})"), JSONValue("Give x and y together (an absolute position), or dx/dy for a move."));
  EXPECT_EQ(hid(R"({"click": "bad", "keys": ["foo"]})"), JSONValue("click is left, right, middle or double."));
  EXPECT_EQ(hid(R"({"keys": ["ctrl+foo"]})"),
            JSONValue("Unknown key \"foo\" in \"ctrl+foo\". Use names like return, escape, tab, space, backspace, up, "
                      "down, left, right, f1\u2013f20, home, end, pageup, pagedown, or a character; modifiers ctrl, "
                      "shift, alt, cmd."));
  // This is one raw string, not a concatenation: the only key is a plus between spaces, which
  // leaves no name on either side.
  EXPECT_EQ(hid(R"({"keys": [" + "]})"), JSONValue("An empty key combination."));
  EXPECT_EQ(hid(R"({"text": ")" + std::string(501, 'a') + R"("})"), JSONValue("text is limited to 500 characters a call."));
  // Characters without a key are merely skipped when others can be typed; the call is refused when
  // none are left.
  EXPECT_EQ(hid(R"({"text": "\u00e9\u00e8"})"), JSONValue("None of the text has a key on a US keyboard: \u00e9\u00e8."));
  EXPECT_EQ(hid("{}"), JSONValue("Nothing to send: give text, keys, x/y, dx/dy, click or wheel."));
  // Each "A" needs 4 packets because of shift, so 500 make 2000. That is under the 4000 allowed,
  // but at 200 ms apart they would take 400 s, well over the 120 s limit.
  EXPECT_EQ(hid(R"({"text": ")" + std::string(500, 'A') + R"(", "gap_ms": 200})"),
            JSONValue("This call makes 2000 packets 200 ms apart; one call sends at most 4000 packets within 120 s. "
                      "Split it, or lower gap_ms."));
  EXPECT_TRUE(window->serialModel().serial->log->entries().empty()) << "nothing was sent";
  // The log could be empty although bytes went out, so the peer is also given 200 ms to report an
  // event.
  EXPECT_FALSE(peer.line(std::chrono::milliseconds(200)));
}

}  // namespace
}  // namespace quarnel
