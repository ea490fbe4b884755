#pragma once
// The manifest "template.json" of a project template in a pack: what the
// starter design needs of a board, which clocks, pictures, fonts and
// library cores it wants, and how it is listed.

#include "generators/FontROMRequest.hpp"
#include "generators/ImageROMRequest.hpp"
#include "support/Json.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarnel {

/// A board feature a template uses; the order is the order of the top
/// module's ports.
enum class TemplateUse { clk, leds, buttons, uart, hdmi, hdmiHighRate, spiLink, ethernet, pmod, sfp };

constexpr auto jsonNames(TemplateUse) {
  using U = TemplateUse;
  using P = std::pair<U, std::string_view>;
  return std::array{P{U::clk, "clk"},       P{U::leds, "leds"},     P{U::buttons, "buttons"},
                    P{U::uart, "uart"},     P{U::hdmi, "hdmi"},     P{U::hdmiHighRate, "hdmiHighRate"},
                    P{U::spiLink, "spiLink"}, P{U::ethernet, "ethernet"}, P{U::pmod, "pmod"},
                    P{U::sfp, "sfp"}};
}

inline constexpr std::array allTemplateUses{TemplateUse::clk,     TemplateUse::leds,     TemplateUse::buttons,
                                            TemplateUse::uart,    TemplateUse::hdmi,     TemplateUse::hdmiHighRate,
                                            TemplateUse::spiLink, TemplateUse::ethernet, TemplateUse::pmod,
                                            TemplateUse::sfp};

struct ProjectTemplate {
  /// A clock module project creation generates from the board's "clk".
  struct TemplateClock {
    std::string name;
    std::vector<double> outputs;  ///< MHz, in output order
    friend bool operator==(const TemplateClock&, const TemplateClock&) = default;
  };
  struct LocalizedText {
    std::string name;
    std::string description;
    friend bool operator==(const LocalizedText&, const LocalizedText&) = default;
  };

  /// The manifest version this program reads.
  static constexpr std::int64_t currentSchema = 1;

  std::int64_t schema = currentSchema;
  std::string id;
  std::string name;
  std::string description;
  std::optional<std::int64_t> order;
  std::vector<TemplateUse> uses;
  std::optional<std::vector<TemplateUse>> optionalUses;
  std::optional<std::vector<std::string>> cores;
  std::optional<std::int64_t> minimumLUT4;
  std::optional<std::vector<TemplateClock>> clocks;
  std::optional<std::vector<std::string>> unsupportedFamilies;
  std::optional<std::string> alternative;
  std::optional<std::vector<ImageROMRequest>> images;
  std::optional<std::vector<FontROMRequest>> fonts;
  std::optional<std::map<std::string, LocalizedText>> localized;

  friend bool operator==(const ProjectTemplate&, const ProjectTemplate&) = default;
};

void readJson(JsonIn& in, ProjectTemplate::TemplateClock& clock);
void writeJson(JsonOut& out, const ProjectTemplate::TemplateClock& clock);
void readJson(JsonIn& in, ProjectTemplate::LocalizedText& text);
void writeJson(JsonOut& out, const ProjectTemplate::LocalizedText& text);
void readJson(JsonIn& in, ProjectTemplate& manifest);
void writeJson(JsonOut& out, const ProjectTemplate& manifest);

}  // namespace quarnel
