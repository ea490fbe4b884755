#pragma once
// The Blocks tab's sections of memories, image ROMs and font ROMs, each a
// BlockSettingsSection over its kind's list, sheet and removal.

#include "generators/BlockSettingsSection.hpp"

namespace quarnel {

struct ROMSettingsSections {
  static BlockSettingsSection::Kind memories();
  static BlockSettingsSection::Kind images();
  static BlockSettingsSection::Kind fonts();
};

}  // namespace quarnel
