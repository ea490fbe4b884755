// The serial and hid_input answers: bytes made readable for the agent, the
// hex and the advice when they don't read as text, and the listing's note.

#include "answers/AnswerEncoding.hpp"
#include "answers/HIDInputAnswer.hpp"
#include "answers/SerialAnswers.hpp"

#include <gtest/gtest.h>

namespace quarnel::AgentSummary {
namespace {

using namespace std::chrono_literals;
using Bytes = SerialExchange::Bytes;

// Stop is fixed at quiet, and the default of 1234 ms is there to show the rounding to two
// decimals, 1.23 s.
SerialExchange::Result result(Bytes sent, Bytes received, std::chrono::microseconds elapsed = 1234ms) {
  return {std::move(sent), std::move(received), SerialExchange::Stop::quiet, elapsed};
}

Bytes of(std::string_view text) { return {text.begin(), text.end()}; }

TEST(SerialAnswers, TextArrivesReadableWithItsLineBreaks) {
  const auto ok = serialResult(result(of("AT\r"), of("OK\r\n")), "/dev/ttyUSB1", 115200);
  // A line feed is shown twice, as the escape \n and then as a real line break, while a carriage
  // return is only escaped. So 4 bytes become 7 characters, and receivedBytes has to count the
  // bytes.
  EXPECT_EQ(ok.received, "OK\\r\\n\n");
  EXPECT_EQ(ok.sent, "AT\\r");
  EXPECT_EQ(ok.receivedBytes, 4);
  EXPECT_FALSE(ok.note);
  EXPECT_FALSE(ok.receivedHex);
  EXPECT_EQ(ok.seconds, 1.23);
  EXPECT_EQ(ok.stoppedBy, SerialExchange::Stop::quiet);
  // The whole text is compared: keys come in alphabetical order, and the empty note and
  // receivedHex leave no key behind.
  EXPECT_EQ(*answerText(ok),
            R"({"baud":115200,"port":"/dev/ttyUSB1","received":"OK\\r\\n\n","receivedBytes":4,"seconds":1.23,"sent":"AT\\r","stoppedBy":"quiet"})");
  EXPECT_EQ(serialResult(result({}, of("x"), 500ms), "p", 1).seconds, 0.5);

  // Nine readable bytes of ten still pass as text; the next test has eight of ten, which don't.
  Bytes oneZero(9, 'a');
  oneZero.push_back(0);
  EXPECT_EQ(serialResult(result({}, oneZero), "p", 1).received, "aaaaaaaaa\\x00");
  EXPECT_FALSE(serialResult(result({}, oneZero), "p", 1).note) << "nine in ten read as text";

  // 0xC3 0xA9 is one two-byte UTF-8 character and stays as it is. A lone 0xC3 is an unfinished
  // sequence and gets escaped, so the answer remains valid UTF-8.
  EXPECT_EQ(serialResult(result({}, {0xC3, 0xA9}), "p", 1).received, "\u00e9");
  EXPECT_EQ(serialResult(result({}, {'a', 0xC3}), "p", 1).received, "a\\xC3");
}

TEST(SerialAnswers, BytesThatDontReadAsTextComeAsHexTooAndLongTextIsCut) {
  Bytes twoZeros(8, 'a');
  twoZeros.insert(twoZeros.end(), 2, 0);
  const auto noisy = serialResult(result({}, twoZeros), "p", 1);
  EXPECT_EQ(noisy.note, "The bytes don't read as text: a wrong baud rate looks like this too.");
  EXPECT_EQ(noisy.receivedHex, "61 61 61 61 61 61 61 61 00 00");

  const auto control = serialResult(result({}, Bytes(2000, 0x01)), "p", 1);
  EXPECT_EQ(control.receivedBytes, 2000);
  // Each byte takes two digits, with a space between neighbours: 512 * 3 - 1 = 1535 characters.
  EXPECT_EQ(control.receivedHex->size(), 512u * 3 - 1) << "the first 512 bytes";

  const auto lots = serialResult(result({}, Bytes(9000, 'z')), "p", 1);
  EXPECT_EQ(lots.receivedBytes, 9000);
  // The text is cut at 8000 characters and an ellipsis marks the cut; receivedBytes keeps the full
  // 9000.
  EXPECT_EQ(lots.received, std::string(8000, 'z') + "\u2026");
}

TEST(SerialAnswers, NothingBackSaysWhatToCheck) {
  // What was sent decides the advice: with nothing sent the call only listened, so the note asks
  // about the design sending. After a send it asks about echo and pins too.
  const auto listened = serialResult(result({}, {}), "p", 1);
  EXPECT_EQ(listened.note, "Nothing arrived. Is the design sending, at this baud rate, on this port?");
  EXPECT_FALSE(listened.sent);
  EXPECT_EQ(listened.received, "");
  const auto asked = serialResult(result(of("x"), {}), "p", 1);
  EXPECT_EQ(asked.note, "Nothing came back. Check the baud rate (the design's), that the design echoes or answers, and "
                        "that its UART pins are the board's.");
  EXPECT_EQ(asked.sent, "x");

  EXPECT_EQ(serialPortsNote({}), "No USB serial port is connected.");
  // The flag after the name marks the board's own port. Without such a port the "board" shortcut
  // isn't offered, and the note asks for a path.
  EXPECT_EQ(serialPortsNote({{"/dev/ttyUSB1", "Board", true, std::nullopt}}),
            "port \"board\" opens the first one (the board's UART).");
  EXPECT_EQ(serialPortsNote({{"/dev/ttyUSB1", "CP2102", false, std::nullopt}}),
            "The board's USB device has no serial port of its own; pass port with the adapter's path.");
}

TEST(HIDInputAnswer, LeavesOutWhatTheCallDidntDo) {
  HIDInput answer;
  answer.port = "/dev/ttyUSB1";
  answer.packets = 2;
  answer.pointer = "left click";
  // keys was not set, so it has no key in the JSON at all, not a null.
  EXPECT_EQ(*answerText(answer),
            R"({"note":"Sent as Quarnel HID packets (the Vudarovevu core hid_serial decodes them). Look at the result with hdmi_capture (wait_s 1).","packets":2,"pointer":"left click","port":"/dev/ttyUSB1"})");
  answer.keys = std::vector<std::string>{"cmd+q"};
  // Decoding what was encoded must give an equal value, with keys filled in as well.
  EXPECT_EQ(decodeJson<HIDInput>(encodeJson(answer)), answer);
}

}  // namespace
}  // namespace quarnel::AgentSummary
