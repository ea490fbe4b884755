#pragma once
// What a folder without a project file holds for a build: each Verilog and
// constraint file's role, classified as the source import classifies files
// (testbenches and simulation models read by simulations only), the modules
// that could be the top, and which design files a chosen top's hierarchy
// reads. The project record for the folder is made from it.

#include "design/DeclarationIndex.hpp"
#include "design/ModuleIndex.hpp"
#include "devices/ConstraintFormat.hpp"
#include "devices/DeviceTarget.hpp"
#include "project/Project.hpp"
#include "support/Failure.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

struct FolderSurvey {
  enum class Role {
    source,            ///< a design file the build reads
    unused,            ///< a design file the top's hierarchy doesn't reach
    header,            ///< Verilog that declares no module: included, not read by itself
    testbench,
    simulationSource,  ///< a model every testbench reads, never built
    constraints,       ///< of any format; `reading` keeps those of its format
    included,          ///< a design file another source `include`s: read through it, never on its own
    formal,            ///< a wrapper for formal verification only (`ifdef FORMAL throughout, or unguarded asserts)
    otherBoard,        ///< constraints of another board than the project's
    vendorOnly,        ///< outside the top's tree, built of another vendor's primitives
    setAside,          ///< left out by the caller's choice; `reason` says why
    otherTop,          ///< a testbench of another top than the chosen one; `testedTop` names it
  };

  struct File {
    std::string path;  ///< relative to the folder, "/" between components
    Role role = Role::source;
    std::optional<std::string> includedBy;  ///< for `included` and headers: the source that includes it
    std::optional<std::string> primitive;   ///< for `vendorOnly`: one primitive the family lacks
    std::optional<std::string> reason;      ///< for `setAside`
    std::optional<std::string> testedTop;   ///< for `otherTop`
    std::vector<std::string> instantiated;  ///< for testbenches: the module types they instantiate
    friend bool operator==(const File&, const File&) = default;
  };

  /// A file that a Verilog file names by a literal: one it `include`s, or
  /// a memory image that $readmemh or $readmemb reads.
  struct NamedFile {
    enum class Kind { include, memory };
    /// A macro test of a conditional the name lies under: `ifdef, `ifndef,
    /// `elsif, or one before an `elsif or `else that must have failed.
    struct Guard {
      std::string macro;
      bool whenDefined = true;
      friend bool operator==(const Guard&, const Guard&) = default;
    };
    Kind kind = Kind::include;
    std::string name;  ///< as written
    std::string by;    ///< the naming file, relative
    std::int64_t line = 1;
    /// The tests that must all hold for the tools to read the name, outermost first.
    std::vector<Guard> guards;
    /// Whether the tools may read it where `defined` tells the macros the
    /// build defines; a test of a macro the tools define themselves may hold.
    bool reached(const std::function<bool(const std::string&)>& defined) const;
    friend bool operator==(const NamedFile&, const NamedFile&) = default;
  };
  /// Where the tools find a named file.
  enum class Found { nowhere, besideOnly, found };

  /// A macro that a Verilog file uses or tests and no file of the folder
  /// defines: the folder's own build may give it on the tools' command lines.
  struct UndefinedMacro {
    /// Lines of the file that the tools read only where the macro is
    /// defined: an `ifdef's or `elsif's branch, an `ifndef's `else, from
    /// the directive that opens it to the one that ends it, holding code.
    struct Block {
      std::int64_t first = 1;
      std::int64_t last = 1;
      /// The other macros no file defines that the branch needs too (an
      /// `ifdef around it), in their order.
      std::vector<std::string> needs;
      friend bool operator==(const Block&, const Block&) = default;
    };
    std::string name;
    std::string by;  ///< the using file, relative
    std::int64_t line = 1;
    /// Expanded where the text is read, or demanded by a guard: without it
    /// the build stops. Otherwise only tested, or expanded only inside an
    /// `ifdef of a macro no file defines, which the build leaves out.
    bool needed = true;
    bool holdsFinish = false;  ///< every $finish of `by` lies where its `ifdef holds
    std::vector<Block> blocks;  ///< in the file's order
    friend bool operator==(const UndefinedMacro&, const UndefinedMacro&) = default;
  };

