#pragma once
// What changed between two netlists of one schematic, in a hardware
// designer's words: parts added, removed or given another value, nets that
// appeared or vanished, pins that joined or left a net. KiCad's automatic
// net names are looked past.

#include "schematic/KiCadNetlist.hpp"

#include <string>
#include <variant>
#include <vector>

namespace quarnel {

struct NetlistDiff {
  struct PartAdded {
    std::string reference, value;
    friend bool operator==(const PartAdded&, const PartAdded&) = default;
  };
  struct PartRemoved {
    std::string reference, value;
    friend bool operator==(const PartRemoved&, const PartRemoved&) = default;
  };
  struct PartChanged {
    std::string reference, from, to;
    friend bool operator==(const PartChanged&, const PartChanged&) = default;
  };
  /// Pins are written "U3.14": the reference, ".", the pin number.
  struct NetAdded {
    std::string net;
    std::vector<std::string> pins;
    friend bool operator==(const NetAdded&, const NetAdded&) = default;
  };
  struct NetRemoved {
    std::string net;
    std::vector<std::string> pins;
    friend bool operator==(const NetRemoved&, const NetRemoved&) = default;
  };
  struct PinsJoined {
    std::string net;
    std::vector<std::string> pins;
    friend bool operator==(const PinsJoined&, const PinsJoined&) = default;
  };
  struct PinsLeft {
    std::string net;
    std::vector<std::string> pins;
    friend bool operator==(const PinsLeft&, const PinsLeft&) = default;
  };
  using Change = std::variant<PartAdded, PartRemoved, PartChanged, NetAdded, NetRemoved, PinsJoined, PinsLeft>;

  std::vector<Change> changes;

  static NetlistDiff make(const KiCadNetlist& older, const KiCadNetlist& newer);
  /// One line, plain and without a final full stop.
  static std::string text(const Change& change);
  static std::vector<std::string> texts(const std::vector<Change>& changes);

  friend bool operator==(const NetlistDiff&, const NetlistDiff&) = default;
};

}  // namespace quarnel
