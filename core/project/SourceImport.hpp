#pragma once
// Bringing files from outside into a project: what was chosen, what each
// file is, where it lands (constraints in constraints/, testbenches in sim/,
// the rest in src/), what would go wrong, and how the project record
// changes. Only `collect` reads the disk; the plan is a pure function of
// its inputs, made again whenever the user changes a choice.

#include "devices/ConstraintFormat.hpp"
#include "project/Project.hpp"
#include "support/Failure.hpp"
#include "support/TextFile.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quarnel {

struct SourceImport {
  /// One chosen file.
  struct SourceFile {
    std::string source;  ///< absolute path where it lies now; the entry's identity
    /// The file's name when chosen by itself; the chosen folder's name,
    /// "/" and the path inside it for a file found in a folder.
    std::string path;
    std::optional<std::string> text;  ///< read for the readable extensions only
    /// What the listing found the entry to be when it is no regular file
    /// ("a named pipe (FIFO)", "a device", ...); such a file is never copied.
    std::optional<std::string> special;
    std::int64_t bytes = 0;  ///< the size when listed
    friend bool operator==(const SourceFile&, const SourceFile&) = default;
  };

  enum class Kind { design, header, testbench, constraints, memoryImage, documentation, vhdl, other };
  /// "design file", "header", … as the Add Files sheet and the agent name a kind.
  static std::string_view kindLabel(Kind kind);

  struct Problem {
    /// A project file lies at the destination already.
    struct Exists {
      bool identical = false;  ///< both texts known and equal
      friend bool operator==(const Exists&, const Exists&) = default;
    };
    /// A module the file declares is declared by another project file.
    struct ModuleExists {
      std::string module;
      std::string file;  ///< relative to the project folder
      friend bool operator==(const ModuleExists&, const ModuleExists&) = default;
    };
    /// An earlier design file of the same import declares the module.
    struct DuplicateModule {
      std::string module;
      std::string other;  ///< its import path
      friend bool operator==(const DuplicateModule&, const DuplicateModule&) = default;
    };
    struct ForeignConstraints {
      std::string format;  ///< the file's lower-case extension
      friend bool operator==(const ForeignConstraints&, const ForeignConstraints&) = default;
    };
    struct VhdlUnsupported {
      friend bool operator==(const VhdlUnsupported&, const VhdlUnsupported&) = default;
    };
    struct NoModule {
      friend bool operator==(const NoModule&, const NoModule&) = default;
    };
    /// No regular file: copying would hang on a FIFO or never end on a device.
    struct NotRegular {
      std::string kind;  ///< "a named pipe (FIFO)", ...
      friend bool operator==(const NotRegular&, const NotRegular&) = default;
    };
    /// Over sourceSizeLimit: no source is that large.
    struct TooLarge {
      std::int64_t bytes = 0;
      friend bool operator==(const TooLarge&, const TooLarge&) = default;
    };
    std::variant<Exists, ModuleExists, DuplicateModule, ForeignConstraints, VhdlUnsupported, NoModule, NotRegular,
                 TooLarge>
        value;

    /// The sheet's sentence; `destination` is the entry's.
    std::string sentence(std::string_view destination) const;
    /// The short phrase an agent's answer gives.
    std::string agentPhrase() const;
    friend bool operator==(const Problem&, const Problem&) = default;
  };

  /// One file of a plan, identified by `file.source`.
  struct Entry {
    SourceFile file;
    Kind kind = Kind::other;
    std::string destination;  ///< inside the project
    bool copiedByDefault = false;
    bool copied = false;  ///< the user's choice, else the proposal
    bool refused = false;  ///< no regular file or too large: never copied, whatever the choice
    std::vector<std::string> modules;
    std::vector<Problem> problems;  ///< in the order found
    friend bool operator==(const Entry&, const Entry&) = default;
  };

  /// What happens to an imported top folder that the project has already.
  enum class FolderResolution { merge, replace, skip };
  /// "Merge (replace files with the same name)", … as the sheet offers them.
  static std::string_view resolutionLabel(FolderResolution resolution);

