#pragma once
// The ways a project's board can be reached over the network: an upload
// board that fits the project, or a Wi-Fi JTAG adapter for the project's
// probe; and which of them a run takes without asking.

#include "jtag/JTAGProbe.hpp"
#include "jtag/NetworkJTAGAdapter.hpp"
#include "programmers/NetworkBoard.hpp"

#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quarnel {

struct NetworkRoute {
  std::variant<NetworkJTAGAdapter, NetworkBoard> value;

  /// "jtag:<name>" or "upload:<name>": what a remembered choice stores.
  std::string identifier() const;
  bool isUploadBoard() const { return std::holds_alternative<NetworkBoard>(value); }
  /// The service's announced name.
  std::string name() const;
  /// "bench: Wi-Fi JTAG adapter (10.0.0.7)" or "card: the board's upload
  /// (card.local)": the route in one line, its host without zone or final dot.
  std::string targetText() const;
  /// Where the design ends up over this route, in one sentence.
  std::string targetDetail() const;

  /// The boards that fit the project best (by board id when any does, else
  /// by part), in the natural order of their names; then, for a probe not
  /// driven as FTDI, the adapters with an XVC or VPI port, in the same order.
  static std::vector<NetworkRoute> available(const std::vector<NetworkJTAGAdapter>& adapters,
                                             const std::vector<NetworkBoard>& boards,
                                             const std::optional<std::string>& projectBoardID,
                                             const std::optional<std::string>& partString,
                                             const std::optional<JTAGProbe>& probe);

  /// Whether a run takes a route without asking.
  struct Choice;
  /// The remembered route when it is among `routes`; else a lone upload
  /// board is used, and an adapter (never taken unasked) or several routes
  /// are asked about.
  static Choice choose(const std::vector<NetworkRoute>& routes, const std::optional<std::string>& remembered);

  friend bool operator==(const NetworkRoute&, const NetworkRoute&) = default;
};

struct NetworkRoute::Choice {
  /// Taken without asking.
  struct Use {
    NetworkRoute route;
    friend bool operator==(const Use&, const Use&) = default;
  };
  /// The user chooses among these.
  struct Ask {
    std::vector<NetworkRoute> routes;
    friend bool operator==(const Ask&, const Ask&) = default;
  };
  struct None {
    friend bool operator==(const None&, const None&) = default;
  };
  std::variant<None, Use, Ask> value;
  friend bool operator==(const Choice&, const Choice&) = default;
};

}  // namespace quarnel
