#pragma once
// What a window's Programmer panel shows, decided from the workspace model
// alone: which board is reached and how, the bitstream Program would write,
// the last programming, the choice between USB and the Wi-Fi routes, the
// Program rows with their previews and refusals, the stored secrets, where
// the flash data land and the programmer settings. The view draws this and
// calls the model's operations; it decides nothing itself.

#include "programmers/BoardDetection.hpp"
#include "programmers/NetworkRoute.hpp"
#include "devices/ProgrammerSettings.hpp"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quarnel {

class BuildModel;
class ProgrammingModel;
class ProjectBoardModel;
class WorkspaceContext;

struct ProgrammerPanel {
  /// "Connected": how the board is reached, in orange when it asks for
  /// something (a route to choose, nothing found).
  struct Connected {
    std::string text;
    bool warning = false;
    friend bool operator==(const Connected&, const Connected&) = default;
  };

  /// One radio row of the connection section.
  struct RouteRow {
    std::string key;  ///< "usb", or the route's identifier
    std::string title;
    std::string subtitle;
    bool selected = false;
    std::optional<NetworkRoute> route;  ///< none for the USB row
    friend bool operator==(const RouteRow&, const RouteRow&) = default;
  };

  /// A stored password or token: whether one is kept, and what forgets it.
  struct SecretRow {
    std::string label;  ///< "Adapter Token" or "Upload Password"
    std::string key;
    bool stored = false;
    std::string askedText;  ///< shown when nothing is stored
    std::variant<NetworkJTAGAdapter, NetworkBoard> owner;
    friend bool operator==(const SecretRow&, const SecretRow&) = default;
  };

  /// One target of the Program section.
  struct TargetRow {
    ProgrammingTarget target = ProgrammingTarget::sram;
    std::string title;        ///< "Program SRAM (until power-off)"
    std::string description;  ///< what the target means for the board
    std::string button;       ///< "Program SRAM"
    bool isDefault = false;
    bool enabled = false;
    /// Why the target can't be written (orange), in place of the preview.
    std::optional<std::string> problem;
    std::optional<std::string> preview;
    friend bool operator==(const TargetRow&, const TargetRow&) = default;
  };

  /// The board's own upload, in place of the Program section.
  struct Upload {
    NetworkBoard board;
    bool enabled = false;
    std::optional<std::string> preview;
    friend bool operator==(const Upload&, const Upload&) = default;
  };

  struct FlashRow {
    std::string title;  ///< the label, else the file's name
    std::string file;
    std::optional<std::string> range;  ///< none: the file is missing
    friend bool operator==(const FlashRow&, const FlashRow&) = default;
  };
  struct FlashData {
    std::vector<FlashRow> rows;
    std::optional<std::string> bitstreamRange;
    std::string writesText;
    bool canWrite = false;
    std::optional<std::string> status;   ///< why it can't be written now (orange)
    std::optional<std::string> preview;  ///< else what would run
    friend bool operator==(const FlashData&, const FlashData&) = default;
  };

  struct Setting {
    std::string label;
    std::string value;
    friend bool operator==(const Setting&, const Setting&) = default;
  };

  /// False: the "No Programmer" view alone.
  bool hasProgrammer = false;
  Connected connected;
  /// The bitstream relative to the project; none before the first build.
  std::optional<std::string> bitstream;
  /// Whether the last run's programming succeeded; none without one.
  std::optional<bool> lastProgrammingSucceeded;
  /// "Connection" or "Wi-Fi Connection"; none: no connection section.
  std::optional<std::string> connectionTitle;
  std::vector<RouteRow> routes;
  /// Empty when the section is left out (a route to choose first).
  std::vector<TargetRow> targets;
  std::optional<SecretRow> adapterToken;
  std::optional<Upload> upload;
  std::optional<SecretRow> uploadPassword;
  std::optional<FlashData> flashData;
  std::vector<Setting> settings;

  static ProgrammerPanel of(const WorkspaceContext& context, const ProjectBoardModel& projectBoard,
                            const ProgrammingModel& programming, const BuildModel& builds);

  /// The short and long labels of a target.
  static std::string programLabel(ProgrammingTarget target);
  static std::string programLongLabel(ProgrammingTarget target);

  friend bool operator==(const ProgrammerPanel&, const ProgrammerPanel&) = default;
};

}  // namespace quarnel
