#pragma once
// The files a folder's own build names: its Makefiles and yosys scripts,
// read as text, never run, once, by `read`. A Makefile's branches on a
// board's name (ifeq ($(BOARD),icebreaker)) count for that board alone,
// its simulation lines (iverilog, verilator) not at all, and a name built
// of variables ($(BOARD)-defines.sv) stands for the folder's files it can
// match, those named for the chosen board first. What the build gives its
// tools beyond files (macros, the part, the pin file) and the files its
// rules make are read from the same text. A build file that can't be read
// within the reader's limits gives nothing and is told among the refusals;
// all of them together, with every value taken from them, are read within
// one budget of work, and once it is spent nothing more is read.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

struct FolderSurvey;

class FolderBuild {
 public:
  struct Mention {
    std::string path;     ///< the folder's file, relative
    std::string by;       ///< the build file that names it, relative
    bool forBoard = false;  ///< in the chosen board's branch or in a build file named for it
    friend bool operator==(const Mention&, const Mention&) = default;
  };

  /// A macro a build file gives a simulator on its command line (-D icarus,
  /// +define+icarus), or that a build's yosys commands give (yosysDefines).
  struct Define {
    std::string name;
    std::string by;
    bool forSimulation = false;  ///< on a simulator's line, else on yosys's
    std::optional<std::string> value;  ///< yosys's -DNAME=VALUE, as written
    friend bool operator==(const Define&, const Define&) = default;
  };
  /// A line of a build file.
  struct Place {
    std::string by;
    std::int64_t line = 1;
    friend bool operator==(const Place&, const Place&) = default;
  };
  /// Where reading a Makefile couldn't tell what make does: a conditional
  /// whose test holds what the text doesn't give, or a shell's assignment.
  struct Undecided {
    std::string text;  ///< the line as written
    Place place;
    std::vector<std::string> variables;  ///< those it leaves unknown
    friend bool operator==(const Undecided&, const Undecided&) = default;
  };

  /// A command of a recipe line `make` runs, as the shell splits it once
  /// make has expanded it: quotes gone, one word for yosys's -p script.
  struct Command {
    std::vector<std::string> words;
    std::string by;         ///< the build file the recipe is written in
    std::int64_t line = 1;  ///< where, in `by`
    /// Where it runs, relative to the folder: the Makefile's own folder, or where a `cd` before it on its line went.
    std::string folder;
    friend bool operator==(const Command&, const Command&) = default;
  };

  /// What one build of a Makefile gives, as make evaluates it for a goal
  /// (the default goal's, else a target whose recipe places or
  /// synthesizes): the part it builds for and the pin file it places with
  /// from its tools' arguments (nextpnr's, arachne-pnr's and icetime's -d
  /// and -P), else the variables such Makefiles pass them (DEVICE,
  /// PACKAGE, PIN_DEF); the top and the files its synthesis reads.
  struct Part {
    std::string by;
    /// Words that may name the device: "up5k", "--up5k", "GW1NR-LV9QN88PC6/I5".
    std::vector<std::string> device;
    std::optional<std::string> package;
    std::optional<std::string> speed;
    /// Relative to the folder (it may begin with "../"), or absolute.
    std::optional<std::string> pins;
    /// The clock frequency nextpnr is given (--freq), and where.
    struct Frequency {
      double mhz = 0;
      std::string by;  ///< the build file of the nextpnr line
      std::int64_t line = 1;
      /// The variable the figure comes from (--freq $(FREQ)), where it is assigned.
      std::optional<std::string> variable;
      std::string variableBy;
      std::int64_t variableLine = 0;
      friend bool operator==(const Frequency&, const Frequency&) = default;
    };
    std::optional<Frequency> frequency;
    /// The top module its synthesis line names (-top soc).
    std::optional<std::string> top;
    /// The goal make builds it for; empty for a part of the variables alone.
    std::string goal;
    bool isDefault = false;  ///< the default goal's, what `make` alone builds
    /// Where the rule that places (else synthesizes) begins, in `by` or the file it includes.
    std::optional<Place> rule;
    /// Whether a synthesis line was read: `sources` are then what it reads.
    bool synthesized = false;
    /// Where the recipe line that synthesizes is written.
    std::optional<Place> synthesis;
    /// The files its synthesis reads, in yosys's order, relative to the
    /// folder ("../picorv32.v" for one outside it).
    std::vector<std::string> sources;
    /// Words of the synthesis line that may name files but hold what the
    /// reading can't know ("$(shell find . -name '*.v')"): the sources may be more.
    std::vector<std::string> unknownSources;
    /// Every command the goal's recipes run, in the order make runs them.
    std::vector<Command> commands;
    friend bool operator==(const Part&, const Part&) = default;
  };
  /// A file that a Makefile's rule makes.
  struct Made {
    std::string path;     ///< relative to the folder
    std::string by;
    /// The recipe's line that names the file, else its first, variables expanded.
    std::string command;
    std::int64_t line = 1;  ///< where the rule begins, in `by`
    friend bool operator==(const Made&, const Made&) = default;
  };
  /// A pattern rule of a Makefile's ("$(BUILDDIR)/%.v: gen/%.py"), which
  /// makes a file for each stem whose prerequisites are there.
  struct Pattern {
    std::string target;                      ///< relative to the folder, "%" for the stem
    std::vector<std::string> prerequisites;  ///< the same
    std::string by;
    std::vector<std::string> recipe;  ///< variables expanded, the target and prerequisites with "%"
    /// The target and prerequisites with "%" as the rule names them, relative to its Makefile, as its recipe has them.
    std::vector<std::string> stemmed;
    std::int64_t line = 1;
    friend bool operator==(const Pattern&, const Pattern&) = default;
  };
  /// A build file the reader refused: nothing is taken from it.
  struct Refusal {
    std::string by;
    std::int64_t line = 1;
    std::string reason;  ///< a clause; make's own words for a variable that references itself
    friend bool operator==(const Refusal&, const Refusal&) = default;
  };

