// Reading a programmer's output. The tools report most troubles as free
// text with exit status 0, so the known texts become coded diagnostics.
// One problem is reported in this priority, each hiding the ones after it:
// wrong chip, no chip answer, lost USB transfers, failed flash check,
// unreachable Wi-Fi adapter, stuck TDO; only without any of them the
// tool's own error lines count, and of those a programmer that wasn't
// found hides the rest.

#include "programmers/Programmer.hpp"

#include "flow/DiagnosticList.hpp"
#include "support/TextCompare.hpp"
#include "support/Regex.hpp"

#include <algorithm>
#include <array>

namespace quarnel {
namespace {

// Written in lower case because they are searched in lowered text. Their order decides which one
// usbTransferFailureMarker names when a line holds several.
constexpr std::array<std::string_view, 3> usbMarkers{"usb bulk write failed", "usb bulk read failed",
                                                     "ftdi_read_data in mpsse_read"};

std::string_view trimmedBlanks(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Every line break the output may hold, ASCII or Unicode.
std::vector<std::string> splitLines(std::string_view output) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  // Takes the end of the line and the start of the next one separately, since a break is one to
  // three bytes long. Blank lines are dropped: "a\n\n b" gives "a" and "b".
  auto cut = [&](std::size_t end, std::size_t next) {
    if (auto line = trimmedBlanks(output.substr(start, end - start)); !line.empty()) lines.emplace_back(line);
    start = next;
  };
  for (std::size_t i = 0; i < output.size();) {
    const auto c = static_cast<unsigned char>(output[i]);
    if (c == '\n' || c == '\v' || c == '\f') {
      cut(i, i + 1), i += 1;
    } else if (c == '\r') {
      // A lone carriage return ends a line too, so a progress display that redraws itself in place
      // becomes one line per redraw.
      const std::size_t length = i + 1 < output.size() && output[i + 1] == '\n' ? 2 : 1;
      cut(i, i + length), i += length;
    } else if (c == 0xC2 && i + 1 < output.size() && static_cast<unsigned char>(output[i + 1]) == 0x85) {
      // The bytes C2 85 are U+0085, the next-line character, in UTF-8.
      cut(i, i + 2), i += 2;
    } else if (c == 0xE2 && output.substr(i, 3) >= "\xE2\x80\xA8" && output.substr(i, 3) <= "\xE2\x80\xA9") {
      // The range covers just U+2028 and U+2029, the line and paragraph separators. A sequence cut
      // off at the end of the output sorts below the range and stays ordinary text.
      cut(i, i + 3), i += 3;
    } else {
      ++i;
    }
  }
  // Keeps a last line that has no break after it.
  cut(output.size(), output.size());
  return lines;
}

// Counts without overlap. The pattern must not be empty: the search would then find the same place
// forever.
std::size_t occurrences(std::string_view text, std::string_view pattern) {
  std::size_t count = 0;
  for (auto at = text.find(pattern); at != std::string_view::npos; at = text.find(pattern, at + pattern.size()))
    ++count;
  return count;
}

bool containsAny(std::string_view text, std::initializer_list<std::string_view> patterns) {
  return std::ranges::any_of(patterns, [&](auto pattern) { return text.find(pattern) != std::string_view::npos; });
}

// Removes spaces but not tabs, so that "crc check : fail" and "crccheck:fail" compare alike.
std::string withoutBlanks(std::string text) {
  std::erase(text, ' ');
  return text;
}

// The text after the first colon of an "Error: …" line, or the whole line.
std::string afterColon(std::string_view line) {
  // Only the first colon cuts, so "Error: jtag_vpi: can't connect" keeps "jtag_vpi: can't
  // connect".
  const auto colon = line.find(':');
  return std::string(colon == std::string_view::npos ? line : trimmedBlanks(line.substr(colon + 1)));
}

BuildDiagnostic diagnostic(std::string message, std::string_view tool, std::optional<BuildDiagnostic::Code> code) {
  return {BuildDiagnostic::Severity::error, std::move(message), std::nullopt, std::nullopt, std::nullopt,
          std::string(tool), code};
}

std::optional<BuildDiagnostic> wrongChip(const std::vector<std::string>& lines, std::string_view tool) {
  static const Regex pattern(
      R"(bitstream has (?<bitstream>0x[0-9a-fA-F]+|[0-9a-zA-Z][0-9a-zA-Z-]*) hardware requires (?<hardware>0x[0-9a-fA-F]+))");
  auto mismatch = std::ranges::find_if(lines, [](const std::string& line) {
    return asciiLower(line).find("mismatch between target's idcode and bitstream idcode") != std::string::npos;
  });
  if (mismatch == lines.end()) return std::nullopt;
  std::string message = *mismatch;
  // The line with the two ids is searched only after the mismatch line and joined to it. Without
  // one, the mismatch line alone is the message.
  auto detail = std::find_if(mismatch + 1, lines.end(), [](const std::string& line) { return pattern.contains(line); });
  if (detail != lines.end()) message += ": " + *detail;
  return diagnostic(std::move(message), tool, BuildDiagnostic::Code::wrongChip);
}

std::vector<BuildDiagnostic> toolErrorLines(const std::vector<std::string>& lines, std::string_view tool,
                                            bool hidInitSucceeded) {
  DiagnosticList gathered;
  for (const auto& line : lines) {
    const auto lower = asciiLower(line);
    // Once the HID connection has succeeded, cmsisdap lines no longer speak of a missing probe and
    // must not be coded as one.
    if (hidInitSucceeded && lower.starts_with("cmsisdap")) continue;
    std::optional<BuildDiagnostic::Code> code;
    if (containsAny(lower, {"device not found", "no device found", "unable to open", "usb_open() failed",
                            "icelink open fail", "no cable found", "no cmsis-dap", "failed to find compatible cmsis-dap"}))
      code = BuildDiagnostic::Code::programmerNotFound;
    else if (!lower.starts_with("error") && !containsAny(lower, {"jtag init failed", " failed"}))
      continue;
    // The prefix is cut only from lines that begin with "error". "JTAG init failed with: x" stays
    // whole, as cutting at its colon would leave just "x".
    const bool errorLine = lower.starts_with("error") && line.find(':') != std::string::npos;
    gathered.add(diagnostic(errorLine ? afterColon(line) : line, tool, code));
  }
  auto found = std::move(gathered).take();
  // A programmer that wasn't found is the whole failure: the lines after it
  // ("JTAG init failed with: …", "Failed to claim cable") tell it again.
  const auto notFound = std::ranges::find(found, std::optional(BuildDiagnostic::Code::programmerNotFound),
                                          &BuildDiagnostic::code);
  if (notFound != found.end()) return {*notFound};
  return found;
}

}  // namespace

// Counts every occurrence, so a line that holds one marker twice gives 2.
int Programmer::usbTransferFailureCount(std::string_view line) {
  const auto lower = asciiLower(line);
  std::size_t count = 0;
  for (auto marker : usbMarkers) count += occurrences(lower, marker);
  return static_cast<int>(count);
}

std::optional<std::string_view> Programmer::usbTransferFailureMarker(std::string_view line) {
  const auto lower = asciiLower(line);
  // The returned view is an entry of usbMarkers, which lives as long as the program. A view into
  // `lower` would dangle after the return.
  for (auto marker : usbMarkers)
    if (lower.find(marker) != std::string::npos) return marker;
  return std::nullopt;
}

std::vector<BuildDiagnostic> Programmer::openOCDErrorDiagnostics(const std::vector<std::string>& lines,
                                                                 std::string_view tool) {
  DiagnosticList found;
  for (const auto& line : lines) {
    // Lines that do not begin with "error" are passed over. Those that do are all handed to the
    // list, without a code when their text is not a known one.
    if (!asciiLower(line).starts_with("error")) continue;
    auto message = afterColon(line);
    const auto lower = asciiLower(message);
    std::optional<BuildDiagnostic::Code> code;
    if (containsAny(lower, {"jtag_vpi: can't connect"}))
      code = BuildDiagnostic::Code::jtagAdapterUnreachable;
    else if (containsAny(lower, {"unable to find", "no device found", "can't find"}))
      code = BuildDiagnostic::Code::programmerNotFound;
    else if (containsAny(lower, {"interrogation failed", "all ones", "all zeroes"}))
      code = BuildDiagnostic::Code::noChipAnswer;
    found.add(diagnostic(std::move(message), tool, code));
  }
  return std::move(found).take();
}

// Checks the output from the most telling problem down and returns at the first hit; the tool's
// own error lines are read only when no check matches. An empty result means that nothing known
// was found, not that the tool succeeded.
std::vector<BuildDiagnostic> Programmer::diagnose(std::string_view output, std::string_view tool) {
  using Code = BuildDiagnostic::Code;
  const auto lines = splitLines(output);
  // Runs parallel to `lines`, index for index: tests read the lowered text, while messages keep
  // the tool's own spelling.
  std::vector<std::string> lower;
  for (const auto& line : lines) lower.push_back(asciiLower(line));
  auto firstLine = [&](auto&& test) -> std::optional<std::string> {
    for (std::size_t i = 0; i < lines.size(); ++i)
      if (test(lower[i])) return lines[i];
    return std::nullopt;
  };
  // No value means that the next check goes on; a value holds the one diagnostic that ends the
  // diagnosis.
  auto only = [&](const std::optional<std::string>& line, Code code) -> std::optional<std::vector<BuildDiagnostic>> {
    if (!line) return std::nullopt;
    return std::vector{diagnostic(*line, tool, code)};
  };

  // Taken over the whole output first, because the success line may come after the cmsisdap lines
  // it excuses.
  const bool hidInitSucceeded = std::ranges::any_of(lower, [](auto& l) { return l.find("hid init successful") != std::string::npos; });
  if (auto chip = wrongChip(lines, tool)) return {*chip};
  const auto usbLine = firstLine([](auto& l) { return usbTransferFailureCount(l) > 0; });
  const bool verifyFailed = std::ranges::any_of(lower, [](auto& l) {
    return containsAny(withoutBlanks(l), {"crccheck:fail", "verifyfailed", "verificationfailed"});
  });
  // An id of all ones is a read without an answering chip. It stands before the USB result
  // computed above, so it wins when both appear.
  if (auto found = only(firstLine([](auto& l) { return containsAny(l, {"device ffffffff", "idcode 0xffffffff"}); }),
                        Code::noChipAnswer))
    return *found;
  if (auto found = only(usbLine, Code::usbTransferFailed)) return *found;
  if (verifyFailed) {
    // The CRC line is quoted when there is one; the other two texts give the fixed message.
    auto crc = firstLine([](auto& l) { return containsAny(withoutBlanks(l), {"crccheck:fail"}); });
    return {diagnostic(crc.value_or("verification failed"), tool, Code::flashCheckFailed)};
  }
  // "connection error" must be the entire line, while "connection failure" counts anywhere in it.
  if (auto found = only(firstLine([](auto& l) { return containsAny(l, {"connection failure"}) || l == "connection error"; }),
                        Code::jtagAdapterUnreachable))
    return *found;
  if (auto found = only(firstLine([](auto& l) { return containsAny(l, {"tdo is stuck"}); }), Code::tdoStuck))
    return *found;
  // Compares the bare tool name, so callers must pass "openocd" and not the path of its
  // executable.
  if (tool == "openocd") return openOCDErrorDiagnostics(lines, tool);
  return toolErrorLines(lines, tool, hidInitSucceeded);
}

}  // namespace quarnel