  struct Plan {
    std::vector<Entry> entries;  ///< in the order of the chosen files
    std::map<std::string, FolderResolution> folderClashes;
    std::vector<std::string> trash;               ///< project files, sorted
    std::vector<std::string> includeDirectories;  ///< folders of copied headers, sorted
    Project project;                              ///< the record after the import
    bool projectChanged = false;
    std::vector<Entry> copiedEntries() const;
    /// How many of the files are copied, as the sheet says it: "The file is
    /// copied.", "All 3 files are copied.", "1 of 5 files is copied.", …
    std::string copiedSentence() const;
    /// "2 files of replaced folders go to the Trash." (none when there are none).
    std::optional<std::string> trashSentence() const;
    friend bool operator==(const Plan&, const Plan&) = default;
  };

  /// Why a choice can't be listed.
  struct ReadFailure {
    struct TooManyFiles {
      std::int64_t limit = 0;
      std::string message() const;
      friend bool operator==(const TooManyFiles&, const TooManyFiles&) = default;
    };
    struct Unreadable {
      std::string name;  ///< the chosen item's name
      std::string message() const;
      friend bool operator==(const Unreadable&, const Unreadable&) = default;
    };
    std::variant<TooManyFiles, Unreadable, Cancelled> value;
    std::string message() const;
    friend bool operator==(const ReadFailure&, const ReadFailure&) = default;
  };

  static constexpr std::int64_t fileLimit = 2000;
  static constexpr std::int64_t textLimit = 4 * 1024 * 1024;
  /// The largest file copied: the largest source the editor and the tools' readers take.
  static constexpr std::int64_t sourceSizeLimit = TextFile::maximumSize;
  static constexpr std::string_view noFilesText = "The chosen folders contain no files.";

  /// Lists the chosen files and folders (hidden items left out), reading
  /// the text of the readable extensions, sorted by import path in the
  /// file browser's order. A failure lists nothing.
  static std::expected<std::vector<SourceFile>, ReadFailure> collect(const std::vector<std::filesystem::path>& chosen,
                                                                     std::stop_token stop = {});
  /// Testbenches and simulation models (modules whose text calls what only
  /// a simulator does) are `testbench`.
  static Kind classify(std::string_view path, const std::optional<std::string>& text);
  /// Whether Verilog text, outside comments and strings, calls a system
  /// task that synthesis can't carry out: plusargs, file input and output,
  /// waveform dumps. ($readmemh is not one: synthesis reads a file named
  /// by a literal or a parameter.)
  static bool isSimulationOnly(std::string_view text);
  static std::string destination(std::string_view path, Kind kind);
  /// The first piece of an import path of at least two pieces.
  static std::optional<std::string> topFolder(std::string_view path);
  /// The import path without a test folder in second place ("uart/tb/x_tb.v"
  /// is "uart/x_tb.v").
  static std::string testPath(std::string_view path);
  /// "sim", "tb", "tests" and the other names of testbench folders.
  static bool isTestFolder(std::string_view name);

  struct Choices {
    std::map<std::string, bool> copy;                          ///< by `source`
    std::map<std::string, FolderResolution> folders;           ///< by top folder
    friend bool operator==(const Choices&, const Choices&) = default;
  };
  /// The plan of an import. `existing` holds every file of the project by
  /// relative path, with the text of those at a destination when they could
  /// be read; `modules` maps each module of the design to its file.
  static Plan plan(const std::vector<SourceFile>& files, const Project& project, std::optional<ConstraintFormat> format,
                   const std::map<std::string, std::optional<std::string>>& existing,
                   const std::map<std::string, std::string>& modules, const Choices& choices);
};

constexpr auto jsonNames(SourceImport::Kind) {
  using K = SourceImport::Kind;
  using P = std::pair<K, std::string_view>;
  return std::array{P{K::design, "design"},         P{K::header, "header"},
                    P{K::testbench, "testbench"},   P{K::constraints, "constraints"},
                    P{K::memoryImage, "memoryImage"}, P{K::documentation, "documentation"},
                    P{K::vhdl, "vhdl"},             P{K::other, "other"}};
}

constexpr auto jsonNames(SourceImport::FolderResolution) {
  using R = SourceImport::FolderResolution;
  using P = std::pair<R, std::string_view>;
  return std::array{P{R::merge, "merge"}, P{R::replace, "replace"}, P{R::skip, "skip"}};
}

}  // namespace quarnel
