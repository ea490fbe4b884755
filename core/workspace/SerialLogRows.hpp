#pragma once
// The serial log as the monitor shows it, row by row: received text split
// at its line feeds, each send a row of its own with its sender, hex in
// rows of 16 bytes. Rows refer to the log's bytes, so laying out the log
// is one scan and drawing renders only the rows in view.

#include "readout/SerialLog.hpp"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace quarnel {

struct SerialLogRows {
  struct Row {
    std::size_t entry = 0;  ///< index into the log's entries
    std::size_t begin = 0;  ///< the row's bytes within the entry
    std::size_t end = 0;
    bool first = true;  ///< the entry's first row, which carries a send's tag
    friend bool operator==(const Row&, const Row&) = default;
  };
  /// What a row shows: the sender's tag on a send's first row, and the text.
  struct Shown {
    std::optional<SerialLog::Source> tag;  ///< set on the first row of a send
    bool sent = false;
    std::string text;
    friend bool operator==(const Shown&, const Shown&) = default;
  };

  static constexpr std::size_t textRowBytes = 256;  ///< longer lines go on over several rows
  static constexpr std::size_t hexRowBytes = 16;

  static std::vector<Row> rows(const SerialLog& log, bool hex);
  static Shown shown(const SerialLog& log, const Row& row, bool hex);
  /// "You →", "Claude →", "Keyboard & Mouse →".
  static std::string tagText(std::optional<SerialLog::Source> source);
  /// A keyboard send in text mode: "5 bytes from the HDMI Input panel".
  static std::string keyboardText(std::size_t bytes);
};

}  // namespace quarnel
