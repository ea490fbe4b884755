#pragma once
// The files a design's text writes to by name: the system tasks that open
// a file for writing ($fopen but for reading, Icarus's $fopenw and
// $fopena, $dumpfile, $writememh and $writememb) with a literal name. A
// simulator opens them without a word when it can't, so the text is read
// for them instead. And the memory images the design loads, by a literal
// name in its text and by any name its elaboration fixed, as the program
// iverilog compiled holds them.

#include "support/Failure.hpp"

#include <expected>
#include <filesystem>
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

  /// A memory image a compiled program loads: the name its elaboration
  /// fixed, and the source file whose text loads it as the compiler was
  /// given it (empty where the program doesn't say), beside which a build
  /// looks for the image too.
  struct Image {
    std::string name;
    std::string source;
    friend bool operator==(const Image&, const Image&) = default;
  };
  /// The memory images that `program`, iverilog's output for vvp, loads
  /// ($readmemh, $readmemb) by a name fixed before it runs, whatever
  /// constant expression gave it (a literal, a concatenation, a parameter
  /// of each instance, a macro, a constant function), in order, each once.
  /// A name made only as it runs (a variable's, $sformatf's) is none.
  static std::expected<std::vector<Image>, FileError> loadedByProgram(const std::filesystem::path& program);
};

}  // namespace quarnel
