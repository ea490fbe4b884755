#pragma once
// The console's text: tool output appended chunk by chunk as styled runs,
// with carriage-return progress lines replaced in place. The buffer keeps
// only the newest lines, so output that runs for hours stays bounded; a
// first run says how many older lines were dropped.

#include "tools/ANSIParser.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

class ConsoleBuffer {
 public:
  static constexpr std::size_t defaultLineLimit = 20000;

  explicit ConsoleBuffer(std::size_t lineLimit = defaultLineLimit);

  /// Adds a chunk and returns the index of its first run. A chunk that
  /// starts with a lone carriage return replaces the current progress line.
  std::size_t append(std::string_view text);
  /// Ends a run of a tool: a carriage return held back at the end of its
  /// output becomes a line feed.
  void finishHeldCarriageReturn();
  /// Forgets what the parser holds back (a sequence cut off by the end of a run).
  void dropPending() { parser_.takePending(); }

  const std::vector<ConsoleRun>& runs() const { return runs_; }
  std::string plainText() const;
  /// How many replacements have been recorded; a view remembers it.
  std::size_t replacementCount() const { return replacementCount_; }
  /// The lowest run a view must redraw from, given the replacements and
  /// runs it has already seen.
  std::size_t firstChangedRun(std::size_t seenReplacements, std::size_t shownRuns) const;
  std::optional<std::size_t> progressLineStart() const { return progressLineStart_; }
  /// Lines dropped from the front so far.
  std::size_t droppedLines() const { return droppedLines_; }
  /// How far run indices have moved down through drops so far (the notice
  /// run counts as one added at the front). A view that remembers it can
  /// drop the same lines from its own top instead of redrawing.
  std::ptrdiff_t runsShifted() const { return runsShifted_; }
  const ANSIParser& parser() const { return parser_; }

 private:
  void removeRunsFrom(std::size_t index);
  void recordReplacement(std::size_t index);
  void dropOldLines();
  std::size_t contentStart() const { return droppedLines_ > 0 ? 1 : 0; }

  std::size_t lineLimit_;
  ANSIParser parser_;
  std::vector<ConsoleRun> runs_;
  std::optional<std::size_t> progressLineStart_;
  std::size_t lines_ = 0;         // line feeds in the runs, the notice's aside
  std::size_t droppedLines_ = 0;
  std::ptrdiff_t runsShifted_ = 0;
  // The newest replacement indices; older ones are folded into one minimum,
  // which can only make a view redraw more, never less.
  std::vector<std::size_t> replacements_;
  std::size_t replacementCount_ = 0;
  std::optional<std::size_t> foldedMinimum_;
};

}  // namespace quarnel
