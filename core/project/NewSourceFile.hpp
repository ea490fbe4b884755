#pragma once
// A new item of a project: a Verilog or SystemVerilog module, a testbench
// for a module of the design, a constraints file of the project's format,
// an empty file or a folder. `make` works out its path, its starter text
// and the project record that takes it into the build or the simulation;
// it reads and writes nothing.

#include "design/VerilogStructure.hpp"
#include "devices/ConstraintFormat.hpp"
#include "project/Project.hpp"

#include <array>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quarnel {

struct NewSourceFile {
  enum class Kind { verilogModule, systemVerilogModule, testbench, constraints, empty, folder };

  struct Request {
    Kind kind = Kind::verilogModule;
    std::string name;    ///< as typed; blanks around it are dropped
    std::string folder;  ///< project-relative; "" for the project folder
    std::optional<std::string> module;  ///< a testbench's module under test
    std::vector<VerilogStructure::Port> ports;  ///< of that module, in order
    friend bool operator==(const Request&, const Request&) = default;
  };

  struct Result {
    std::string path;                 ///< project-relative
    std::optional<std::string> text;  ///< absent for a folder
    Project project;                  ///< with the new file registered
    bool projectChanged = false;
    friend bool operator==(const Result&, const Result&) = default;
  };

  struct Problem {
    struct InvalidIdentifier {
      std::string name;
      std::string message() const;
      friend bool operator==(const InvalidIdentifier&, const InvalidIdentifier&) = default;
    };
    struct InvalidFileName {
      std::string name;
      std::string message() const;
      friend bool operator==(const InvalidFileName&, const InvalidFileName&) = default;
    };
    struct ModuleExists {
      std::string module;
      std::string file;
      std::string message() const;
      friend bool operator==(const ModuleExists&, const ModuleExists&) = default;
    };
    struct Exists {
      std::string path;
      std::string message() const { return path + " exists already."; }
      friend bool operator==(const Exists&, const Exists&) = default;
    };
    struct EmptyName {
      std::string message() const { return "Enter a name."; }
      friend bool operator==(const EmptyName&, const EmptyName&) = default;
    };
    struct NoModuleChosen {
      std::string message() const { return "Choose the module the testbench is for."; }
      friend bool operator==(const NoModuleChosen&, const NoModuleChosen&) = default;
    };
    std::variant<InvalidIdentifier, InvalidFileName, ModuleExists, Exists, EmptyName, NoModuleChosen> value;
    std::string message() const;
    friend bool operator==(const Problem&, const Problem&) = default;
  };

  /// The item a request makes in `project`, or its first problem.
  /// `existingPaths` are every file and folder of the project folder;
  /// `moduleFiles` maps each module of the design to its file.
  static std::expected<Result, Problem> make(const Request& request, const Project& project, ConstraintFormat format,
                                             const std::set<std::string>& existingPaths,
                                             const std::map<std::string, std::string>& moduleFiles);

  /// A name a new module of `kind` may have: an identifier of the file's
  /// language that is none of that language's reserved words.
  static bool isModuleName(std::string_view name, Kind kind);
  /// A name a file or folder may have here: not empty, no leading ".",
  /// no "/" or ":".
  static bool isFileName(std::string_view name);

  struct ResetPolarity {
    bool isReset = false;
    bool isActiveLow = false;
    friend bool operator==(const ResetPolarity&, const ResetPolarity&) = default;
  };
  static ResetPolarity resetPolarity(std::string_view port);

  /// The starter text of a new module, with a clock and a reset input.
  static std::string moduleText(std::string_view name, bool systemVerilog);
  /// The commented stub of a constraints file of a format.
  static std::string constraintStub(ConstraintFormat format);
  /// The starter testbench `name` for `module`: every input held at a
  /// defined value, resets released after four clock edges, clocks
  /// toggled, a dump, PASS after 1000 time units and a watchdog.
  static std::string testbenchText(std::string_view name, std::string_view module,
                                   const std::vector<VerilogStructure::Port>& ports);
};

constexpr auto jsonNames(NewSourceFile::Kind) {
  using K = NewSourceFile::Kind;
  using P = std::pair<K, std::string_view>;
  return std::array{P{K::verilogModule, "verilogModule"}, P{K::systemVerilogModule, "systemVerilogModule"},
                    P{K::testbench, "testbench"},         P{K::constraints, "constraints"},
                    P{K::empty, "empty"},                 P{K::folder, "folder"}};
}

}  // namespace quarnel
