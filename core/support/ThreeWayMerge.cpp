#include "support/ThreeWayMerge.hpp"

#include "support/LineDiff.hpp"

#include <algorithm>

namespace quarnel {

namespace {

using Lines = std::vector<std::string_view>;
using Hunk = LineDiff::Hunk;

/// One side's hunks that fall in a region of the base.
struct Side {
  const Lines& lines;
  std::vector<Hunk> hunks;
};

/// The side's text of base lines [from, to): the base with its hunks applied.
std::vector<std::string> version(const Lines& base, std::size_t from, std::size_t to, const Side& side) {
  std::vector<std::string> out;
  std::size_t at = from;
  for (const auto& hunk : side.hunks) {
    for (; at < hunk.oldFrom; ++at) out.emplace_back(base[at]);
    for (auto i = hunk.newFrom; i < hunk.newTo; ++i) out.emplace_back(side.lines[i]);
    at = hunk.oldTo;
  }
  for (; at < to; ++at) out.emplace_back(base[at]);
  return out;
}

std::vector<std::string> copied(const Lines& lines, std::size_t from, std::size_t to) {
  return {lines.begin() + long(from), lines.begin() + long(to)};
}

// Hunks touch when they share a base line or meet at one: changes to
// adjacent lines are an overlap, as merge tools take them.
bool touches(const Hunk& a, std::size_t from, std::size_t to) { return a.oldFrom <= to && from <= a.oldTo; }

}  // namespace

ThreeWayMerge::Result ThreeWayMerge::merge(std::string_view baseText, std::string_view mineText,
                                           std::string_view theirsText) {
  const auto base = LineDiff::lines(baseText), mine = LineDiff::lines(mineText), theirs = LineDiff::lines(theirsText);
  const auto ours = LineDiff::hunks(base, mine), others = LineDiff::hunks(base, theirs);
  Result result;
  std::size_t copiedTo = 0, i = 0, j = 0;
  while (i < ours.size() || j < others.size()) {
    // A region starts with the earlier hunk and grows while a hunk of either side touches it.
    const bool oursFirst = j == others.size() || (i < ours.size() && ours[i].oldFrom <= others[j].oldFrom);
    std::size_t from = oursFirst ? ours[i].oldFrom : others[j].oldFrom, to = oursFirst ? ours[i].oldTo : others[j].oldTo;
    Side mineSide{mine, {}}, theirsSide{theirs, {}};
    for (bool grew = true; grew;) {
      grew = false;
      for (; i < ours.size() && touches(ours[i], from, to); ++i, grew = true) {
        mineSide.hunks.push_back(ours[i]);
        from = std::min(from, ours[i].oldFrom), to = std::max(to, ours[i].oldTo);
      }
      for (; j < others.size() && touches(others[j], from, to); ++j, grew = true) {
        theirsSide.hunks.push_back(others[j]);
        from = std::min(from, others[j].oldFrom), to = std::max(to, others[j].oldTo);
      }
    }
    for (; copiedTo < from; ++copiedTo) result.text += base[copiedTo];
    copiedTo = to;
    const bool onlyTheirs = mineSide.hunks.empty();
    auto kept = version(base, from, to, onlyTheirs ? theirsSide : mineSide);
    if (onlyTheirs) {
      result.theirsTaken += theirsSide.hunks.size();
    } else if (!theirsSide.hunks.empty()) {
      auto other = version(base, from, to, theirsSide);
      if (other != kept) result.overlaps.push_back({from, copied(base, from, to), kept, std::move(other)});
    }
    for (const auto& line : kept) result.text += line;
  }
  for (; copiedTo < base.size(); ++copiedTo) result.text += base[copiedTo];
  return result;
}

std::string ThreeWayMerge::theirsDiff(const std::vector<Overlap>& overlaps) {
  std::string diff;
  const auto add = [&](char sign, const std::string& line) {
    diff += sign;
    diff += line;
    if (line.empty() || line.back() != '\n') diff += '\n';
  };
  for (const auto& overlap : overlaps) {
    diff += "@@ line " + std::to_string(overlap.baseLine + 1) + "\n";
    for (const auto& line : overlap.base) add('-', line);
    for (const auto& line : overlap.theirs) add('+', line);
  }
  return diff;
}

}  // namespace quarnel
