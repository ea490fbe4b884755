#pragma once
// The toolbar's board status of a project window, decided from the model:
// how the project's board is reached (a USB board, a Wi-Fi JTAG adapter, a
// board's upload), or which question is open ("Which board?", "Which
// way?"), with the menus that answer it, identify the chip, switch the
// automatic identification and choose the way programming goes.

#include "programmers/BoardDetection.hpp"
#include "programmers/NetworkRoute.hpp"

#include <optional>
#include <string>
#include <vector>

namespace quarnel {

class LivePinsModel;
class ProjectBoardModel;
class WorkspaceContext;

struct BoardStatus {
  enum class Kind { usbBoard, adapter, whichWay, networkBoard, whichBoard, nothing };

  /// A board the device may be; `checked` for the one taken now.
  struct Candidate {
    std::string board;
    std::string title;
    bool checked = false;
    friend bool operator==(const Candidate&, const Candidate&) = default;
  };
  /// A way in the "Program Through" section; none for USB.
  struct Way {
    std::string title;
    bool checked = false;
    std::optional<NetworkRoute> route;
    friend bool operator==(const Way&, const Way&) = default;
  };

  Kind kind = Kind::nothing;
  std::string title;
  /// The symbol's name ("cable.connector", "questionmark.circle", …).
  std::string symbol;
  std::string help;
  /// False for a plain label without a menu.
  bool isMenu = false;
  /// The device the USB menu or the board question is about.
  std::optional<BoardDetection::Detected> detected;
  /// The identify section: the candidates to choose from (empty when the
  /// board is settled and alone), "Identify Chip" and the automatic switch.
  std::vector<Candidate> candidates;
  bool canIdentify = false;
  bool identifiesAutomatically = false;
  /// The routes of the "Which way?" menu.
  std::vector<NetworkRoute> ways;
  /// The "Program Through" section; empty when it is left out.
  std::vector<Way> through;

  static BoardStatus of(const WorkspaceContext& model, const ProjectBoardModel& projectBoard,
                        const LivePinsModel& livePins);
  friend bool operator==(const BoardStatus&, const BoardStatus&) = default;
};

}  // namespace quarnel
