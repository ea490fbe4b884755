#pragma once
// One IP core of a library pack, loaded from its folder cores/<id>/ and
// checked: manifest, files, sources, testbenches and the agreement of the
// manifest with the top module the sources declare.

#include "design/VerilogStructure.hpp"
#include "library/CoreManifest.hpp"
#include "packs/PackLoader.hpp"

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarnel {

struct LibraryCore {
  CoreManifest manifest;
  std::string packID;
  std::string packVersion;
  std::map<std::string, std::string> files;  ///< path in the core folder to text, core.json left out
  std::vector<std::string> modules;           ///< every RTL module name once, ascending

  struct PortIssue {
    struct Direction {
      CoreManifest::Port::Direction declared;
      std::optional<CoreManifest::Port::Direction> rtl;
      friend bool operator==(const Direction&, const Direction&) = default;
    };
    struct Width {
      std::int64_t declared = 1;
      std::int64_t rtl = 1;
      friend bool operator==(const Width&, const Width&) = default;
    };
    struct NotInRTL { friend bool operator==(const NotInRTL&, const NotInRTL&) = default; };
    struct Undeclared { friend bool operator==(const Undeclared&, const Undeclared&) = default; };
    std::variant<Direction, Width, NotInRTL, Undeclared> issue;
    friend bool operator==(const PortIssue&, const PortIssue&) = default;
  };

  struct ParameterIssue {
    struct DefaultValue {
      std::int64_t declared = 0;
      std::int64_t rtl = 0;
      friend bool operator==(const DefaultValue&, const DefaultValue&) = default;
    };
    struct NotInRTL { friend bool operator==(const NotInRTL&, const NotInRTL&) = default; };
    std::variant<DefaultValue, NotInRTL> issue;
    friend bool operator==(const ParameterIssue&, const ParameterIssue&) = default;
  };

  struct Failure {
    struct Invalid { std::string path, reason; friend bool operator==(const Invalid&, const Invalid&) = default; };
    struct UnsupportedSchema { std::string path; std::int64_t schema = 0; friend bool operator==(const UnsupportedSchema&, const UnsupportedSchema&) = default; };
    struct IdMismatch { std::string path; friend bool operator==(const IdMismatch&, const IdMismatch&) = default; };
    struct InvalidVersion { std::string core, version; friend bool operator==(const InvalidVersion&, const InvalidVersion&) = default; };
    struct MissingLicence { std::string core; friend bool operator==(const MissingLicence&, const MissingLicence&) = default; };
    /// The licence or name holds a line break or another control
    /// character, which would break out of the comment headers it is
    /// copied into.
    struct ControlCharacter { std::string core, field; friend bool operator==(const ControlCharacter&, const ControlCharacter&) = default; };
    struct NotText { std::string path; friend bool operator==(const NotText&, const NotText&) = default; };
    struct UnexpectedFile { std::string path; friend bool operator==(const UnexpectedFile&, const UnexpectedFile&) = default; };
    struct NoRTL { std::string core; friend bool operator==(const NoRTL&, const NoRTL&) = default; };
    struct NoTestbench { std::string core; friend bool operator==(const NoTestbench&, const NoTestbench&) = default; };
    struct TestbenchName { std::string path; friend bool operator==(const TestbenchName&, const TestbenchName&) = default; };
    struct TopNotFound { std::string core, top; friend bool operator==(const TopNotFound&, const TopNotFound&) = default; };
    struct Port { std::string core, port; PortIssue issue; friend bool operator==(const Port&, const Port&) = default; };
    struct Parameter { std::string core, parameter; ParameterIssue issue; friend bool operator==(const Parameter&, const Parameter&) = default; };
    struct DuplicateModule { std::string module; std::vector<std::string> cores; friend bool operator==(const DuplicateModule&, const DuplicateModule&) = default; };
    struct Schematic { std::string core, pin, value; friend bool operator==(const Schematic&, const Schematic&) = default; };
    std::variant<Invalid, UnsupportedSchema, IdMismatch, InvalidVersion, MissingLicence, ControlCharacter, NotText,
                 UnexpectedFile, NoRTL, NoTestbench, TestbenchName, TopNotFound, Port, Parameter, DuplicateModule,
                 Schematic>
        reason;
    /// The case name and its values, as shown inside other messages.
    std::string message() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  const std::string& id() const { return manifest.id; }

  /// Loads the core folder cores/<folderName>/ of a pack; the checks run
  /// in a fixed order and the first one that fails is the result.
  static std::expected<LibraryCore, Failure> load(std::string_view folderName, std::string_view manifestPath,
                                                  const Pack& pack);
  /// The first disagreement of the manifest with the scanned top module.
  static std::optional<Failure> checkPorts(const CoreManifest& manifest, const VerilogStructure::Module& module);
  /// Whether a file with this path (relative to the core folder) may be
  /// part of a core: sources and memory images under rtl/ and tb/,
  /// README.md and LICENSE* files at the top.
  static bool isAllowedFile(std::string_view path);

  /// A ready-to-paste instance of the top module built from the manifest:
  /// named parameters and ports aligned in columns, each port commented
  /// with its direction and range. A value given for a parameter is
  /// written as it is; one without a default reads "/* required */". The
  /// clock ports take `clock` when given, every other port its own name,
  /// declared before the instance as a wire of the port's width.
  /// A parameter the manifest derives from the clock (`fromClock`) takes
  /// its value at `clockMHz`, with a comment saying so, unless
  /// `parameterValues` gives one.
  std::string instantiationText(const std::optional<std::string>& instanceName = std::nullopt,
                                const std::map<std::string, std::string>& parameterValues = {},
                                std::string_view indentation = {}, std::string_view clock = {},
                                std::optional<double> clockMHz = std::nullopt) const;
  /// A one-bit input named as a clock is: clk, clock, clk_i, i_clk, …_clk.
  static bool isClockPort(const CoreManifest::Port& port);

  std::optional<std::string> readme() const;
  /// The paths of `files` that begin with the prefix, ascending.
  std::vector<std::string> filesWithPrefix(std::string_view prefix) const;
  std::vector<std::string> rtlFiles() const { return filesWithPrefix("rtl/"); }
  std::vector<std::string> testbenchFiles() const { return filesWithPrefix("tb/"); }

  friend bool operator==(const LibraryCore&, const LibraryCore&) = default;
};

}  // namespace quarnel
