#pragma once
// A Makefile read as text, never run: the variables its assignments give,
// the branches of its conditionals taken where their tests expand to known
// text (a value that depends on a branch it can't decide stays unknown),
// the files it includes read in place, and its rules with their recipes,
// variables expanded where they are known, with make's functions (the
// text ones, if, foreach, call, wildcard over the folder's files; never
// shell). Variables given as on make's
// command line (BOARD=icestick) hold over the text's own assignments.
//
// Reading ends quickly and in bounded memory whatever the text holds: a
// recursive variable that references itself is refused as make refuses
// it, and expansion stops at a size, an amount of work and a nesting depth
// (Limits), or where a Budget that other reads share runs out, with a
// failure naming the line, never running on.

#include "support/Failure.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarnel {

struct MakefileText {
  struct Rule {
    std::vector<std::string> targets;  ///< expanded; a pattern rule's hold "%"
    std::vector<std::string> recipe;   ///< expanded lines, "$@" the first target
    std::int64_t line = 1;             ///< where the rule begins
    std::vector<std::string> prerequisites;  ///< expanded where the rule is written, as make expands them
    std::vector<std::string> orderOnly;      ///< those after "|": made first, never in "$^"
    std::optional<std::string> stem;         ///< a static pattern rule's, what its target's "%" matched
    std::string file;                   ///< the file it is written in: the Makefile's name or an included one's
    std::vector<std::int64_t> recipeLines;  ///< beside each recipe line, where it is written
    std::vector<std::string> written;       ///< the recipe lines as written
    friend bool operator==(const Rule&, const Rule&) = default;
  };

  struct Variable {
    /// As written; a simple one's (":=") as expanded where it was assigned,
    /// which a reference takes as it is, as make does.
    std::string value;
    bool simple = false;
    std::int64_t line = 1;  ///< where it was last assigned; 0 for one given
    std::string file;       ///< the file of that line: the Makefile's name or an included one's
    friend bool operator==(const Variable&, const Variable&) = default;
  };

  /// How far reading may expand. Each figure is far beyond any real
  /// Makefile's: the longest expansion of one (a SoC's list of sources)
  /// holds a few tens of KB, a whole Makefile's expansion a few hundred
  /// thousand steps, and references nest and variables name variables a
  /// handful deep.
  struct Limits {
    std::size_t bytes = std::size_t(1) << 20;  ///< held at once by one expansion
    std::size_t steps = std::size_t(1) << 24;  ///< of work for the whole text: a character scanned or written
    std::size_t depth = 64;                    ///< references within references, values within values, includes within includes
    std::size_t includes = 64;                 ///< files included, all told: a real build includes a handful
    friend bool operator==(const Limits&, const Limits&) = default;
  };

  /// Work that several reads share, such as a folder's Makefiles and their
  /// values together: each read's steps count here as well as against its
  /// own Limits, with the work a step stands for where it is more than a
  /// character (a reference looked up, a line matched), and a read is
  /// refused once the budget, or one it lies within, is spent.
  struct Budget {
    std::size_t steps = 0;  ///< all told
    std::size_t spent = 0;
    /// A larger budget that this one's work is also part of: one file's share of a folder's.
    Budget* within = nullptr;
    /// Takes `work` from this budget and every one it lies within: the
    /// outermost of them that it spends, none while each holds.
    const Budget* take(std::size_t work);
  };

  struct Failure {
    /// make's own refusal, word for word.
    struct SelfReference {
      std::string variable;
      std::string message() const { return "Recursive variable '" + variable + "' references itself (eventually)"; }
      friend bool operator==(const SelfReference&, const SelfReference&) = default;
    };
    struct TooLarge {
      std::size_t bytes = 0;
      std::string message() const;
      friend bool operator==(const TooLarge&, const TooLarge&) = default;
    };
    struct TooMuchWork {
      std::size_t steps = 0;
      std::string message() const;
      friend bool operator==(const TooMuchWork&, const TooMuchWork&) = default;
    };
    struct TooDeep {
      std::size_t depth = 0;
      std::string message() const;
      friend bool operator==(const TooDeep&, const TooDeep&) = default;
    };

    struct TooManyIncludes {
      std::size_t files = 0;
      std::string message() const;
      friend bool operator==(const TooManyIncludes&, const TooManyIncludes&) = default;
    };
    /// The outermost Budget ran out here: the reads that share it end.
    struct BudgetSpent {
      std::size_t steps = 0;
      std::string message() const;
      friend bool operator==(const BudgetSpent&, const BudgetSpent&) = default;
    };

