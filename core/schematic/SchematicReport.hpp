#pragma once
// What an import of a schematic made and found: ports, instances, parts
// left out or without a model, and the issues an FPGA will meet.

#include "schematic/SchematicPartModel.hpp"
#include "support/Json.hpp"

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace quarnel {

struct SchematicReport {
  struct Port {
    std::string name;  ///< the Verilog port
    std::string net;   ///< the KiCad net
    SchematicPartModel::Direction direction = SchematicPartModel::Direction::input;
    friend bool operator==(const Port&, const Port&) = default;
  };
  struct Instance {
    std::string reference, value, model;
    friend bool operator==(const Instance&, const Instance&) = default;
  };
  struct Part {
    std::string reference, value;
    friend bool operator==(const Part&, const Part&) = default;
  };
  struct Issue {
    enum class Kind {
      floatingInput, undrivenNet, outputGoesNowhere, multipleDrivers, unknownPowerNet,
      clockFromLogic, rippleClock, asyncControlFromLogic, oneShot, openCollector
    };
    Kind kind = Kind::floatingInput;
    std::optional<std::string> net;
    std::vector<std::string> pins;  ///< "U3.5": reference, ".", pin number
    std::optional<double> pulseNanoseconds;
    std::optional<std::string> resistor;
    std::optional<std::string> capacitor;
    /// One lower-case line for the agent's prompts and its tools.
    std::string message() const;
    /// The sentence the import's plan shows for the issue, with what to do
    /// on an FPGA for the five kinds that need a change there.
    std::string note() const;
    /// Whether the note says what to change for an FPGA.
    bool isFPGAAdvice() const;
    friend bool operator==(const Issue&, const Issue&) = default;
  };

  std::vector<Port> ports;
  std::vector<Instance> instances;
  std::vector<Part> skippedParts;   ///< support parts: resistors, connectors, ...
  std::vector<Part> unmappedParts;  ///< logic without a model
  std::vector<Issue> issues;

  /// Each part's reference, a space and its value, joined with ", ".
  static std::string partsText(const std::vector<Part>& parts);
  friend bool operator==(const SchematicReport&, const SchematicReport&) = default;
};

constexpr auto jsonNames(SchematicReport::Issue::Kind) {
  using K = SchematicReport::Issue::Kind;
  using P = std::pair<K, std::string_view>;
  return std::array{P{K::floatingInput, "floatingInput"}, P{K::undrivenNet, "undrivenNet"},
                    P{K::outputGoesNowhere, "outputGoesNowhere"}, P{K::multipleDrivers, "multipleDrivers"},
                    P{K::unknownPowerNet, "unknownPowerNet"}, P{K::clockFromLogic, "clockFromLogic"},
                    P{K::rippleClock, "rippleClock"}, P{K::asyncControlFromLogic, "asyncControlFromLogic"},
                    P{K::oneShot, "oneShot"}, P{K::openCollector, "openCollector"}};
}

void readJson(JsonIn& in, SchematicReport& report);
void writeJson(JsonOut& out, const SchematicReport& report);
void readJson(JsonIn& in, SchematicReport::Port& port);
void writeJson(JsonOut& out, const SchematicReport::Port& port);
void readJson(JsonIn& in, SchematicReport::Instance& instance);
void writeJson(JsonOut& out, const SchematicReport::Instance& instance);
void readJson(JsonIn& in, SchematicReport::Part& part);
void writeJson(JsonOut& out, const SchematicReport::Part& part);
void readJson(JsonIn& in, SchematicReport::Issue& issue);
void writeJson(JsonOut& out, const SchematicReport::Issue& issue);

}  // namespace quarnel
