/*
 * Turns the name and arguments of a pending tool call into the sentence a user reads before
 * approving it. summary strips the server prefix, approvalText finds the builder for the short
 * name in a static table, and that builder reads the arguments through ToolArguments. A builder
 * gives no sentence when arguments it cannot do without are missing. Texts chosen by the agent
 * pass through shown on their way into a sentence, directly or by fileName and portName. Apart
 * from the table, which is built once, nothing is kept between calls.
 */
#include "mcp/AgentToolSummary.hpp"

#include "support/CountText.hpp"
#include "generators/FilterText.hpp"
#include "mcp/ToolArguments.hpp"
#include "support/Utf8.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <map>
#include <vector>

namespace quarnel {

namespace {

using Arguments = ToolArguments;

// Covers the C0 controls, DEL with the C1 controls, and the Unicode direction marks, embeddings,
// overrides and isolates. Line feed and tab count as hidden too; visible makes its own exception
// for them, shown does not.
bool isHidden(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c < 0xA0) || c == 0x061C || c == 0x200E || c == 0x200F ||
         (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

std::string seconds(double s) {
  const double tenths = std::round(s * 10) / 10;
  if (tenths == std::trunc(tenths)) return fmt::format("{}", std::int64_t(tenths));
  return fmt::format("{:.1f}", tenths);
}

// Prints three decimals and strips the zeros at the end: 25.175 stays "25.175 MHz", 27.5 gives
// "27.5 MHz". The decimal point stops the stripping, so 100 goes from "100.000" to "100." and then
// to "100 MHz" without losing its own zeros.
std::string megahertz(double mhz) {
  std::string text = fmt::format("{:.3f}", mhz);
  text.erase(text.find_last_not_of('0') + 1);
  if (text.back() == '.') text.pop_back();
  return text + " MHz";
}

std::string joined(const std::vector<std::string>& items, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) out += (i ? std::string(separator) : "") + items[i];
  return out;
}

// Keeps at most four items and marks the rest with " …"; a list of exactly four gets no mark. The
// min keeps the end iterator within a shorter list.
std::string shortened(const std::vector<std::string>& items) {
  std::vector<std::string> first(items.begin(), items.begin() + long(std::min<std::size_t>(items.size(), 4)));
  return joined(first, ", ") + (items.size() >= 5 ? " …" : "");
}

// A file the agent names: within the project its name says enough, but a
// path that leaves the project is shown whole so that the user sees where.
std::string fileName(std::string_view path) {
  // The path is compared component by component, so a name such as "a..b" does not count as
  // leaving. Any ".." component does, even in "src/../top.v", which is therefore shown whole;
  // "src/top.v" becomes "top.v".
  const std::filesystem::path p(path);
  const bool leaves = p.is_absolute() || std::any_of(p.begin(), p.end(), [](const auto& c) { return c == ".."; });
  // Both branches become a string_view. The one over the temporary file name stays valid because
  // the temporary lives until shown has returned.
  return AgentToolSummary::shown(leaves ? path : p.filename().string());
}

// Device paths are absolute, so fileName alone would show them whole. This shortens "/dev/ttyUSB1"
// to "ttyUSB1" and leaves other absolute paths in full.
std::string portName(std::string_view port) {
  if (port.starts_with("/dev/")) return AgentToolSummary::shown(std::filesystem::path(port).filename().string());
  return fileName(port);
}

using Sentence = std::function<std::optional<std::string>(const Arguments&)>;

// A missing target becomes the empty string and, like an unknown one, takes the last branch about
// the default memory.
std::optional<std::string> programDevice(const Arguments& a) {
  const auto target = a.text("target").value_or("");
  std::string text = target == "flash"        ? "Write the board’s flash (the design stays after power-off)."
                     : target == "flash_data" ? "Write the project’s flash data files into the board’s flash, without the bitstream."
                     : target == "sram"       ? "Program the board’s SRAM (until power-off)."
                                              : "Program the board with the project’s default memory (Programmer panel).";
  return text + " Quarnel shows the board, the file and the command next.";
}

std::optional<std::string> pinStates(const Arguments& a) {
  // The conversion to double comes before the division, so 1500 ms reads "1.5"; dividing integers
  // would give 1. Without a duration the sentence says 1 s.
  const std::string s = seconds(double(a.integer("duration_ms").value_or(1000)) / 1000);
  auto signals = a.texts("signals");
  // No signals means all pins, so an empty list has a sentence of its own. Named signals are
  // listed in full, not shortened to four.
  if (signals.empty()) return "Read all of the design’s pins live over JTAG for " + s + " s. Nothing is driven.";
  for (auto& signal : signals) signal = AgentToolSummary::shown(signal);
  return "Read " + joined(signals, ", ") + " live over JTAG for " + s + " s. Nothing is driven.";
}

// The order of the checks decides what is told: a list request wins over everything else, and
// bytes in send_hex win over text in send. With neither, the call is told as listening only.
std::optional<std::string> serial(const Arguments& a) {
  if (a.isTrue("list")) return "List the serial ports.";
  const auto port = a.nonEmptyText("port");
  // A missing port and the literal "board" both mean the board's own UART.
  const std::string where = port && *port != "board" ? "on " + portName(*port) : "on the board’s UART";
  const std::string s = seconds(a.number("seconds").value_or(2));
  const std::string reading = " and read the answer for up to " + s + " s. The Serial Monitor shows it.";
  if (auto hex = a.nonEmptyText("send_hex")) return "Send the bytes " + AgentToolSummary::shown(*hex) + " " + where + reading;
  if (auto text = a.nonEmptyText("send")) return "Send “" + AgentToolSummary::shown(*text) + "” " + where + reading;
  return "Listen " + where + " for up to " + s + " s. The Serial Monitor shows it.";
}

std::optional<std::string> addCore(const Arguments& a) {
  const auto id = a.text("id");
  if (!id) return std::nullopt;
  if (auto version = a.text("version"))
    return "Add the library core “" + AgentToolSummary::shown(*id) + "” " + AgentToolSummary::shown(*version) + " to the project.";
  return "Add the library core “" + AgentToolSummary::shown(*id) + "” (the newest version) to the project.";
}

// The bus form counts only when bus and group are both there; with just one of them the sentence
// is built from the assignments list.
std::optional<std::string> pinAssign(const Arguments& a) {
  const auto bus = a.text("bus"), group = a.text("group");
  if (bus && group)
    return "Put the bus “" + AgentToolSummary::shown(*bus) + "” onto the board’s " + AgentToolSummary::shown(*group) +
           " pins in the constraints file.";
  std::vector<std::string> lines;
  // A missing member or one that is not an array ends the chain with no value, so the loop is
  // skipped and the call gets no sentence below.
  if (auto elements = a.member("assignments").and_then([](const JSONValue& v) { return v.arrayValue(); }))
    for (const auto& element : *elements) {
      const Arguments e(element);
      const auto port = e.text("port");
      // Entries without a port are left out and so are not counted in the sentence either.
      if (!port) continue;
      std::string line = AgentToolSummary::shown(*port);
      // A signal is named in preference to a pin; with neither, the port stands alone.
      if (auto signal = e.text("signal")) line += " → " + AgentToolSummary::shown(*signal);
      else if (auto pin = e.text("pin")) line += " → " + AgentToolSummary::shown(*pin);
      lines.push_back(std::move(line));
    }
  if (lines.empty()) return std::nullopt;
  // The count is that of all collected lines, although shortened prints four at most: six
  // assignments read "Change 6 pin assignments", four of them listed and then " …".
  return fmt::format("Change {} pin assignments in the constraints file: {}.", lines.size(), shortened(lines));
}

std::optional<std::string> clockSetup(const Arguments& a) {
  std::vector<std::string> frequencies;
  if (auto outputs = a.member("outputs").and_then([](const JSONValue& v) { return v.arrayValue(); }))
    for (const auto& output : *outputs)
      if (auto mhz = Arguments(output).number("mhz")) frequencies.push_back(megahertz(*mhz));
  // Outputs without a number in mhz were passed over above; if none is left there is nothing to
  // describe.
  if (frequencies.empty()) return std::nullopt;
  const std::string list = joined(frequencies, ", ");
  // A check is told first, whatever insert says, because the sentence must then say that nothing
  // is written.
  if (a.isTrue("check")) return "Check whether a PLL can make " + list + ". Nothing is written.";
  if (a.isFalse("insert")) return "Add a PLL clock module making " + list + ".";
  return "Add a PLL clock module making " + list + " and put it into the top module.";
}

std::optional<std::string> memorySetup(const Arguments& a) {
  const auto kind = a.text("kind");
  const auto width = a.integer("width"), depth = a.integer("depth");
  if (!kind || !width || !depth) return std::nullopt;
  // Depth comes before width, as memories are usually written: depth 1024 and width 8 start with
  // "1024 × 8".
  const std::string description =
      fmt::format("a {} memory of {} × {}", AgentToolSummary::shown(*kind), *depth, countText(*width, "bit"));
  if (a.isTrue("check")) return "Check " + description + " (contents and cost). Nothing is written.";
  if (auto file = a.text("initFile")) return "Add " + description + ", filled from " + fileName(*file) + ".";
  return "Add " + description + ".";
}

std::optional<std::string> fifoSetup(const Arguments& a) {
  const auto width = a.integer("width");
  // Only the width is required here, unlike memorySetup; a missing depth is simply left out of the
  // description.
  if (!width) return std::nullopt;
  const auto depth = a.integer("depth");
  const std::string description =
      depth ? fmt::format("a FIFO of {} × {}", *depth, countText(*width, "bit")) : "a FIFO of " + countText(*width, "bit");
  const bool twoClocks = a.isTrue("separateClocks");
  if (a.isTrue("check"))
    return "Check " + description + (twoClocks ? " with two clocks (cost). Nothing is written." : " (cost). Nothing is written.");
  return "Add " + description + (twoClocks ? " with two clocks." : ".");
}

std::optional<std::string> filterSetup(const Arguments& a) {
  // A response name that fromJsonName does not know ends up as no value, and the call then gets no
  // sentence.
  const auto response = a.text("response").and_then([](const std::string& r) {
    return fromJsonName<FilterRequest::Response>(r);
  });
  const auto frequency = a.number("frequency");
  if (!response || !frequency) return std::nullopt;
  std::string frequencies = FilterText::frequencyText(*frequency);
  // With an upper frequency the text becomes a range, the two values joined by a dash.
  if (auto upper = a.number("upperFrequency")) frequencies += "–" + FilterText::frequencyText(*upper);
  // Anything but exactly "fir", a missing kind included, is described as IIR.
  const std::string kind = a.text("kind") == "fir" ? "FIR" : "IIR";
  const std::string description = "a " + kind + " " + FilterText::responseName(*response) + " at " + frequencies;
  if (a.isTrue("check")) return "Design " + description + " (response and cost). Nothing is written.";
  return "Add " + description + ": a stereo module in src/filters/ and its testbench.";
}

std::optional<std::string> imageROM(const Arguments& a) {
  const auto source = a.text("source");
  if (!source) return std::nullopt;
  const std::string name = fileName(*source);
  std::string text = a.isTrue("check") ? "Check " + name + " as an image ROM (conversion and cost). Nothing is written."
                                       : "Add " + name + " as an image ROM.";
  if (auto crop = a.member("crop"); crop && crop->isObject()) {
    const Arguments c(*crop);
    const auto x = c.integer("x"), y = c.integer("y"), w = c.integer("width"), h = c.integer("height");
    // The crop is mentioned only when all four numbers are there. The size is printed before the
    // position: x 10, y 20, width 64, height 32 gives "64 × 32 pixels at 10, 20".
    if (x && y && w && h) text += fmt::format(" Only the area of {} × {} pixels at {}, {}.", *w, *h, *x, *y);
  }
  const auto sw = a.integer("scaledWidth"), sh = a.integer("scaledHeight");
  if (sw && sh) text += fmt::format(" Scaled to {} × {} pixels.", *sw, *sh);
  return text;
}

std::optional<std::string> fontROM(const Arguments& a) {
  std::string font = "lat15-vga8";
  auto installed = a.member("systemFont");
  // macFont is looked at only when systemFont is absent, not when systemFont is there but
  // unusable.
  if (!installed) installed = a.member("macFont");
  const auto family = installed.and_then([](const JSONValue& v) {
    return v.isObject() ? Arguments(v).text("family") : std::nullopt;
  });
  // An installed font wins over a named one. If the member is not an object or has no family, the
  // text falls back to font and then to the default name set above.
  if (family) font = "the installed font " + AgentToolSummary::shown(*family);
  else if (auto named = a.text("font")) font = AgentToolSummary::shown(*named);
  if (a.isTrue("check")) return "Check " + font + " as a font ROM (glyphs and cost). Nothing is written.";
  return "Add " + font + " as a font ROM.";
}

// Values and pulses are merged into one list. With values b = 1 and a = 2 and pulses a, c, c the
// lines are "a = 2 (one clock)", "b = 1" and "c (pulse)".
std::optional<std::string> vinSet(const Arguments& a) {
  const auto pulses = a.texts("pulse");
  const auto isPulse = [&](const std::string& name) { return std::find(pulses.begin(), pulses.end(), name) != pulses.end(); };
  std::map<std::string, JSONValue> values;  // sorted by name
  if (auto members = a.member("values").and_then([](const JSONValue& v) { return v.objectValue(); }))
    for (auto& [name, value] : *members) values.emplace(name, value);
  std::vector<std::string> lines;
  for (const auto& [name, value] : values) {
    // The question mark stays for values that are neither an integer nor a string, so the signal
    // is still named.
    std::string shownValue = "?";
    if (auto i = value.intValue()) shownValue = std::to_string(*i);
    else if (auto s = value.stringValue()) shownValue = AgentToolSummary::shown(*s);
    lines.push_back(AgentToolSummary::shown(name) + " = " + shownValue + (isPulse(name) ? " (one clock)" : ""));
  }
  std::vector<std::string> pulseOnly;
  for (const auto& name : pulses)
    if (!values.contains(name)) pulseOnly.push_back(name);
  // unique removes only neighbouring duplicates, so the sort has to come first; it also makes the
  // order independent of the call.
  std::sort(pulseOnly.begin(), pulseOnly.end());
  pulseOnly.erase(std::unique(pulseOnly.begin(), pulseOnly.end()), pulseOnly.end());
  for (const auto& name : pulseOnly) lines.push_back(AgentToolSummary::shown(name) + " (pulse)");
  // Neither values nor pulses means that nothing is driven, and the call is told as a read.
  if (lines.empty()) return "Read the Virtual Inputs on the board.";
  return "Drive signals in the running design: " + shortened(lines) + ".";
}

std::optional<std::string> hidInput(const Arguments& a) {
  std::vector<std::string> parts;
  const auto x = a.integer("x"), y = a.integer("y");
  // An absolute position needs both coordinates, whereas for a relative move one of dx and dy is
  // enough and the other counts as 0.
  if (x && y) parts.push_back(fmt::format("put the pointer at {}, {}", *x, *y));
  const auto dx = a.integer("dx").value_or(0), dy = a.integer("dy").value_or(0);
  if (dx != 0 || dy != 0) parts.push_back(fmt::format("move the mouse {}, {}", dx, dy));
  if (auto click = a.nonEmptyText("click")) parts.push_back("click (" + AgentToolSummary::shown(*click) + ")");
  auto keys = a.texts("keys");
  if (!keys.empty()) {
    for (auto& key : keys) key = AgentToolSummary::shown(key);
    parts.push_back("press " + joined(keys, ", "));
  }
  if (auto text = a.nonEmptyText("text")) parts.push_back("type “" + AgentToolSummary::shown(*text) + "”");
  if (auto wheel = a.integer("wheel"); wheel && *wheel != 0) parts.push_back(fmt::format("turn the wheel {}", *wheel));
  // A call in which no action was found gets no sentence rather than an empty one.
  if (parts.empty()) return std::nullopt;
  return "On the board’s design, through its UART: " + joined(parts, "; ") + ".";
}

std::optional<std::string> hdmiAudio(const Arguments& a) {
  // The stated time is held between 1 and 10 s: 0 reads as 1, 30 as 10, and a missing value as 2.
  const auto s = std::clamp<std::int64_t>(a.integer("seconds").value_or(2), 1, 10);
  const std::string tail = fmt::format(" for {} s, save the sound as a WAV file and tell Claude what it measures.", s);
  if (auto device = a.text("device"))
    return "Listen to the HDMI capture adapter “" + AgentToolSummary::shown(*device) + "”" + tail;
  return "Listen to the HDMI capture adapter" + tail;
}

std::optional<std::string> hdmiCapture(const Arguments& a) {
  // A comparison has a fixed sentence, so device and wait are not read for it.
  if (a.isTrue("compare"))
    return std::string("Take frames from the HDMI capture adapter, compare them with the design's simulated picture "
                       "and show both to Claude.");
  const auto device = a.text("device");
  const auto wait = a.integer("wait_s").value_or(0);
  std::string text = "Take one frame from the HDMI capture adapter";
  if (device) text += " “" + AgentToolSummary::shown(*device) + "”";
  // A wait of zero or less is not mentioned.
  if (wait > 0) text += fmt::format(" after {} s", wait);
  return text + " and show it to Claude.";
}

// Built on the first call and shared afterwards; C++ makes that initialization thread-safe. The
// keys are views of string literals, which live as long as the program. A tool that needs a
// sentence needs an entry here under its short name.
const std::map<std::string_view, Sentence>& sentences() {
  static const std::map<std::string_view, Sentence> table{
      {"program_device", programDevice},
      {"pin_states", pinStates},
      {"serial", serial},
      {"la_arm",
       [](const Arguments& a) -> std::optional<std::string> {
         return fmt::format("Arm the logic analyzer on the board, wait up to {} s for its trigger and read the capture.",
                            a.integer("timeoutS").value_or(30));
       }},
      {"la_read",
       [](const Arguments&) -> std::optional<std::string> {
         return "Read the last capture from the logic analyzer on the board.";
       }},
      {"add_core", addCore},
      {"pin_assign", pinAssign},
      {"clock_setup", clockSetup},
      {"memory_setup", memorySetup},
      {"fifo_setup", fifoSetup},
      {"filter_setup", filterSetup},
      {"image_rom", imageROM},
      {"font_rom", fontROM},
      {"vin_set", vinSet},
      {"hid_input", hidInput},
      {"hdmi_audio", hdmiAudio},
      {"hdmi_capture", hdmiCapture},
  };
  return table;
}

}  // namespace

namespace {

void appendWrittenOut(std::string& out, char32_t c) {
  switch (c) {
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    case '\t': out += "\\t"; break;
    default: out += c <= 0xFF ? fmt::format("\\x{:02X}", unsigned(c)) : fmt::format("\\u{{{:04X}}}", unsigned(c));
  }
}

}  // namespace

// Works on decoded characters, not bytes, so the cut cannot split a UTF-8 sequence. A character
// written out counts as one, although its escape takes several places.
std::string AgentToolSummary::shown(std::string_view text) {
  const std::u32string scalars = Utf8::decode(text);
  std::string out;
  std::size_t count = 0;
  for (char32_t c : scalars) {
    // Tested before a character is added, so a text of exactly 120 characters stays whole and only
    // the 121st brings the "…".
    if (count == maxShownCharacters) return out + "…";
    ++count;
    if (isHidden(c)) appendWrittenOut(out, c);
    else Utf8::append(out, c);
  }
  return out;
}

std::string AgentToolSummary::visible(std::string_view text) {
  std::string out;
  for (char32_t c : Utf8::decode(text)) {
    // A carriage return is still written out as \r; nothing is cut here, unlike in shown.
    if (isHidden(c) && c != '\n' && c != '\t') appendWrittenOut(out, c);
    else Utf8::append(out, c);
  }
  return out;
}

// No value can mean two things: the tool has no entry, or its builder lacked an argument.
std::optional<std::string> AgentToolSummary::approvalText(std::string_view tool, const JSONValue& input) {
  auto it = sentences().find(tool);
  if (it == sentences().end()) return std::nullopt;
  return it->second(Arguments(input));
}

std::optional<std::string> AgentToolSummary::summary(std::string_view toolName, const JSONValue& input) {
  // The separators are part of the prefix, so "mcp__quarnel__serial" leaves "serial" and a server
  // whose name merely begins the same way does not match.
  const std::string prefix = "mcp__" + std::string(serverName) + "__";
  if (!toolName.starts_with(prefix)) return std::nullopt;
  if (auto text = approvalText(toolName.substr(prefix.size()), input)) return text;
  // Reached when approvalText had nothing to say. The test for an object comes before its contents
  // are looked at; arguments that are present but not understood give no sentence.
  if (input.isNull() || (input.isObject() && input.json().empty())) return "No settings: the project’s defaults.";
  return std::nullopt;
}

}  // namespace quarnel
