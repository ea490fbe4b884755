#pragma once
// What the programmer fields of the board editor and the project settings
// show besides the typed texts: whether the probe and flash settings apply,
// the names the Cable picker offers and the command the settings make.

#include "programmers/ProgrammerCables.hpp"
#include "project/ProgrammerDraft.hpp"

#include <optional>
#include <string>
#include <vector>

namespace quarnel {

struct ProgrammerFieldRules {
  /// The probe and flash settings are openFPGALoader's: the trimmed tool
  /// is exactly "openFPGALoader".
  static bool showsProbeSection(const ProgrammerDraft& draft);
  /// The known cables' names in their order, then the draft's own cable
  /// when the list doesn't hold it.
  static std::vector<std::string> cableChoices(const std::vector<ProgrammerCables::Cable>& known,
                                               const ProgrammerDraft& draft);
  /// "openFPGALoader -c ft2232 -f …": the command without the bitstream;
  /// none for an empty draft or settings that make no command.
  static std::optional<std::string> commandPreview(const ProgrammerDraft& draft);
};

}  // namespace quarnel
