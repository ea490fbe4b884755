/*
 * Sorts the connected devices into settled boards and adapters worth identifying, then adds pack
 * suggestions from the same device list and remembered choices.
 */
#include "workspace/ConnectedBoardsPrompt.hpp"

#include "programmers/ChipIdentifier.hpp"

#include <algorithm>

namespace quarnel {

ConnectedBoardsPrompt ConnectedBoardsPrompt::of(const std::vector<USBDevice>& devices, const BoardLibrary& library,
                                                const BoardChoices& choices,
                                                const std::vector<PackCatalog::Entry>& entries,
                                                const std::set<std::string>& installed) {
  ConnectedBoardsPrompt prompt;
  const auto remembered = choices.choices();
  const auto identified = choices.identifiedBoards(devices);
  std::vector<std::string> seen;
  for (const auto& device : devices) {
    const auto detected = BoardDetection::detect(device, library, std::nullopt, remembered, identified);
    if (!detected) continue;
    if (detected->board) {
      // Two devices with the same board give one entry, at the place of the first.
      if (std::ranges::find(seen, *detected->board) != seen.end()) continue;
      seen.push_back(*detected->board);
      if (const auto* entry = library.entry(*detected->board)) prompt.knownBoards.push_back(entry->board);
      continue;
    }
    // Two candidates are ambiguous however they were detected, while a single one counts only
    // through a probe. Either way, the device is offered only if `canIdentify` accepts at least
    // one candidate, since identification would otherwise have nothing to tell apart.
    const bool ambiguous = detected->candidates.size() >= 2 || (detected->candidates.size() == 1 && detected->throughProbe);
    if (ambiguous && std::ranges::any_of(detected->candidates, [&](const std::string& board) {
          return ChipIdentifier::canIdentify(board, library);
        }))
      prompt.ambiguousDevices.push_back(*detected);
  }
  if (!entries.empty()) prompt.suggestions = PackSuggestion::suggestions(devices, library, entries, installed, remembered);
  return prompt;
}

}  // namespace quarnel
