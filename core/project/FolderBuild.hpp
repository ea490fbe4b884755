#pragma once
// The files a folder's own build names: its Makefiles and yosys scripts,
// read as text, never run. A Makefile's branches on a board's name
// (ifeq ($(BOARD),icebreaker)) count for that board alone, its
// simulation lines (iverilog, verilator) not at all, and a name built of
// variables ($(BOARD)-defines.sv) stands for the folder's files it can
// match, those named for the chosen board first.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

struct FolderSurvey;

struct FolderBuild {
  struct Mention {
    std::string path;     ///< the folder's file, relative
    std::string by;       ///< the build file that names it, relative
    bool forBoard = false;  ///< in the chosen board's branch or in a build file named for it
    friend bool operator==(const Mention&, const Mention&) = default;
  };

  /// The folder's files that its build names for the board or top whose
  /// names are `chosen` (file stems such as "icebreaker"), with the names
  /// of the folder's other boards `others`; one mention per file and build
  /// file, in the build files' order.
  static std::vector<Mention> mentions(const FolderSurvey& survey, const std::vector<std::string>& chosen,
                                       const std::vector<std::string>& others);
  /// The first build file whose text holds `word` between characters that
  /// can't be part of a file or macro name ("-D__fw" in "-D__fw=a.hex").
  static std::optional<std::string> namedBy(const FolderSurvey& survey, std::string_view word);
  /// A Makefile (any case, GNUmakefile, *.mk) or a yosys script (*.ys).
  static bool isBuildFile(const std::string& path);
  /// Whether `name` holds `word` between non-alphanumeric characters, case aside.
  static bool namesWord(std::string_view name, std::string_view word);
};

}  // namespace quarnel
