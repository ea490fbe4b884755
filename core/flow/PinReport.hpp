#pragma once
// Which pin every port bit of the design's top module sits on, where that
// is written, what the board calls the pin, its bank and functions, and
// what is wrong with it: the project's constraint files joined with the
// module index, the board and the package pins. Computing it reads the
// constraint files and changes nothing.

#include "boards/BoardDefinition.hpp"
#include "boards/PinOptions.hpp"
#include "design/ModuleIndex.hpp"
#include "design/VerilogStructure.hpp"
#include "devices/ConstraintFormat.hpp"
#include "devices/PackagePins.hpp"
#include "project/ProjectFile.hpp"
#include "support/Json.hpp"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarnel {

struct PinReport {
  /// `activeLow`: an active-low board pin under a port named as active-high.
  enum class Status {
    ok,
    unassigned,
    noPort,
    sharedPin,
    notOnBoard,
    notInPackage,
    bankConflict,
    notAPair,
    widthUnknown,
    activeLow
  };

  struct Row {
    std::string name;  ///< "led[3]"; the assigned name for a row without a port
    std::optional<std::string> port;
    std::optional<VerilogStructure::Port::Direction> direction;
    std::optional<std::string> pin;
    std::optional<std::string> file;  ///< relative to the project folder
    std::optional<std::int64_t> line;
    std::optional<std::string> boardSignal;
    std::optional<std::string> boardLabel;
    Status status = Status::ok;
    PinOptions::Settings settings;
    std::optional<PinOptions::Settings> boardSettings;
    std::optional<std::string> bank;
    std::optional<std::vector<std::string>> functions;
    bool isConfigurationPin = false;
    bool isTransceiverPin = false;
    std::optional<std::string> pair;
    /// Rows are told apart by name.
    const std::string& id() const { return name; }
    friend bool operator==(const Row&, const Row&) = default;
  };

  /// One constraint file as the report reads it.
  struct ConstraintFile {
    std::string path;  ///< relative to the project folder
    std::string text;
    ConstraintFormat format = ConstraintFormat::pcf;
  };

  /// The top's ports that get no rows, as their bits together are more
  /// than any package has pins (`VerilogStructure::Port::bitLimit`).
  struct LeftOut {
    std::uint64_t portBits = 0;  ///< of all the top's ports
    std::int64_t ports = 0;      ///< how many are left out
    std::vector<std::string> names;  ///< the first of them, at most `namesShown`
    static constexpr std::size_t namesShown = 3;
    friend bool operator==(const LeftOut&, const LeftOut&) = default;
  };

  std::optional<std::string> top;
  std::vector<Row> rows;
  std::vector<std::string> unreadable;  ///< "top.xdc:7: <statement>"
  std::optional<LeftOut> leftOut;
  friend bool operator==(const PinReport&, const PinReport&) = default;

  /// What the pins leave out, as one sentence: "The ports of top hold
  /// 655361 bits, more than any package has pins: bus1, bus2, bus3, and 7
  /// other ports are left out of the pin rows."
  static std::string leftOutText(const std::optional<std::string>& top, const LeftOut& leftOut);

  /// The report of a project: its top (else the one the index's modules
  /// leave at the top), the constraint files among `constraints` (the
  /// project's own when none are given), the board and the package pins.
  static PinReport make(const ProjectFile& project, const ModuleIndex& index, const BoardDefinition* board,
                        const PackagePins* packagePins,
                        const std::optional<std::vector<std::filesystem::path>>& constraints = std::nullopt);
  /// The files with a constraint extension that read as UTF-8, in order.
  static std::vector<ConstraintFile> readConstraintFiles(const std::vector<std::filesystem::path>& files,
                                                         const std::filesystem::path& projectFolder);
  static PinReport build(const std::optional<std::string>& top,
                         const std::optional<std::vector<VerilogStructure::Port>>& ports,
                         const std::vector<ConstraintFile>& files, const BoardDefinition* board,
                         const std::optional<std::vector<PackagePins::Pin>>& packagePins);

  /// The package pins the files give the design's ports (names whose
  /// port, before any "[", is one of `ports`), each with the names given
  /// it in reading order; a name takes the pin of its first assignment.
  /// Names of no port (a board file's other signals) take no pin.
  static std::map<std::string, std::vector<std::string>> portPins(const std::vector<ConstraintFile>& files,
                                                                  const std::set<std::string>& ports);
  /// The package pins the constraint files (relative ones below the
  /// project folder) give the ports of the top: pins an instrument's
  /// readout can't take.
  static std::set<std::string> constrainedPins(const std::vector<std::filesystem::path>& constraints,
                                               const std::filesystem::path& projectFolder, const ModuleIndex& index,
                                               const std::string& top);

  /// The board's clocks named after the ports of the top that the
  /// constraint files (relative ones below the project folder) put on
  /// their pins (`ConstraintReader::designClocks`).
  static std::vector<BoardClock> designClocks(std::vector<BoardClock> clocks,
                                              const std::vector<std::filesystem::path>& constraints,
                                              const std::filesystem::path& projectFolder, const ModuleIndex& index,
                                              const std::string& top);

  /// The board's own line for a signal the design has no port for: the
  /// board's constraints name every signal, and an unused one is no problem.
  static bool isUnusedBoardSignal(const Row& row);
  /// The rows whose status is not ok, in their order, unused board signals aside.
  static std::vector<Row> problemRows(const std::vector<Row>& rows);
  /// Whether a port's name marks it active-low: "rst_n", "cs_b", "oe_l",
  /// "resetn", "n_reset" and the like, in any case.
  static bool isActiveLowName(std::string_view port);
  /// clk_p → (clk_n, true), D_N[3] → (D_P[3], false).
  static std::optional<std::pair<std::string, bool>> partnerName(std::string_view name);
};

constexpr auto jsonNames(PinReport::Status) {
  using S = PinReport::Status;
  using P = std::pair<S, std::string_view>;
  return std::array{P{S::ok, "ok"},
                    P{S::unassigned, "unassigned"},
                    P{S::noPort, "noPort"},
                    P{S::sharedPin, "sharedPin"},
                    P{S::notOnBoard, "notOnBoard"},
                    P{S::notInPackage, "notInPackage"},
                    P{S::bankConflict, "bankConflict"},
                    P{S::notAPair, "notAPair"},
                    P{S::widthUnknown, "widthUnknown"},
                    P{S::activeLow, "activeLow"}};
}

}  // namespace quarnel
