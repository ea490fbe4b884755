/*
 * Checks the sentences that tell a user what an agent's tool call will do, through a table of
 * calls with their exact wording. Each row's JSON text is parsed and given to the summary with the
 * tool's full name, and the whole sentence is compared, so any change of wording must be made here
 * as well. A separate test covers the cutting of long texts. Together they fix which settings are
 * mentioned, what is assumed when one is absent or of the wrong type, and when there is no
 * sentence.
 */
#include "mcp/AgentToolSummary.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

struct Case {
  // Becomes part of the test's name, so it must be unique in the table and made of letters, digits
  // or underscores, as GoogleTest requires.
  const char* name;
  // The name with its server prefix. The same tool name under another server's prefix gets no
  // sentence.
  const char* tool;
  // JSON text, sometimes with a wrong type on purpose: a duration given as the string "1500" reads
  // as absent, so the sentence says 1 s, whereas the number 1500 gives 1.5 s.
  const char* input;
  // Empty where no sentence is expected, for instance when add_core has no id, when the filter
  // response is unknown, or when a mouse move of 0, 0 would do nothing.
  std::optional<std::string> expected;
};

class AgentToolSummarySentence : public testing::TestWithParam<Case> {};

TEST_P(AgentToolSummarySentence, WordsTheCall) {
  const auto& c = GetParam();
  // Calling value() makes a row with malformed JSON throw and fail, instead of being tested with
  // some other input.
  EXPECT_EQ(AgentToolSummary::summary(c.tool, JSONValue::parse(c.input).value()), c.expected);
}