  /// Where reading the folder's build files ran past the budget they share:
  /// nothing is taken from the file it ran out in, nor from the rest.
  struct Spent {
    std::string by;
    std::int64_t line = 1;
    std::size_t steps = 0;  ///< the budget
    std::vector<std::string> unread;  ///< the other build files read only in part or not at all, in the folder's order
    std::vector<std::string> boards;  ///< the board variable's values whose runs weren't read
    friend bool operator==(const Spent&, const Spent&) = default;
  };
  /// The work a folder's build files may take to read, all told: a
  /// character scanned or written, more for a reference looked up, a line
  /// matched or a name compared with the folder's paths. A real folder's
  /// take a few hundred thousand; past this, a folder of hostile ones has
  /// taken a few seconds of processor time.
  static constexpr std::size_t budget = std::size_t(1) << 26;

  /// What the folder's build gives for one value of the Makefiles' board
  /// variable, or as `make` alone runs it.
  struct Run {
    using Place = FolderBuild::Place;
    std::string variable;  ///< BOARD; empty for a Makefile that has none
    std::string board;     ///< its value; empty when the Makefile gives none
    /// The conditional that tests the variable against this value ("ifeq ($(TARGET),icesugar)"), where one does.
    std::optional<Place> branch;
    /// Where make's own run has its value assigned; none for another board's, which make's command line gives.
    std::optional<Place> assigned;
    std::vector<Define> defines;  ///< its simulators'; yosys's are its builds' (yosysDefines)
    std::vector<Part> parts;
    std::vector<Made> made;
    std::vector<Pattern> patterns;
    std::vector<std::string> simulated;
    /// The build files this run doesn't read: another board's includes, another arch's yosys script.
    std::vector<std::string> unused;
    /// The commands the root Makefiles' default goals run, in the order make runs them.
    std::vector<Command> commands;
    /// Where the root Makefiles' reading couldn't tell what make does.
    std::vector<Undecided> undecided;
    friend bool operator==(const Run&, const Run&) = default;
  };

  /// The text of one of the survey's files, by its path relative to the
  /// folder; none when it can't be read.
  using Texts = std::function<std::optional<std::string>(const std::string& path)>;

  /// Reads the survey's build files, checking `stop` as it works; none
  /// when stopped.
  static std::optional<FolderBuild> read(const FolderSurvey& survey, std::stop_token stop = {},
                                         std::size_t steps = budget);
  /// The same with each file's text from `texts` in place of the folder's
  /// own on disk: a folder held in memory.
  static std::optional<FolderBuild> read(const FolderSurvey& survey, const Texts& texts, std::stop_token stop = {},
                                         std::size_t steps = budget);

