#pragma once
// Terminal text into styled runs: SGR sequences set the style, every other
// control sequence is removed, and a sequence cut at the end of a chunk
// waits for the next one.

#include "tools/ConsoleStyle.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

class ANSIParser {
 public:
  /// The runs of `text`, carrying the style and any unfinished sequence
  /// (or trailing carriage return) over to the next call. Runs of one
  /// style are merged within one call only.
  std::vector<ConsoleRun> ingest(std::string_view text);
  /// Applies the parameters of one SGR sequence (the text between "[" and
  /// "m") to the current style.
  void parse(std::u32string_view parameters);

  const ConsoleStyle& style() const { return style_; }
  const std::u32string& pending() const { return pending_; }
  /// Drops what is pending and returns it.
  std::u32string takePending();

  friend bool operator==(const ANSIParser&, const ANSIParser&) = default;

 private:
  ConsoleStyle style_;
  std::u32string pending_;
};

}  // namespace quarnel
