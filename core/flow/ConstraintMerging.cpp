// The merged constraint file that nextpnr reads, the rewrite of its clock
// frequency and the trailing comments that nextpnr-xilinx can't read.

#include "boards/ConstraintReader.hpp"
#include "flow/BuildPlan.hpp"
#include "flow/FlowBuilder.hpp"
#include "support/Regex.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>

namespace quarnel {

namespace {

// Keeps the empty piece after a final line break, so "a\n" gives "a" and "", and joinLines
// restores the text exactly. The views point into `text`, which must outlive them. A '\r' stays at
// the end of its line.
std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (;;) {
    const auto end = text.find('\n', start);
    if (end == std::string_view::npos) {
      lines.push_back(text.substr(start));
      return lines;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

std::string joinLines(const std::vector<std::string>& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) text += '\n';
    text += lines[i];
  }
  return text;
}

// Counts lines as an editor numbers them: "a\nb" and "a\nb\n" both have 2, and an empty text has
// 0.
std::int64_t mergedLineCount(std::string_view text) {
  const auto breaks = static_cast<std::int64_t>(std::ranges::count(text, '\n'));
  return breaks + (text.empty() || text.ends_with('\n') ? 0 : 1);
}

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n\f\v") - first + 1);
}

// `detect` finds the line that states the clock and `replace` rewrites its number. Group 1 of
// `replace` must end right where the number begins, since clockStatement reads the number from
// there and replacement() puts "$1" in front of the new one. The pointers refer to the
// function-local statics of clockRule and so never dangle.
struct ClockRule {
  const Regex* detect = nullptr;
  const Regex* replace = nullptr;
  bool createClockOnly = false;
};

std::optional<ClockRule> clockRule(ConstraintFormat format) {
  static const Regex pcfDetect(R"(^\s*set_frequency\s+\S+\s+[0-9.]+)");
  static const Regex pcfReplace(R"(^(\s*set_frequency\s+\S+\s+)[0-9.]+)");
  // The unit is matched as group 2 so that the rewrite can put it back after the number.
  static const Regex lpf(R"(^(?i)(\s*FREQUENCY\s+(?:(?:PORT|NET)\s+"[^"]*"\s+)?)[0-9.]+(\s*MHZ))");
  static const Regex xdcDetect(R"(-period\s+[0-9.]+)");
  static const Regex xdcReplace(R"((-period\s+)[0-9.]+)");
  switch (format) {
    case ConstraintFormat::pcf: return ClockRule{&pcfDetect, &pcfReplace};
    case ConstraintFormat::lpf: return ClockRule{&lpf, &lpf};
    case ConstraintFormat::xdc: return ClockRule{&xdcDetect, &xdcReplace, true};
    default: return std::nullopt;
  }
}

bool matchesClockRule(const ClockRule& rule, std::string_view line) {
  // -period alone isn't enough in an XDC file, as other commands may take that option. The test on
  // the start of the line also passes over a create_clock that is commented out.
  if (rule.createClockOnly && !trimmed(line).starts_with("create_clock")) return false;
  return rule.detect->contains(line);
}

std::string replacement(ConstraintFormat format, double frequencyMHz) {
  switch (format) {
    case ConstraintFormat::lpf: return "$1" + formatMHz(frequencyMHz) + "$2";
    // XDC states a period in nanoseconds, not a frequency: 12 MHz is written as 83.333.
    case ConstraintFormat::xdc: return "$1" + fmt::format("{:.3f}", 1000.0 / frequencyMHz);
    default: return "$1" + formatMHz(frequencyMHz);
  }
}

}  // namespace

std::string BuildPlan::rewriteClockLine(std::string_view text, ConstraintFormat format, double frequencyMHz) {
  const auto rule = clockRule(format);
  if (!rule) return std::string(text);
  std::vector<std::string> lines;
  bool replaced = false;
  for (const auto line : splitLines(text)) {
    // Just the first matching line is changed; later clock statements stay as they are. A format
    // without a rule has already returned its text untouched.
    if (!replaced && matchesClockRule(*rule, line)) {
      lines.push_back(rule->replace->replaceAll(line, replacement(format, frequencyMHz)));
      replaced = true;
    } else {
      lines.emplace_back(line);
    }
  }
  return joinLines(lines);
}

