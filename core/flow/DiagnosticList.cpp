#include "flow/DiagnosticList.hpp"

#include "support/CountText.hpp"

#include <cctype>
#include <utility>

namespace quarnel {

namespace {

using Severity = BuildDiagnostic::Severity;

// A warning printed once for every bit or cell differs from its
// neighbours only in the numbers it names.
std::string shapeOf(const BuildDiagnostic& d) {
  std::string key = d.tool;
  key += '\x1f';
  key += char('0' + int(d.severity));
  key += d.code ? std::string(jsonName(*d.code)) : std::string();
  key += '\x1f';
  bool inNumber = false;
  for (const char c : d.message) {
    const bool digit = std::isdigit(static_cast<unsigned char>(c)) != 0;
    if (!digit) key += c;
    else if (!inNumber) key += '#';
    inNumber = digit;
  }
  return key;
}

std::string firstLine(const std::string& text) { return text.substr(0, text.find('\n')); }

std::string counted(std::size_t count, Severity severity) {
  const std::string_view noun = severity == Severity::error ? "error" : severity == Severity::warning ? "warning" : "note";
  return groupedDigits(std::int64_t(count)) + " more " + std::string(noun) + (count == 1 ? "" : "s");
}

BuildDiagnostic closing(const BuildDiagnostic& like, std::string message) {
  BuildDiagnostic d;
  d.severity = like.severity;
  d.tool = like.tool;
  d.code = BuildDiagnostic::Code::listTruncated;
  d.message = std::move(message);
  return d;
}

}  // namespace

bool DiagnosticList::add(BuildDiagnostic diagnostic) {
  const std::size_t hash = std::hash<BuildDiagnostic>{}(diagnostic);
  for (auto [at, end] = byHash_.equal_range(hash); at != end; ++at)
    if (kept_[at->second] == diagnostic) return false;
  if (!counted_.insert(hash).second) return false;
  std::string key = shapeOf(diagnostic);
  auto shape = shapes_.find(key);
  const bool full = kept_.size() >= limit;
  if (shape == shapes_.end() && full) {
    ++countedPastLimit_[std::size_t(diagnostic.severity)];
    if (!pastLimitExample_[std::size_t(diagnostic.severity)]) pastLimitExample_[std::size_t(diagnostic.severity)] = diagnostic;
    return false;
  }
  if (shape == shapes_.end()) shape = shapes_.emplace(std::move(key), Shape{}).first;
  if (full || shape->second.kept >= perShape) {
    ++shape->second.counted;
    return false;
  }
  counted_.erase(hash);
  shape->second.kept += 1;
  shape->second.last = kept_.size();
  byHash_.emplace(hash, kept_.size());
  kept_.push_back(std::move(diagnostic));
  return true;
}

std::vector<BuildDiagnostic> DiagnosticList::take() && {
  // Each shape's count follows its last kept problem.
  std::vector<std::vector<BuildDiagnostic>> after(kept_.size());
  for (const auto& [key, shape] : shapes_) {
    if (shape.counted == 0) continue;
    const auto& last = kept_[shape.last];
    after[shape.last].push_back(closing(last, "\u2026 and " + groupedDigits(std::int64_t(shape.counted)) +
                                                  " more like \u201c" + firstLine(last.message) + "\u201d, in the log."));
  }
  std::vector<BuildDiagnostic> list;
  list.reserve(kept_.size() + shapes_.size());
  for (std::size_t i = 0; i < kept_.size(); ++i) {
    list.push_back(std::move(kept_[i]));
    for (auto& d : after[i]) list.push_back(std::move(d));
  }
  for (std::size_t severity = 0; severity < 3; ++severity)
    if (const auto count = countedPastLimit_[severity])
      list.push_back(closing(*pastLimitExample_[severity],
                             "\u2026 and " + counted(count, Severity(severity)) + ", in the log."));
  return list;
}

}  // namespace quarnel
