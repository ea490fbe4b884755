/*
 * Converts stored pin names to a normalised list of pins and back, and tells which family offers
 * such pins.
 */
#include "design/ConfigurationPin.hpp"

#include "support/Json.hpp"

#include <algorithm>

namespace quarnel {

std::vector<ConfigurationPin> parseConfigurationPins(const std::vector<std::string>& names) {
  std::vector<ConfigurationPin> pins;
  for (const auto& name : names)
    if (auto pin = fromJsonName<ConfigurationPin>(name)) pins.push_back(*pin);
  // Sorting must come first because unique removes only neighbouring duplicates: done, jtag, done
  // becomes jtag, done.
  std::sort(pins.begin(), pins.end());
  pins.erase(std::unique(pins.begin(), pins.end()), pins.end());
  return pins;
}

std::vector<std::string> configurationPinNames(const std::vector<ConfigurationPin>& pins) {
  std::vector<std::string> names;
  for (auto pin : pins) names.emplace_back(jsonName(pin));
  return names;
}

bool familyOffersConfigurationPins(std::string_view family) { return family == "gowin"; }

}  // namespace quarnel
