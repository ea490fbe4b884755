/*
 * Each answer is computed afresh from the draft passed in, with no state kept between calls. The
 * preview turns the draft into settings, then a command, then text, and either of the first two
 * steps can end it without a result.
 */
#include "programmers/ProgrammerFieldRules.hpp"

#include "programmers/Programmer.hpp"
#include "support/TextLines.hpp"

#include <algorithm>

namespace quarnel {

bool ProgrammerFieldRules::showsProbeSection(const ProgrammerDraft& draft) {
  return trimmedOfSpace(draft.tool) == "openFPGALoader";
}

std::vector<std::string> ProgrammerFieldRules::cableChoices(const std::vector<ProgrammerCables::Cable>& known,
                                                            const ProgrammerDraft& draft) {
  std::vector<std::string> names;
  for (const auto& cable : known) names.push_back(cable.name);
  // The comparison is exact, so a cable differing only in case becomes an extra entry.
  if (draft.cable && std::ranges::find(names, *draft.cable) == names.end()) names.push_back(*draft.cable);
  return names;
}

std::optional<std::string> ProgrammerFieldRules::commandPreview(const ProgrammerDraft& draft) {
  const auto settings = draft.settings();
  if (!settings) return std::nullopt;
  // A draft that names no target is previewed as an SRAM load.
  auto command = Programmer::command(
      &*settings, {.bitstream = "", .target = settings->target.value_or(ProgrammingTarget::sram)});
  if (!command) return std::nullopt;
  // The bitstream goes last; the preview shows where with an ellipsis.
  if (!command->arguments.empty()) command->arguments.pop_back();
  return Programmer::commandLineText(*command) + " …";
}

}  // namespace quarnel
