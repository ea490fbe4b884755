#pragma once
// What the welcome view offers for the USB devices connected now: a project
// for each board the library recognises, and chip identification (or a
// project for one of the candidates) for each adapter several boards
// share; and for a device no installed board settles, a board pack an
// index offers for it. Recomputed from the devices, the library and the remembered
// choices whenever one of them changes; it keeps nothing.

#include "boards/BoardDefinition.hpp"
#include "boards/BoardLibrary.hpp"
#include "programmers/BoardChoices.hpp"
#include "programmers/BoardDetection.hpp"
#include "programmers/PackSuggestion.hpp"

#include <set>
#include <string>

#include <vector>

namespace quarnel {

struct ConnectedBoardsPrompt {
  /// Boards settled for a device, each once, in device order.
  std::vector<BoardDefinition> knownBoards;
  /// Devices with no board settled but several candidates (or one through a
  /// probe), at least one of which a chip identification can tell.
  std::vector<BoardDetection::Detected> ambiguousDevices;
  /// Packs not installed whose boards fit a device, at most one per pack.
  std::vector<PackSuggestion::Suggestion> suggestions;

  bool isEmpty() const { return knownBoards.empty() && ambiguousDevices.empty() && suggestions.empty(); }
  /// `entries` and `installed` are the packages model's catalogue and
  /// installed pack ids; without them nothing is suggested.
  static ConnectedBoardsPrompt of(const std::vector<USBDevice>& devices, const BoardLibrary& library,
                                  const BoardChoices& choices, const std::vector<PackCatalog::Entry>& entries = {},
                                  const std::set<std::string>& installed = {});
  friend bool operator==(const ConnectedBoardsPrompt&, const ConnectedBoardsPrompt&) = default;
};

}  // namespace quarnel