  /// The run for the board whose names are `chosen` (file stems such as
  /// "icestick"), when the Makefiles' board variable can name it: a value
  /// written as one of them first, else one that is one case aside or
  /// holds one as a word, make's own first; else as `make` alone runs.
  const Run& runFor(const std::vector<std::string>& chosen) const;
  /// As `make` alone runs, and then each board's, the default's value first.
  const std::vector<Run>& runs() const { return runs_; }

  /// The folder's files that its build names for the board or top whose
  /// names are `chosen` (file stems such as "icebreaker"), with the names
  /// of the folder's other boards `others`, from the build files that
  /// board's run reads; one mention per file and build file, in the build
  /// files' order.
  std::vector<Mention> mentions(const std::vector<std::string>& chosen, const std::vector<std::string>& others) const;
  /// The first build file whose text holds `word` between characters that
  /// can't be part of a file or macro name ("-D__fw" in "-D__fw=a.hex").
  std::optional<std::string> namedBy(std::string_view word) const;
  /// The same among the build files `run` reads.
  std::optional<std::string> namedBy(std::string_view word, const Run& run) const;
  /// As `make` alone runs: every macro the build files give a simulator, in their order.
  const std::vector<Define>& defines() const { return runs_.front().defines; }
  /// The macros yosys gets from a build's `commands` (Part::commands,
  /// Run::commands): each yosys command's -D and those of the -p commands
  /// and the script it runs, as yosys takes them, each once. `by` is the
  /// script where it gives a macro as yosys ends up with it, else the
  /// command's build file.
  std::vector<Define> yosysDefines(const std::vector<Command>& commands) const;
  /// Each Makefile's part and pin file, where it names any.
  const std::vector<Part>& parts() const { return runs_.front().parts; }
  /// The files the Makefiles' rules make, pattern rules aside.
  const std::vector<Made>& madeFiles() const { return runs_.front().made; }
  /// The Verilog files `run`'s rules make for the module `name`: a target
  /// named after it, and each pattern rule's target for it whose
  /// prerequisites with the stem are the folder's files.
  std::vector<Made> madeFor(const Run& run, std::string_view name) const;
  /// The folder's files that a simulator's line of a Makefile names.
  const std::vector<std::string>& simulated() const { return runs_.front().simulated; }
  /// The build files refused, in the folder's order.
  const std::vector<Refusal>& refusals() const { return refusals_; }
  /// Where the budget ran out, when it did.
  const std::optional<Spent>& spent() const { return spent_; }
  /// The work the read took: within its budget, but for the step that spent it.
  std::size_t work() const { return work_; }

  /// A Makefile (any case, GNUmakefile, *.mk) or a yosys script (*.ys).
  static bool isBuildFile(const std::string& path);
  /// Whether a path a build file names, relative to its folder, leads out
  /// of the folder: "..", "../x", or an absolute path.
  static bool isOutside(const std::string& path);
  /// Whether `name` holds `word` between non-alphanumeric characters, case aside.
  static bool namesWord(std::string_view name, std::string_view word);

 private:
  /// A line of a build file as `mentions` walks it: a conditional, its
  /// else or its end, or the words that may name files.
  struct Line {
    enum class Kind { words, conditional, otherwise, end };
    Kind kind = Kind::words;
    std::string test;      ///< a conditional's text, which may name a board
    bool negated = false;  ///< ifneq
    std::vector<std::string> words;
  };
  struct File {
    std::string path;
    std::string text;
    std::vector<Line> lines;
  };
  /// The folder's files a word names, as indices into `paths_`.
  struct Named {
    std::vector<std::uint32_t> paths;
    bool pattern = false;  ///< the word holds variables: the board's own files are preferred
  };
  class Reader;

  /// The files of `named` for the chosen board.
  std::vector<std::string> forBoard(const Named& named, const std::vector<std::string>& chosen,
                                    const std::vector<std::string>& others) const;

  std::vector<std::string> paths_;
  std::vector<File> files_;
  std::map<std::string, Named> named_;
  std::vector<Run> runs_ = std::vector<Run>(1);
  std::vector<Refusal> refusals_;
  std::optional<Spent> spent_;
  std::size_t work_ = 0;
};

}  // namespace quarnel
