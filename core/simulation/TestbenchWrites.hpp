#pragma once
// The files a design's text writes to by name: the system tasks that open
// a file for writing ($fopen but for reading, Icarus's $fopenw and
// $fopena, $dumpfile, $writememh and $writememb) with a literal name. A
// simulator opens them without a word when it can't, so the text is read
// for them instead.

#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

struct TestbenchWrites {
  struct Write {
    std::string task;  ///< "$fopen"
    std::string path;  ///< as the string literal gives it, escapes undone
    friend bool operator==(const Write&, const Write&) = default;
  };

  /// The writes of `text` (preprocessed Verilog) in order, each path once;
  /// a name made at run time is none to read.
  static std::vector<Write> named(std::string_view text);
  /// The memory images that `text` loads by a literal name ($readmemh,
  /// $readmemb), in order, each once: files the design reads, which no
  /// simulation's output may replace.
  static std::vector<std::string> loaded(std::string_view text);
};

}  // namespace quarnel
