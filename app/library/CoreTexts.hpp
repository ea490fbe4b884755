#pragma once
// The words the library views show for a core: its name and description
// in the interface language, family names, the sentence of a part it
// can't go into, and the cells of its measurements and interface.

#include "devices/DeviceTarget.hpp"
#include "library/LibraryCore.hpp"

#include <QString>

#include <map>
#include <optional>
#include <string>

namespace quarnel {

struct CoreTexts {
  /// The language code of the interface's locale ("de"); none for the C
  /// locale.
  static std::optional<std::string> currentLanguageCode();
  /// The manifest's translated name (description) for the language, else
  /// its own.
  static QString displayName(const CoreManifest& manifest, const std::optional<std::string>& language);
  static QString displayDescription(const CoreManifest& manifest, const std::optional<std::string>& language);
  /// The family's name in the device database, else its id.
  static QString familyName(const std::string& family);
  /// "Works only on <list>: it can't be added to this project." when the
  /// core requires other families or devices than the target's.
  static std::optional<QString> placementWarning(const LibraryCore& core, const DeviceTarget& target);
  /// "in", "out" or "inout", with " [<width − 1>:0]" from two bits on.
  static QString directionText(const CoreManifest::Port& port);
  /// "230 DFF, 412 LUT4": by resource name.
  static QString resourcesText(const std::map<std::string, std::int64_t>& resources);
  /// The frequency to the nearest whole MHz, halves away from zero
  /// ("143 MHz"); empty when it can't be written as one.
  static QString frequencyText(double megahertz);
};

}  // namespace quarnel