    using Case = std::variant<SelfReference, TooLarge, TooMuchWork, TooDeep, TooManyIncludes, BudgetSpent, Cancelled>;
    Case value;
    std::string file;  ///< the name the reader was given, or the included file's whose line it is
    std::int64_t line = 1;
    std::size_t steps = 0;  ///< the work spent before the refusal, which also bounds the bytes it wrote
    /// Why the line can't be read, a clause: make's own words for a self-reference.
    std::string reason() const { return messageOf(value); }
    /// "Makefile can't be read at line 2: …"; a cancellation's own sentence.
    std::string message() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  /// The files a $(wildcard …) pattern matches, named as make's working
  /// folder names them, in make's order; none when the reader can't tell.
  using Wildcard = std::function<std::optional<std::vector<std::string>>(const std::string& pattern)>;

  /// Where the reading couldn't tell what make does: a conditional whose
  /// test holds what the text doesn't give (a shell's output, the
  /// environment), or a variable that a shell gives.
  struct Undecided {
    std::string text;  ///< the line as written: "ifeq ($(shell uname),Linux)", "DATE != date"
    std::string file;
    std::int64_t line = 1;
    friend bool operator==(const Undecided&, const Undecided&) = default;
  };

  /// A rule as `make` runs it for one target of the goal's.
  struct Step {
    const Rule* rule = nullptr;
    std::string target;
    std::string stem;  ///< what a pattern rule's "%" matched; empty for another rule
    /// The recipe's lines for this target: a pattern rule's "%" given the stem.
    std::vector<std::string> recipe() const;
  };

  /// How the text is read beyond its own lines.
  struct Options {
    /// Variables as make's command line gives them: only an `override` assignment changes one.
    std::map<std::string, std::string> given;
    /// The text of a file an `include` names (as expanded, relative to
    /// where make runs); none when there is no such file. Without it
    /// includes are passed over.
    std::function<std::optional<std::string>(const std::string&)> include;
    /// Shared with other reads; none for a text read by itself. A budget
    /// within another that runs out refuses as too much work, the
    /// outermost as spent.
    Budget* budget = nullptr;
    /// Without it, $(wildcard …) gives what the reader can't know.
    Wildcard wildcard;
  };

  std::map<std::string, Variable> variables;
  std::vector<Rule> rules;
  /// The files its includes read, in the order read, as they were named.
  std::vector<std::string> included;
  /// What `make` with no goal builds: `.DEFAULT_GOAL`, else the first
  /// target of the first rule that is neither special nor a pattern.
  std::optional<std::string> defaultGoal;
  std::string file;  ///< the name its failures give
  std::size_t steps = 0;  ///< the work its expansion took, within Limits::steps
  /// The conditionals read whose tests it couldn't decide, in their order: both branches were read.
  std::vector<Undecided> undecided;
  /// The variables whose values it can't know, each with where that
  /// comes from: the undecided conditional whose branch assigns it, or a
  /// shell's assignment.
  std::map<std::string, Undecided> unknown;
  friend bool operator==(const MakefileText&, const MakefileText&) = default;

  /// Reads the text within the limits, checking `stop` as it works;
  /// `file` names it in a failure.
  static std::expected<MakefileText, Failure> parse(std::string_view text, std::string_view file,
                                                    std::stop_token stop, const Limits& limits,
                                                    const Options& options);
  static std::expected<MakefileText, Failure> parse(std::string_view text, std::string_view file,
                                                    std::stop_token stop, const Limits& limits);
  static std::expected<MakefileText, Failure> parse(std::string_view text, std::string_view file = "Makefile",
                                                    std::stop_token stop = {});

  /// A variable's value expanded, with a budget of its own; none when the
  /// Makefile gives it no plain value. A failure at the variable's line.
  std::expected<std::optional<std::string>, Failure> value(const std::string& name, std::stop_token stop,
                                                           const Limits& limits, Budget* budget = nullptr,
                                                           const Wildcard& wildcard = {}) const;
  std::expected<std::optional<std::string>, Failure> value(const std::string& name, std::stop_token stop = {}) const;

  /// The rules `make` runs for the default goal, the goal's first, then
  /// those of its prerequisites in order, each once; a pattern rule
  /// stands for a goal it matches. At most `most` of them.
  std::vector<const Rule*> goalRules(std::size_t most = 4096) const;
  /// The rules `make` runs for `goal`, the goal's first, then those of its
  /// prerequisites in order, each target once, every rule that names a
  /// target with the prerequisites it adds. At most `most` of them.
  std::vector<Step> goalSteps(const std::string& goal, std::size_t most = 4096) const;
  /// The same in the order make runs them: each target's prerequisites,
  /// in their order, before the target itself.
  std::vector<Step> stepsInRunOrder(const std::string& goal, std::size_t most = 4096) const;
};

}  // namespace quarnel
