/*
 * Turns programmer settings into editable text and back. `make` writes the settings out as text,
 * `settings` reads the text again and drops what doesn't parse, and `problems` reports unreadable
 * numbers with the same parse functions, so both agree on what can be read. Blanks around a
 * number, the tool or a file path don't count. An empty number field means a value not given
 * rather than a mistake, except for the offset of a flash data row that names a file.
 */
#include "project/ProgrammerDraft.hpp"

#include "support/Failure.hpp"
#include "support/TextLines.hpp"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace quarnel {

namespace {

// A whole number with an optional sign, nothing else, in 64 bits.
std::optional<std::int64_t> signedNumber(std::string_view text, int base) {
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  // `std::from_chars` takes a minus but no plus, so the sign is read here and a second one
  // refused; otherwise "+-5" would read as -5.
  if (text.empty() || text[0] == '+' || text[0] == '-') return std::nullopt;
  // The minus goes back in before the digits are read, so that the lowest 64-bit value, which has
  // no positive counterpart, still fits.
  std::string digits(negative ? "-" : "");
  digits += text;
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, base);
  // Refuses a number too large for 64 bits, and also text left over after the digits, as in "12k".
  if (error != std::errc{} || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

std::optional<std::int64_t> notNegative(std::optional<std::int64_t> value) {
  return value && *value >= 0 ? value : std::nullopt;
}

std::string offsetText(std::int64_t offset) {
  char buffer[32];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, offset, 16).ptr;
  std::string text(buffer, end);
  // The capitals are made before the prefix is added, so the "x" stays small: 1048575 gives
  // "0xFFFFF".
  std::ranges::transform(text, text.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
  return "0x" + text;
}

std::optional<std::string> nonEmpty(std::string text) {
  return text.empty() ? std::nullopt : std::optional(std::move(text));
}

}  // namespace

std::optional<FlashDataImage> ProgrammerDraft::FlashDataRow::image() const {
  auto path = trimmedOfBlanks(file);
  const auto at = parseOffset(offset);
  if (path.empty() || !at) return std::nullopt;
  return FlashDataImage{std::move(path), *at, nonEmpty(trimmedOfBlanks(label))};
}

std::string ProgrammerDraft::Problem::message() const {
  const auto quoted = [](const std::string& text) { return "\u201c" + text + "\u201d"; };
  // Each kind of problem needs its own branch here, or the visit doesn't compile, and all branches
  // must return the same type.
  return std::visit(
      Overloaded{
          [&](const InvalidCableIndex& p) {
            return "The probe index " + quoted(p.text) + " must be a whole number from 0.";
          },
          [&](const InvalidFrequency& p) {
            return "The JTAG clock " + quoted(p.text) + " must be a positive number in MHz.";
          },
          [&](const InvalidFlashOffset& p) {
            return "The flash offset " + quoted(p.text) + " must be a byte count, decimal or hexadecimal (0x\u2026).";
          },
          [&](const InvalidFlashDataOffset& p) {
            return "The flash data offset " + quoted(p.text) +
                   " must be a byte count, decimal or hexadecimal (0x\u2026).";
          },
          [](const NoTool&) { return std::string("Name the programming tool, or clear the programmer settings."); },
      },
      value);
}

ProgrammerDraft ProgrammerDraft::make(const std::optional<ProgrammerSettings>& settings) {
  ProgrammerDraft draft;
  if (!settings) return draft;
  draft.tool = settings->tool;
  for (const auto& arg : settings->args) draft.arguments += (draft.arguments.empty() ? "" : " ") + arg;
  draft.target = settings->target;
  draft.cable = settings->cable;
  if (settings->cableIndex) draft.cableIndex = std::to_string(*settings->cableIndex);
  draft.usbSerial = settings->usbSerial.value_or("");
  if (settings->frequencyHz) draft.frequency = frequencyText(*settings->frequencyHz);
  if (settings->flashOffset) draft.flashOffset = offsetText(*settings->flashOffset);
  draft.verify = settings->verify;
  draft.flashUnavailable = settings->flashUnavailable;
  for (const auto& image : settings->flashData)
    draft.flashData.push_back({.file = image.file, .offset = offsetText(image.offset), .label = image.label.value_or("")});
  draft.writesFlashData = settings->writesFlashData;
  return draft;
}

std::optional<ProgrammerSettings> ProgrammerDraft::settings() const {
  ProgrammerSettings settings;
  settings.tool = trimmedOfBlanks(tool);
  settings.args = splitAtSpace(arguments);
  settings.target = target;
  settings.cable = cable;
  settings.cableIndex = parseCableIndex(cableIndex);
  settings.usbSerial = nonEmpty(trimmedOfBlanks(usbSerial));
  settings.frequencyHz = parseFrequency(frequency);
  settings.flashOffset = parseOffset(flashOffset);
  settings.verify = verify;
  settings.flashUnavailable = flashUnavailable;
  for (const auto& row : flashData)
    if (auto image = row.image()) settings.flashData.push_back(std::move(*image));
  settings.writesFlashData = writesFlashData;
  // A draft that holds nothing but `flashUnavailable` counts as no programmer, so that field is
  // copied before comparing. Text that doesn't parse has been dropped by now: a draft with only
  // the frequency "abc" gives none, and `problems` then reports the frequency but no missing tool.
  ProgrammerSettings none;
  none.flashUnavailable = flashUnavailable;
  if (settings == none) return std::nullopt;
  return settings;
}

std::vector<ProgrammerDraft::Problem> ProgrammerDraft::problems() const {
  std::vector<Problem> found;
  if (settings() && trimmedOfBlanks(tool).empty()) found.push_back({Problem::NoTool{}});
  const auto check = [&](const std::string& text, auto parse, auto problem) {
    auto trimmed = trimmedOfBlanks(text);
    if (!trimmed.empty() && !parse(trimmed)) found.push_back({decltype(problem){std::move(trimmed)}});
  };
  check(cableIndex, parseCableIndex, Problem::InvalidCableIndex{});
  check(frequency, parseFrequency, Problem::InvalidFrequency{});
  check(flashOffset, parseOffset, Problem::InvalidFlashOffset{});
  // These are the rows with a file for which `image` returns none. Here an empty offset is a
  // problem too; a row without a file is passed over.
  for (const auto& row : flashData)
    if (!trimmedOfBlanks(row.file).empty() && !parseOffset(row.offset))
      found.push_back({Problem::InvalidFlashDataOffset{trimmedOfBlanks(row.offset)}});
  return found;
}

std::optional<std::int64_t> ProgrammerDraft::parseCableIndex(std::string_view text) {
  return notNegative(signedNumber(trimmedOfBlanks(text), 10));
}

std::optional<std::int64_t> ProgrammerDraft::parseFrequency(std::string_view text) {
  auto number = trimmedOfBlanks(text);
  std::ranges::replace(number, ',', '.');
  std::string_view digits = number;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  if (digits.empty() || digits[0] == '+' || digits[0] == '-') return std::nullopt;
  double mhz = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), mhz);
  // The range is written as a negated test so that "nan", which `std::from_chars` accepts, fails
  // as well.
  if (error != std::errc{} || end != digits.data() + digits.size() || !(mhz > 0 && mhz <= 1000)) return std::nullopt;
  const auto hz = std::llround(mhz * 1e6);
  // A tiny value can round to nothing: 0.0000004 MHz is 0.4 Hz and becomes 0.
  if (hz < 1) return std::nullopt;
  return hz;
}

std::optional<std::int64_t> ProgrammerDraft::parseOffset(std::string_view text) {
  const auto trimmed = trimmedOfBlanks(text);
  std::string_view number = trimmed;
  // "0x10000" gives 65536, "010" is decimal 10, and "0x" alone has no digits left and doesn't
  // read.
  if (number.size() >= 2 && number[0] == '0' && (number[1] == 'x' || number[1] == 'X'))
    return notNegative(signedNumber(number.substr(2), 16));
  return notNegative(signedNumber(number, 10));
}

std::string ProgrammerDraft::frequencyText(std::int64_t hz) {
  char buffer[64];
  const auto end =
      std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(hz) / 1e6, std::chars_format::fixed, 6).ptr;
  std::string text(buffer, end);
  // Six fraction digits are exact to one Hz. 1500000 gives "1.500000" and then "1.5"; for 10000000
  // the trimming stops at the point, so "10." becomes "10" and not "1".
  text.erase(text.find_last_not_of('0') + 1);
  if (text.ends_with('.')) text.pop_back();
  return text;
}

}  // namespace quarnel