  std::filesystem::path folder;
  std::vector<File> files;         ///< in scan order; design files all `source`
  std::vector<NamedFile> namedFiles;  ///< every Verilog file's, in scan order
  /// Each macro once for each file that uses or tests it, in scan order
  /// and by name within a file: at the file's first use that needs it, else
  /// at its first use.
  std::vector<UndefinedMacro> undefinedMacros;
  /// The macros each Verilog file `define`s, by its path, for the files that define any.
  std::map<std::string, std::set<std::string>> definedMacros;
  std::vector<std::string> paths;  ///< every file the scan found, relative
  ModuleIndex design;              ///< the design files, by location
  DeclarationIndex modules;        ///< the modules of `design`, by name
  bool isTruncated = false;
  friend bool operator==(const FolderSurvey&, const FolderSurvey&) = default;

  /// Scans the folder and reads its Verilog files; fails only when the
  /// folder cannot be listed. Stopped by `stop`, it ends at the next file
  /// unfinished, for a caller that drops it.
  static std::expected<FolderSurvey, FileError> make(const std::filesystem::path& folder, std::stop_token stop = {});

  /// How the Verilog text of `path` uses or tests each of `names`, the
  /// macros `undefined` tells that nothing defines, as `undefinedMacros`
  /// holds them.
  static std::vector<UndefinedMacro> macroUses(const std::string& path, std::string_view text,
                                               const std::set<std::string>& names,
                                               const std::function<bool(const std::string&)>& undefined);

  /// "top.sv (lines 45-63) and ram.sv (lines 3-9, 20-30)": the blocks of
  /// `uses` (of one macro) whose every need `given` holds, in their order;
  /// empty when there are none.
  static std::string blocksText(const std::vector<UndefinedMacro>& uses,
                                const std::function<bool(const std::string&)>& given);
  /// Macros that the tools define themselves (SYNTHESIS, YOSYS, VERILATOR...).
  static bool isToolMacro(std::string_view name);

  /// Where the tools look for a named file: an include beside its includer
  /// or anywhere in the folder (a folder given to the tool); a memory image
  /// in the folder itself, where the tools run, and beside the file that
  /// reads it, where synthesis also looks but a simulation doesn't.
  Found find(const NamedFile& named) const;

  /// The design modules no other design file instantiates, the one with
  /// the largest tree first.
  std::vector<std::string> topCandidates() const;
  /// The files with the design files that `top`'s hierarchy doesn't reach
  /// marked unused, and only the constraint files of `format`. Every design
  /// file stays a source while `top` is declared nowhere or the hierarchy
  /// can't tell (a macro it can't resolve). The design files of
  /// `setAside` declare nothing for the hierarchy. A testbench that
  /// instantiates nothing of `top`'s tree but another top's is `otherTop`.
  std::vector<File> reading(const std::string& top, ConstraintFormat format,
                            const std::set<std::string>& setAside = {}) const;
  /// What the hierarchy is built from, the design files of `setAside` left out.
  ModuleIndex::HierarchyInputs hierarchyInputs(const std::set<std::string>& setAside,
                                               std::set<std::string> primitiveNames = {}) const;
  /// The paths of one role in `reading(top)`.
  static std::vector<std::string> pathsOf(const std::vector<File>& files, Role role);

  /// Source paths in the order a build reads them: a file that defines a
  /// macro before those that use it, after those whose guard refuses it.
  std::vector<std::string> readingOrder(std::vector<std::string> sources) const;

  /// The record of a new project for the folder, named after it: its lists
  /// name the files of `reading(top, format)`, each list as the default patterns
  /// where those find exactly the same files, else as literal paths, the
  /// sources in `readingOrder`.
  Project project(const DeviceTarget& target, std::string top, ConstraintFormat format,
                  std::optional<std::string> boardId) const;
  /// The same from files whose roles the caller settled.
  Project project(const std::vector<File>& read, const DeviceTarget& target, std::string top, ConstraintFormat format,
                  std::optional<std::string> boardId) const;
};

}  // namespace quarnel