std::optional<BuildPlan::ClockStatement> BuildPlan::clockStatement(const std::vector<std::string>& texts,
                                                                   ConstraintFormat format) {
  const auto rule = clockRule(format);
  if (!rule) return std::nullopt;
  for (std::size_t index = 0; index < texts.size(); ++index) {
    std::int64_t number = 0;
    for (const auto line : splitLines(texts[index])) {
      ++number;
      if (line.empty() || !matchesClockRule(*rule, line)) continue;
      ClockStatement statement{index, number, std::string(line), std::nullopt};
      // The number follows what the rule's first group keeps.
      if (const auto match = rule->replace->search(line)) {
        // Group 1 takes in the blanks before the number, which matters because from_chars doesn't
        // skip leading whitespace.
        const auto digits = line.substr(match->end(1));
        double value = 0;
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // A number that is zero or can't be read leaves frequencyMHz empty, but the statement is
        // still returned with its place. An XDC period of 10 is reported as 100 MHz.
        if (error == std::errc() && end != digits.data() && value > 0)
          statement.frequencyMHz = format == ConstraintFormat::xdc ? 1000.0 / value : value;
      }
      return statement;
    }
  }
  return std::nullopt;
}

std::vector<std::string> BuildPlan::rewriteClockFrequency(std::vector<std::string> texts, ConstraintFormat format,
                                                          double frequencyMHz) {
  // clockStatement and rewriteClockLine share one rule, so the line found is the line rewritten.
  // Texts after the first one with a statement keep theirs.
  if (const auto statement = clockStatement(texts, format))
    texts[statement->text] = rewriteClockLine(texts[statement->text], format, frequencyMHz);
  return texts;
}

BuildPlan::MergedConstraints BuildPlan::mergeConstraints(const ConstraintMerge& merge,
                                                         const std::vector<std::string>& inputTexts) {
  auto texts = inputTexts;
  // Evens the texts out with the inputs, so that an input without a text becomes an empty section
  // instead of an index past the end.
  texts.resize(merge.inputs.size());
  if (merge.frequencyMHz) {
    texts = rewriteClockFrequency(std::move(texts), merge.format, *merge.frequencyMHz);
    if (texts.size() == 1 && !merge.stripsTrailingComments)
      return {texts.front(), {{1, mergedLineCount(texts.front())}}};
  }
  const std::string prefix(ConstraintReader::commentMark(merge.format));
  const auto n = merge.inputs.size();
  const std::string plural = n == 1 ? "" : "s";
  MergedConstraints merged;
  merged.text = fmt::format("{} Merged by Quarnel from {} constraint file{}; edit the original{}.\n", prefix, n,
                            plural, plural);
  for (std::size_t i = 0; i < n; ++i) {
    merged.text += "\n" + prefix + " From " + merge.inputs[i] + "\n";
    const std::string text = merge.stripsTrailingComments ? stripTrailingComments(texts[i]) : texts[i];
    merged.sections.push_back({mergedLineCount(merged.text) + 1, mergedLineCount(text)});
    merged.text += text;
    if (!text.ends_with('\n')) merged.text += '\n';
  }
  return merged;
}

std::optional<std::pair<std::string, std::int64_t>> BuildPlan::ConstraintMerge::origin(std::int64_t line) const {
  for (std::size_t i = 0; i < sections.size() && i < inputs.size(); ++i) {
    const auto offset = line - sections[i].first;
    if (offset >= 0 && offset < sections[i].lines) return std::pair{inputs[i], offset + 1};
  }
  return std::nullopt;
}

// In Tcl a `#` opens a comment only where a command could begin, so one counts here only after a
// `;` and outside quotes and braces. "set a 1; # led" becomes "set a 1;", while the `#` in "{a#b}"
// stays. A line that is a comment as a whole is returned unchanged.
std::string stripTrailingComment(std::string_view line) {
  if (trimmed(line).starts_with('#')) return std::string(line);
  bool inQuotes = false;
  int depth = 0;
  char lastNonBlank = ' ';
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (inQuotes) {
      if (c == '"') inQuotes = false;
      if (!std::isspace(static_cast<unsigned char>(c))) lastNonBlank = c;
      continue;
    }
    if (c == '"') inQuotes = true;
    else if (c == '{') ++depth;
    else if (c == '}') --depth;
    else if (c == '#' && lastNonBlank == ';' && depth == 0) {
      auto kept = std::string(line.substr(0, i == 0 ? 0 : i - 1));
      kept.erase(kept.find_last_not_of(" \t\r\n\f\v") + 1);
      return kept;
    }
    if (!std::isspace(static_cast<unsigned char>(c))) lastNonBlank = c;
  }
  return std::string(line);
}

// Lines are shortened but never removed, so the line numbers that the merge's sections rely on
// still fit the original file.
std::string stripTrailingComments(std::string_view text) {
  std::vector<std::string> lines;
  for (const auto line : splitLines(text)) lines.push_back(stripTrailingComment(line));
  return joinLines(lines);
}

}  // namespace quarnel
