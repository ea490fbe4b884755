#pragma once
// The manifest "core.json" of one IP core of a library pack: what the core
// is, its top module's interface, where it may be used and how it stands in
// for logic parts of a schematic. Only decoding lives here; the checks
// against the core's files and sources belong to LibraryCore.

#include "schematic/SchematicPartModel.hpp"
#include "support/Json.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarnel {

struct CoreManifest {
  struct Port {
    enum class Direction { in, out, inout };
    std::string name;
    Direction dir = Direction::in;
    std::optional<std::int64_t> width;  ///< absent: one bit
    std::optional<std::string> description;
    /// The width in bits, one when the manifest gives none.
    std::int64_t bits() const { return width.value_or(1); }
    friend bool operator==(const Port&, const Port&) = default;
  };

  /// How a parameter follows the clock its instance runs on: the clock's
  /// cycles in one period of a rate (`hz`, a baud rate, say) or in a time
  /// (`seconds`), rounded to the nearest. Exactly one of them, above zero.
  struct FromClock {
    std::optional<double> hz;
    std::optional<double> seconds;
    /// The parameter's value on a clock of `clockHz`; none below one cycle.
    std::optional<std::int64_t> valueAt(double clockHz) const;
    /// What an instance says beside the value at `clockMHz`: "48 MHz /
    /// 115200 Hz", "0.02 s at 12 MHz".
    std::string comment(double clockMHz) const;
    /// The rule and the clock in MHz that such a comment names.
    static std::optional<std::pair<FromClock, double>> fromComment(std::string_view comment);
    friend bool operator==(const FromClock&, const FromClock&) = default;
  };

  struct Parameter {
    std::string name;
    std::optional<std::int64_t> defaultValue;  ///< absent: instances must set it
    std::optional<std::string> description;
    std::optional<FromClock> fromClock;  ///< absent: the value doesn't depend on the clock
    friend bool operator==(const Parameter&, const Parameter&) = default;
  };

  struct FamilyResult {
    bool tested = false;
    std::optional<std::string> device;
    std::optional<std::map<std::string, std::int64_t>> resources;
    std::optional<double> fmaxMHz;
    friend bool operator==(const FamilyResult&, const FamilyResult&) = default;
  };

  struct Upstream {
    std::string url;  ///< checked to read as a URL
    std::string commit;
    friend bool operator==(const Upstream&, const Upstream&) = default;
  };

  struct LocalizedText {
    std::string name;
    std::string description;
    friend bool operator==(const LocalizedText&, const LocalizedText&) = default;
  };

  struct SchematicPackage {
    /// The schematic's own record of a one-shot's RC, read as the core states it.
    using OneShot = SchematicPartModel::OneShot;
    std::vector<std::string> parts;
    std::map<std::string, std::string> pins;  ///< part pin to core port
    std::optional<std::vector<std::string>> clocks;
    std::optional<std::vector<std::string>> asyncInputs;
    std::optional<OneShot> oneShot;
    friend bool operator==(const SchematicPackage&, const SchematicPackage&) = default;
  };

  std::int64_t schema = 1;
  std::string id;
  std::string version;
  std::string name;
  std::string description;
  std::string licence;
  std::string top;
  std::optional<std::vector<Parameter>> parameters;
  std::vector<Port> ports;
  std::optional<std::vector<std::string>> dependencies;
  std::optional<std::vector<std::string>> keywords;
  std::optional<std::map<std::string, FamilyResult>> families;
  std::optional<std::vector<std::string>> requiresFamilies;
  std::optional<std::vector<std::string>> requiresDevices;
  std::optional<std::string> variantOf;
  std::optional<bool> simulationOnly;
  std::optional<Upstream> upstream;
  std::optional<std::string> instantiation;
  std::optional<std::map<std::string, LocalizedText>> localized;
  std::optional<SchematicPackage> schematic;

  /// Decodes the bytes of "core.json"; the error names the member path.
  static std::expected<CoreManifest, JsonError> decode(std::string_view bytes);
  /// The JSON text of the manifest; decoding it gives an equal value.
  std::string encode() const;

  /// The name and description in the language, falling back to the
  /// manifest's own texts when it has no entry for that language.
  LocalizedText texts(std::string_view languageCode) const;
  /// What was measured for the family, if anything.
  const FamilyResult* result(std::string_view family) const;

  friend bool operator==(const CoreManifest&, const CoreManifest&) = default;
};

constexpr auto jsonNames(CoreManifest::Port::Direction) {
  using D = CoreManifest::Port::Direction;
  return std::array{std::pair{D::in, std::string_view("in")}, std::pair{D::out, std::string_view("out")},
                    std::pair{D::inout, std::string_view("inout")}};
}

void readJson(JsonIn& in, CoreManifest& manifest);
void writeJson(JsonOut& out, const CoreManifest& manifest);
void readJson(JsonIn& in, CoreManifest::Port& port);
void writeJson(JsonOut& out, const CoreManifest::Port& port);
void readJson(JsonIn& in, CoreManifest::FromClock& rule);
void writeJson(JsonOut& out, const CoreManifest::FromClock& rule);
void readJson(JsonIn& in, CoreManifest::Parameter& parameter);
void writeJson(JsonOut& out, const CoreManifest::Parameter& parameter);
void readJson(JsonIn& in, CoreManifest::FamilyResult& result);
void writeJson(JsonOut& out, const CoreManifest::FamilyResult& result);
void readJson(JsonIn& in, CoreManifest::Upstream& upstream);
void writeJson(JsonOut& out, const CoreManifest::Upstream& upstream);
void readJson(JsonIn& in, CoreManifest::LocalizedText& text);
void writeJson(JsonOut& out, const CoreManifest::LocalizedText& text);
void readJson(JsonIn& in, CoreManifest::SchematicPackage& package);
void writeJson(JsonOut& out, const CoreManifest::SchematicPackage& package);

}  // namespace quarnel
