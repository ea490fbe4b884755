#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarnel {

/// Dual-purpose configuration pins that a design may use as ordinary I/O.
/// The declaration order is the sort order of stored lists.
enum class ConfigurationPin { jtag, sspi, mspi, ready, done, reconfign, cpu, i2c };

constexpr auto jsonNames(ConfigurationPin) {
  using P = std::pair<ConfigurationPin, std::string_view>;
  return std::array{P{ConfigurationPin::jtag, "jtag"},   P{ConfigurationPin::sspi, "sspi"},
                    P{ConfigurationPin::mspi, "mspi"},   P{ConfigurationPin::ready, "ready"},
                    P{ConfigurationPin::done, "done"},   P{ConfigurationPin::reconfign, "reconfign"},
                    P{ConfigurationPin::cpu, "cpu"},     P{ConfigurationPin::i2c, "i2c"}};
}

/// The known pins named in a stored list, each once, in case order; texts
/// that name no pin (other letter case included) are dropped.
std::vector<ConfigurationPin> parseConfigurationPins(const std::vector<std::string>& names);

/// The raw names of pins, in the list's order.
std::vector<std::string> configurationPinNames(const std::vector<ConfigurationPin>& pins);

/// Whether a family offers configuration pins as I/O.
bool familyOffersConfigurationPins(std::string_view family);

}  // namespace quarnel
