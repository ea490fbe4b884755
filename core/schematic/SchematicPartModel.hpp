#pragma once
// The Verilog model a library core offers for a logic part of a schematic,
// and how schematic parts are named when they are matched with models.

#include "support/Json.hpp"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

struct SchematicPartModel {
  enum class Direction { input, output, bidirectional };
  struct Port {
    std::string name;  ///< the port of `module`
    Direction direction = Direction::input;
    friend bool operator==(const Port&, const Port&) = default;
  };

  /// A monostable whose pulse an outside RC sets: the parameter that
  /// takes the pulse in whole nanoseconds and the pins the RC sits on.
  struct OneShot {
    std::string parameter;
    std::string resistorPin;
    std::vector<std::string> capacitorPins;
    std::optional<std::string> internalResistorPin;  ///< tied to a supply: the chip's own resistor
    std::optional<double> internalOhms;
    double unconnectedNanoseconds = 0;  ///< the pulse without a timing capacitor
    friend bool operator==(const OneShot&, const OneShot&) = default;
  };

  std::string key;     ///< "74x00", "4013" or a key a core lists
  std::string module;  ///< the core's top module
  std::map<std::string, Port> pins;  ///< by KiCad pin number; only the pins the model uses
  std::vector<std::string> clocks;
  std::vector<std::string> asyncInputs;
  std::optional<OneShot> oneShot;

  /// The canonical logic part number of a component value: "74x" and the
  /// type digits for the 74 series (maker prefix and family letters
  /// dropped: 74LS123 and SN74HC123N give 74x123), the four digits for the
  /// 4000 series (CD4011BE gives 4011); nothing for anything else.
  static std::optional<std::string> logicPartNumber(std::string_view value);

  friend bool operator==(const SchematicPartModel&, const SchematicPartModel&) = default;
};

/// Part key to model.
using SchematicModels = std::map<std::string, SchematicPartModel>;

constexpr auto jsonNames(SchematicPartModel::Direction) {
  using D = SchematicPartModel::Direction;
  return std::array{std::pair{D::input, std::string_view("input")}, std::pair{D::output, std::string_view("output")},
                    std::pair{D::bidirectional, std::string_view("inout")}};
}

void readJson(JsonIn& in, SchematicPartModel& model);
void writeJson(JsonOut& out, const SchematicPartModel& model);
void readJson(JsonIn& in, SchematicPartModel::Port& port);
void readJson(JsonIn& in, SchematicPartModel::OneShot& oneShot);
void writeJson(JsonOut& out, const SchematicPartModel::OneShot& oneShot);
void writeJson(JsonOut& out, const SchematicPartModel::Port& port);

}  // namespace quarnel
