/*
 * Keeps a bounded list of build problems and counts the rest. add() drops exact repeats, then
 * groups problems by shape, meaning the same tool, severity, code and message apart from numbers;
 * a shape keeps up to perShape of them. Once the list is at its limit, makeRoomFor may give up a
 * kept problem of lower severity. take() ends the object's use and adds closing lines with the
 * counts. byHash_, shapeOfKept_ and each shape's `last` refer to positions in kept_, so a change
 * to kept_ must update all three.
 */
#include "flow/DiagnosticList.hpp"

#include "support/CountText.hpp"

#include <algorithm>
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
  // A run of digits becomes one '#': "cell 12 of 340" and "cell 7 of 9" both give "cell # of #". A
  // decimal such as 1.5 gives "#.#".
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

BuildDiagnostic closing(const BuildDiagnostic& like, std::string message, std::size_t count) {
  BuildDiagnostic d;
  d.severity = like.severity;
  d.tool = like.tool;
  d.code = BuildDiagnostic::Code::listTruncated;
  d.message = std::move(message);
  d.count = std::int64_t(count);
  return d;
}

}  // namespace

bool DiagnosticList::add(BuildDiagnostic diagnostic) {
  const std::size_t hash = std::hash<BuildDiagnostic>{}(diagnostic);
  for (auto [at, end] = byHash_.equal_range(hash); at != end; ++at)
    if (kept_[at->second] == diagnostic) return false;
  // The hash is entered before it is known whether the problem will be kept, so that a repeat of a
  // counted one stops here and isn't counted twice. It is taken out again below if the problem is
  // kept.
  if (!counted_.insert(hash).second) return false;
  std::string key = shapeOf(diagnostic);
  auto shape = shapes_.find(key);
  const bool shapeFull = shape != shapes_.end() && shape->second.kept >= perShape;
  // makeRoomFor has side effects, so it runs only if the list is full and the shape still has
  // room; otherwise a kept problem would be given up for one that is merely counted. It can't
  // invalidate `shape`, because it drops a lower severity and severity is part of the key.
  const bool full = kept_.size() >= limit && (shapeFull || !makeRoomFor(diagnostic.severity));
  if (shape == shapes_.end() && full) {
    countPastLimit(diagnostic, 1);
    return false;
  }
  if (shape == shapes_.end()) shape = shapes_.emplace(std::move(key), Shape{}).first;
  if (full || shapeFull) {
    ++shape->second.counted;
    return false;
  }
  counted_.erase(hash);
  shape->second.kept += 1;
  shape->second.last = kept_.size();
  byHash_.emplace(hash, kept_.size());
  ++keptBySeverity_[std::size_t(diagnostic.severity)];
  kept_.push_back(std::move(diagnostic));
  shapeOfKept_.push_back(&*shape);
  return true;
}

void DiagnosticList::countPastLimit(const BuildDiagnostic& diagnostic, std::size_t count) {
  const auto severity = std::size_t(diagnostic.severity);
  countedPastLimit_[severity] += count;
  if (!pastLimitExample_[severity]) pastLimitExample_[severity] = diagnostic;
}

bool DiagnosticList::makeRoomFor(Severity severity) {
  if (std::all_of(keptBySeverity_.begin(), keptBySeverity_.begin() + std::ptrdiff_t(severity),
                  [](std::size_t count) { return count == 0; }))
    return false;
  std::optional<std::size_t> dropped;
  // Walks from the end with strict comparisons, so the lowest severity goes first and, among
  // equals, the latest one.
  for (std::size_t i = kept_.size(); i-- > 0;)
    if (kept_[i].severity < severity && (!dropped || kept_[i].severity < kept_[*dropped].severity)) dropped = i;
  if (!dropped) return false;
  const std::size_t at = *dropped;
  const BuildDiagnostic& gone = kept_[at];
  const std::size_t hash = std::hash<BuildDiagnostic>{}(gone);
  // Only counted from now on, so that a repeat is not counted again.
  counted_.insert(hash);
  countPastLimit(gone, 1);
  auto& [key, shape] = *shapeOfKept_[at];
  shape.kept -= 1;
  // The shape's last problem is leaving, so its count must follow the nearest earlier one of the
  // same shape.
  if (shape.last == at) {
    std::size_t before = at;
    while (before > 0 && shapeOfKept_[before - 1] != shapeOfKept_[at]) --before;
    if (before > 0) shape.last = before - 1;
  }
  if (shape.kept == 0) {
    // The count of the rest of a shape with none left follows its severity.
    countPastLimit(gone, shape.counted);
    shapes_.erase(shapes_.find(key));
  }
  --keptBySeverity_[std::size_t(gone.severity)];
  // `gone` refers into kept_, so everything that reads it comes before this erase.
  kept_.erase(kept_.begin() + std::ptrdiff_t(at));
  shapeOfKept_.erase(shapeOfKept_.begin() + std::ptrdiff_t(at));
  // Positions after the gap move down by one: with entry 3 removed, old entry 5 is now 4.
  for (auto it = byHash_.begin(); it != byHash_.end();) {
    if (it->second == at) it = byHash_.erase(it);
    else {
      if (it->second > at) --it->second;
      ++it;
    }
  }
  for (auto& [name, each] : shapes_)
    if (each.last > at) --each.last;
  return true;
}

std::vector<BuildDiagnostic> DiagnosticList::take() && {
  // Each shape's count follows its last kept problem.
  std::vector<std::vector<BuildDiagnostic>> after(kept_.size());
  // The closing lines are built before the kept problems are moved out below, as they quote the
  // last message of their shape.
  for (const auto& [key, shape] : shapes_) {
    if (shape.counted == 0) continue;
    const auto& last = kept_[shape.last];
    after[shape.last].push_back(closing(last,
                                        "\u2026 and " + groupedDigits(std::int64_t(shape.counted)) + " more like \u201c" +
                                            firstLine(last.message) + "\u201d, in the log.",
                                        shape.counted));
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
                             "\u2026 and " + counted(count, Severity(severity)) + ", in the log.", count));
  return list;
}

}  // namespace quarnel
