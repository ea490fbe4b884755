/*
 * Turns manifest data into the strings shown for a core, without keeping any state. Where a
 * translation or a device database entry is missing, the manifest's own text or the plain id is
 * used.
 */
#include "library/CoreTexts.hpp"

#include "build/BuildLook.hpp"
#include "devices/DeviceDatabase.hpp"
#include "library/CoreAdding.hpp"
#include "support/ListText.hpp"
#include "support/TextCompare.hpp"

#include <QLocale>
#include <QObject>

#include <cmath>

namespace quarnel {

// Only the part before the underscore counts: "de_AT" and "de_DE" both give "de".
std::optional<std::string> CoreTexts::currentLanguageCode() {
  const QString language = QLocale().name().section('_', 0, 0);
  if (language.isEmpty() || language == "C") return std::nullopt;
  return language.toStdString();
}

namespace {

// The pointer leads into the manifest and is valid only as long as that is unchanged. Codes must
// match exactly.
const CoreManifest::LocalizedText* translated(const CoreManifest& manifest, const std::optional<std::string>& language) {
  if (!language || !manifest.localized) return nullptr;
  const auto found = manifest.localized->find(*language);
  return found == manifest.localized->end() ? nullptr : &found->second;
}

}  // namespace

// A translation is taken as a whole entry: once one exists for the language, its name is shown
// even if it is empty.
QString CoreTexts::displayName(const CoreManifest& manifest, const std::optional<std::string>& language) {
  const auto* text = translated(manifest, language);
  return qText(text ? text->name : manifest.name);
}

QString CoreTexts::displayDescription(const CoreManifest& manifest, const std::optional<std::string>& language) {
  const auto* text = translated(manifest, language);
  return qText(text ? text->description : manifest.description);
}

// The shared database may be absent, which is treated like an unknown family.
QString CoreTexts::familyName(const std::string& family) {
  const auto& database = DeviceDatabase::shared();
  const auto* descriptor = database ? database->familyWithID(family) : nullptr;
  return qText(descriptor ? descriptor->displayName : family);
}

std::optional<QString> CoreTexts::placementWarning(const LibraryCore& core, const DeviceTarget& target) {
  const auto refusal = CoreAdding::placementRefusal(core, target);
  if (!refusal) return std::nullopt;
  std::vector<std::string> names;
  // Family ids become display names, while device ids are only put in capitals.
  if (const auto* family = std::get_if<CoreAdding::Refusal::WrongFamily>(&refusal->reason))
    for (const auto& each : family->families) names.push_back(familyName(each).toStdString());
  else if (const auto* device = std::get_if<CoreAdding::Refusal::WrongDevice>(&refusal->reason))
    for (const auto& each : device->devices) names.push_back(asciiUpper(each));
  return QObject::tr("Works only on %1: it can't be added to this project.").arg(qText(alternativesText(names)));
}

// A width of 8 gives "in [7:0]"; a width of 1 or none gives just "in".
QString CoreTexts::directionText(const CoreManifest::Port& port) {
  QString text = qText(std::string(jsonName(port.dir)));
  if (port.width && *port.width >= 2) text += QStringLiteral(" [%1:0]").arg(*port.width - 1);
  return text;
}

// The map's order makes the text the same each time; no resources give an empty text.
QString CoreTexts::resourcesText(const std::map<std::string, std::int64_t>& resources) {
  QStringList parts;
  for (const auto& [name, count] : resources) parts << QStringLiteral("%1 %2").arg(count).arg(qText(name));
  return parts.join(", ");
}

QString CoreTexts::frequencyText(double megahertz) {
  // std::round takes halves away from zero; what no integer holds is left out.
  const double rounded = std::round(megahertz);
  // The cast to long long is undefined for values out of its range. The limit lies just below
  // 2^63, about 9.22e18, and NaN and infinity are turned away first. So 142.5 becomes "143 MHz",
  // and 1e19 an empty text.
  if (!std::isfinite(rounded) || std::abs(rounded) >= 9.2e18) return {};
  return QStringLiteral("%1 MHz").arg(static_cast<long long>(rounded));
}

}  // namespace quarnel
