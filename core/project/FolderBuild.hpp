#pragma once
// The files a folder's own build names: its Makefiles and yosys scripts,
// read as text, never run. A Makefile's branches on a board's name
// (ifeq ($(BOARD),icebreaker)) count for that board alone, its
// simulation lines (iverilog, verilator) not at all, and a name built of
// variables ($(BOARD)-defines.sv) stands for the folder's files it can
// match, those named for the chosen board first. What the build gives its
// tools beyond files (macros, the part, the pin file) and the files its
// rules make are read from the same text.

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

  /// A macro a build file gives a synthesis or simulation tool on its
  /// command line (-DICE40, -D icarus, +define+icarus).
  struct Define {
    std::string name;
    std::string by;
    bool forSimulation = false;  ///< on a simulator's line, else on yosys's
    friend bool operator==(const Define&, const Define&) = default;
  };
  /// The part a Makefile builds for and the pin file it places with:
  /// nextpnr's own arguments, else the variables such Makefiles pass it
  /// (DEVICE, PACKAGE, PIN_DEF).
  struct Part {
    std::string by;
    /// Words that may name the device: "up5k", "--up5k", "GW1NR-LV9QN88PC6/I5".
    std::vector<std::string> device;
    std::optional<std::string> package;
    std::optional<std::string> speed;
    /// Relative to the folder (it may begin with "../"), or absolute.
    std::optional<std::string> pins;
    friend bool operator==(const Part&, const Part&) = default;
  };
  /// A file that a Makefile's rule makes.
  struct Made {
    std::string path;     ///< relative to the folder
    std::string by;
    std::string command;  ///< the recipe's first line, variables expanded
    friend bool operator==(const Made&, const Made&) = default;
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
  /// Every macro the build files give, in their order.
  static std::vector<Define> defines(const FolderSurvey& survey);
  /// Each Makefile's part and pin file, where it names any.
  static std::vector<Part> parts(const FolderSurvey& survey);
  /// The files the Makefiles' rules make, pattern rules aside.
  static std::vector<Made> madeFiles(const FolderSurvey& survey);
  /// The folder's files that a simulator's line of a Makefile names.
  static std::vector<std::string> simulated(const FolderSurvey& survey);
  /// A Makefile (any case, GNUmakefile, *.mk) or a yosys script (*.ys).
  static bool isBuildFile(const std::string& path);
  /// Whether `name` holds `word` between non-alphanumeric characters, case aside.
  static bool namesWord(std::string_view name, std::string_view word);
};

}  // namespace quarnel
