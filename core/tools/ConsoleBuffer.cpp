/*
 * Splits each chunk of tool output into styled runs through the parser and appends them, keeping a
 * count of line feeds beside the runs. A chunk led by a lone carriage return first removes the
 * runs of the progress chunk before it and records where the change began. Once the count passes
 * the limit, whole lines leave the front and the stored run indices are moved to match. A view
 * passes back the replacement count it last saw to learn where to redraw from.
 */
#include "tools/ConsoleBuffer.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace quarnel {

namespace {

constexpr std::size_t keptReplacements = 1024;

std::size_t lineFeeds(std::string_view text) { return std::size_t(std::ranges::count(text, '\n')); }

std::size_t lineFeeds(const std::vector<ConsoleRun>& runs, std::size_t from) {
  std::size_t count = 0;
  for (std::size_t i = from; i < runs.size(); ++i) count += lineFeeds(runs[i].text);
  return count;
}

}  // namespace

// At least 8, so that an eighth of the limit is never zero and a trim ends below the limit.
ConsoleBuffer::ConsoleBuffer(std::size_t lineLimit) : lineLimit_(std::max<std::size_t>(lineLimit, 8)) {}

std::size_t ConsoleBuffer::append(std::string_view text) {
  // A leading "\r\n" is an ordinary line end and replaces nothing.
  const bool isProgress = text.starts_with('\r') && !text.starts_with("\r\n");
  if (isProgress) {
    if (progressLineStart_ && *progressLineStart_ <= runs_.size()) {
      removeRunsFrom(*progressLineStart_);
      recordReplacement(*progressLineStart_);
    }
    progressLineStart_ = runs_.size();
    text.remove_prefix(1);
  } else {
    // Ordinary output ends the progress line, so a later carriage return cannot remove it.
    progressLineStart_.reset();
  }
  const std::size_t first = runs_.size();
  for (auto& run : parser_.ingest(text)) {
    lines_ += lineFeeds(run.text);
    runs_.push_back(std::move(run));
  }
  if (lines_ > lineLimit_) {
    dropOldLines();
    return std::min(first, runs_.size());
  }
  return first;
}

void ConsoleBuffer::finishHeldCarriageReturn() {
  if (parser_.pending() != U"\r") return;
  parser_.takePending();
  runs_.push_back({"\n", parser_.style()});
  ++lines_;
}

std::string ConsoleBuffer::plainText() const {
  std::string text;
  for (const auto& run : runs_) text += run.text;
  return text;
}

std::size_t ConsoleBuffer::firstChangedRun(std::size_t seenReplacements, std::size_t shownRuns) const {
  std::size_t first = std::min(runs_.size(), shownRuns);
  // Replacements no longer held singly. After the 1025th is recorded, 513 are held and 512 folded,
  // so number 512 sits at position 0.
  const std::size_t folded = replacementCount_ - replacements_.size();
  if (seenReplacements < folded && foldedMinimum_) first = std::min(first, *foldedMinimum_);
  for (std::size_t i = std::max(seenReplacements, folded); i < replacementCount_; ++i)
    first = std::min(first, replacements_[i - folded]);
  return first;
}

void ConsoleBuffer::removeRunsFrom(std::size_t index) {
  // Counted before the erase, while the runs still exist.
  lines_ -= lineFeeds(runs_, index);
  runs_.erase(runs_.begin() + std::ptrdiff_t(index), runs_.end());
}

void ConsoleBuffer::recordReplacement(std::size_t index) {
  if (replacements_.size() == keptReplacements) {
    const std::size_t fold = keptReplacements / 2;
    const auto smallest = *std::min_element(replacements_.begin(), replacements_.begin() + fold);
    foldedMinimum_ = std::min(foldedMinimum_.value_or(smallest), smallest);
    replacements_.erase(replacements_.begin(), replacements_.begin() + fold);
  }
  replacements_.push_back(index);
  ++replacementCount_;
}

// Drops whole lines from the front down to seven eighths of the limit, so
// that trimming happens once per many lines, and keeps one notice run first.
void ConsoleBuffer::dropOldLines() {
  // With a limit of 8 and 9 lines held, 2 go and 7 stay.
  std::size_t toDrop = lines_ - (lineLimit_ - lineLimit_ / 8);
  const std::size_t start = contentStart();
  std::size_t cut = start;  // first run kept
  std::size_t dropped = 0;
  for (; cut < runs_.size() && dropped < toDrop; ++cut) {
    auto& text = runs_[cut].text;
    const std::size_t feeds = lineFeeds(text);
    if (dropped + feeds <= toDrop) {
      dropped += feeds;
      // The break skips the loop's own increment, so this used-up run is stepped past here.
      if (dropped == toDrop) { ++cut; break; }
      continue;
    }
    std::size_t position = 0;
    // Cuts inside a run: with 3 dropped of 5 and 4 feeds here, the text goes up to its second
    // feed.
    for (std::size_t k = dropped; k < toDrop; ++k) position = text.find('\n', position) + 1;
    text.erase(0, position);
    dropped = toDrop;
    break;
  }
  const std::size_t before = runs_.size();
  runs_.erase(runs_.begin() + std::ptrdiff_t(start), runs_.begin() + std::ptrdiff_t(cut));
  lines_ -= dropped;
  droppedLines_ += dropped;
  ConsoleStyle noticeStyle;
  noticeStyle.isDim = true;
  ConsoleRun notice{fmt::format("[{} older lines were dropped]\n", droppedLines_), noticeStyle};
  if (start == 0) runs_.insert(runs_.begin(), std::move(notice));
  else runs_.front() = std::move(notice);
  // Indices move down by what left the front; a view that has shown past
  // the cut removes the same lines from its own top and keeps the rest.
  const std::ptrdiff_t shift = std::ptrdiff_t(before) - std::ptrdiff_t(runs_.size());
  const auto moved = [shift](std::size_t index) {
    // Run 0 is now the notice, so an index whose run was dropped becomes 1, the first content run.
    return std::size_t(std::max<std::ptrdiff_t>(std::ptrdiff_t(index) - shift, 1));
  };
  if (progressLineStart_) progressLineStart_ = moved(*progressLineStart_);
  for (auto& index : replacements_) index = moved(index);
  if (foldedMinimum_) foldedMinimum_ = moved(*foldedMinimum_);
  runsShifted_ += shift;
}

}  // namespace quarnel