// Several rows sit on a limit. Of six pin assignments the one without a port is not counted, which
// leaves 5, and four are shown before the "…"; exactly four get no "…". Audio of 30 s is worded as
// 10 s, and 0 s as 1 s. A file is shown by its last part, but a path leading out through ".." is
// shown in full. For serial, list wins over send, and send_hex wins over send. Driven signals are
// sorted, and one that is both set and pulsed appears once, as "b = 1 (one clock)".
INSTANTIATE_TEST_SUITE_P(
    Cases, AgentToolSummarySentence,
    testing::Values(
        Case{"otherServer", "Bash", "{}", std::nullopt},
        Case{"otherPrefix", "mcp__other__build", "{}", std::nullopt},
        Case{"noSettings", "mcp__quarnel__build", "{}", "No settings: the project’s defaults."},
        Case{"noSettingsNull", "mcp__quarnel__build", "null", "No settings: the project’s defaults."},
        Case{"settingsWithoutSentence", "mcp__quarnel__build", R"({"x":1})", std::nullopt},
        Case{"flashData", "mcp__quarnel__program_device", R"({"target":"flash_data"})",
             "Write the project’s flash data files into the board’s flash, without the bitstream. Quarnel shows the "
             "board, the file and the command next."},
        Case{"targetNumber", "mcp__quarnel__program_device", R"({"target":7})",
             "Program the board with the project’s default memory (Programmer panel). Quarnel shows the board, the file "
             "and the command next."},
        Case{"pinStatesFraction", "mcp__quarnel__pin_states", R"({"duration_ms":1500,"signals":["led","btn"]})",
             "Read led, btn live over JTAG for 1.5 s. Nothing is driven."},
        Case{"pinStatesText", "mcp__quarnel__pin_states", R"({"duration_ms":"1500"})",
             "Read all of the design’s pins live over JTAG for 1 s. Nothing is driven."},
        Case{"serialBoard", "mcp__quarnel__serial", R"({"port":"board"})",
             "Listen on the board’s UART for up to 2 s. The Serial Monitor shows it."},
        Case{"serialDevice", "mcp__quarnel__serial", R"({"port":"/dev/ttyUSB1","send":"hi","seconds":0.5})",
             "Send “hi” on ttyUSB1 and read the answer for up to 0.5 s. The Serial Monitor shows it."},
        Case{"serialList", "mcp__quarnel__serial", R"({"list":true,"send":"x"})", "List the serial ports."},
        Case{"serialHex", "mcp__quarnel__serial", R"({"send_hex":"48 65","send":"x"})",
             "Send the bytes 48 65 on the board’s UART and read the answer for up to 2 s. The Serial Monitor shows it."},
        Case{"laArm", "mcp__quarnel__la_arm", "{}",
             "Arm the logic analyzer on the board, wait up to 30 s for its trigger and read the capture."},
        Case{"addCoreWithoutId", "mcp__quarnel__add_core", R"({"version":"1"})", std::nullopt},
        Case{"addCore", "mcp__quarnel__add_core", R"({"id":"uart"})",
             "Add the library core “uart” (the newest version) to the project."},
        Case{"pinAssignFive", "mcp__quarnel__pin_assign",
             R"({"assignments":[{"port":"a","signal":"s"},{"port":"b","pin":"1"},{"port":"c"},{"signal":"x"},{"port":"d"},{"port":"e"}]})",
             "Change 5 pin assignments in the constraints file: a → s, b → 1, c, d …."},
        Case{"pinAssignFour", "mcp__quarnel__pin_assign", R"({"assignments":[{"port":"a"},{"port":"b"},{"port":"c"},{"port":"d"}]})",
             "Change 4 pin assignments in the constraints file: a, b, c, d."},
        Case{"pinAssignBus", "mcp__quarnel__pin_assign", R"({"bus":"data","group":"PMODB"})",
             "Put the bus “data” onto the board’s PMODB pins in the constraints file."},
        Case{"pinAssignBusOnly", "mcp__quarnel__pin_assign", R"({"bus":"data"})", std::nullopt},
        Case{"clock", "mcp__quarnel__clock_setup", R"({"outputs":[{"mhz":25},{"mhz":"x"},{"mhz":100.5}]})",
             "Add a PLL clock module making 25 MHz, 100.5 MHz and put it into the top module."},
        Case{"clockCheck", "mcp__quarnel__clock_setup", R"({"outputs":[{"mhz":74.25}],"check":true})",
             "Check whether a PLL can make 74.25 MHz. Nothing is written."},
        Case{"memory", "mcp__quarnel__memory_setup", R"({"kind":"rom","width":8,"depth":4096,"initFile":"fw/boot.hex"})",
             "Add a rom memory of 4096 × 8 bits, filled from boot.hex."},
        Case{"memoryOutsideFile", "mcp__quarnel__memory_setup",
             R"({"kind":"rom","width":8,"depth":16,"initFile":"../../home/me/.ssh/id_rsa"})",
             "Add a rom memory of 16 × 8 bits, filled from ../../home/me/.ssh/id_rsa."},
        Case{"fifoWidth", "mcp__quarnel__fifo_setup", R"({"width":8})", "Add a FIFO of 8 bits."},
        Case{"fifoOneBit", "mcp__quarnel__fifo_setup", R"({"width":1,"depth":16})", "Add a FIFO of 16 × 1 bit."},
        Case{"fifoTwoClocks", "mcp__quarnel__fifo_setup", R"({"width":8,"depth":512,"separateClocks":true})",
             "Add a FIFO of 512 × 8 bits with two clocks."},
        Case{"filter", "mcp__quarnel__filter_setup", R"({"response":"bandPass","frequency":300,"upperFrequency":3400,"kind":"fir"})",
             "Add a FIR Band-pass at 300 Hz–3.4 kHz: a stereo module in src/filters/ and its testbench."},
        Case{"filterUnknown", "mcp__quarnel__filter_setup", R"({"response":"comb","frequency":300})", std::nullopt},
        Case{"image", "mcp__quarnel__image_rom",
             R"({"source":"assets/logo.png","crop":{"x":1,"y":2,"width":30,"height":40},"scaledWidth":15,"scaledHeight":20})",
             "Add logo.png as an image ROM. Only the area of 30 × 40 pixels at 1, 2. Scaled to 15 × 20 pixels."},
        Case{"fontMac", "mcp__quarnel__font_rom", R"({"macFont":{"family":"Menlo","size":12},"check":true})",
             "Check the installed font Menlo as a font ROM (glyphs and cost). Nothing is written."},
        Case{"fontSystem", "mcp__quarnel__font_rom", R"({"systemFont":{"family":"DejaVu Sans Mono","size":12}})",
             "Add the installed font DejaVu Sans Mono as a font ROM."},
        Case{"fontDefault", "mcp__quarnel__font_rom", "{}", "Add lat15-vga8 as a font ROM."},
        Case{"vinSet", "mcp__quarnel__vin_set", R"({"values":{"b":1,"a":"x"},"pulse":["c","b"]})",
             "Drive signals in the running design: a = x, b = 1 (one clock), c (pulse)."},
        Case{"vinRead", "mcp__quarnel__vin_set", "{}", "Read the Virtual Inputs on the board."},
        Case{"hidNothing", "mcp__quarnel__hid_input", R"({"dx":0,"dy":0})", std::nullopt},
        Case{"hid", "mcp__quarnel__hid_input", R"({"x":3,"y":4,"dx":1,"click":"left","keys":["cmd+q"],"text":"hi","wheel":-2})",
             "On the board’s design, through its UART: put the pointer at 3, 4; move the mouse 1, 0; click (left); "
             "press cmd+q; type “hi”; turn the wheel -2."},
        Case{"audioClamped", "mcp__quarnel__hdmi_audio", R"({"seconds":30})",
             "Listen to the HDMI capture adapter for 10 s, save the sound as a WAV file and tell Claude what it measures."},
        Case{"audioAtLeastOne", "mcp__quarnel__hdmi_audio", R"({"seconds":0})",
             "Listen to the HDMI capture adapter for 1 s, save the sound as a WAV file and tell Claude what it measures."},
        Case{"capture", "mcp__quarnel__hdmi_capture", R"({"device":"USB3","wait_s":2})",
             "Take one frame from the HDMI capture adapter “USB3” after 2 s and show it to Claude."},
        Case{"hiddenCharacters", "mcp__quarnel__add_core", "{\"id\":\"uart\\u202e\\n\\u0007\"}",
             "Add the library core “uart\\u{202E}\\n\\x07” (the newest version) to the project."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AgentToolSummary, CutsLongAgentTexts) {
  // 500 is well above the limit, so the text has to be cut.
  const std::string shown = AgentToolSummary::shown(std::string(500, 'x'));
  // The ellipsis comes on top of the limit, so a cut text is one character longer than
  // maxShownCharacters.
  EXPECT_EQ(shown, std::string(AgentToolSummary::maxShownCharacters, 'x') + "…");
  // Printable letters outside ASCII stay as they are, unlike the direction mark, newline and bell
  // in the table's last row, which are written as escapes.
  EXPECT_EQ(AgentToolSummary::shown("é/ü"), "é/ü");
}

}  // namespace
}  // namespace quarnel
