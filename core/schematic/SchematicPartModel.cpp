/*
 * Reduces a part's value to a logic family number and converts part models, with their ports and
 * one-shot timing data, to and from JSON.
 */
#include "schematic/SchematicPartModel.hpp"

#include "support/Regex.hpp"

#include <algorithm>
#include <cctype>

namespace quarnel {

// Drops maker prefix, family letters and package suffix, so variants of one chip share a number:
// "SN74HC595N" and "74ls595" both give "74x595", "CD4017BE" gives "4017", and "10k" gives none.
std::optional<std::string> SchematicPartModel::logicPartNumber(std::string_view value) {
  // At least two digits must follow the letters, so "74LVC1G08" doesn't match.
  static const Regex series74("^(?:SN|DM|MC|HD|M|N)?74[A-Z]{0,4}?([0-9]{2,4})");
  // A letter or the end must follow the four digits, so "40175" isn't cut down to 4017.
  static const Regex series4000("^(?:CD|HEF|MC1|MC)?(4[0-9]{3})(?:[A-Z]|$)");
  std::string upper(value);
  // The patterns know capitals only. The unsigned parameter matters, as toupper is undefined for
  // negative values, which bytes beyond ASCII can be in a plain char.
  std::ranges::transform(upper, upper.begin(), [](unsigned char c) { return std::toupper(c); });
  if (auto match = series74.search(upper)) return "74x" + std::string(*match->group(1));
  if (auto match = series4000.search(upper)) return std::string(*match->group(1));
  return std::nullopt;
}

}  // namespace quarnel

namespace quarnel {

void readJson(JsonIn& in, SchematicPartModel& model) {
  in.required("key", model.key);
  in.required("module", model.module);
  in.required("pins", model.pins);
  in.required("clocks", model.clocks);
  in.required("asyncInputs", model.asyncInputs);
  // May be absent, for a model without one-shot timing.
  in.optional("oneShot", model.oneShot);
}

void writeJson(JsonOut& out, const SchematicPartModel& model) {
  out.put("key", model.key);
  out.put("module", model.module);
  out.put("pins", model.pins);
  out.put("clocks", model.clocks);
  out.put("asyncInputs", model.asyncInputs);
  out.put("oneShot", model.oneShot);
}

void readJson(JsonIn& in, SchematicPartModel::Port& port) {
  in.required("name", port.name);
  in.required("direction", port.direction);
}

void writeJson(JsonOut& out, const SchematicPartModel::Port& port) {
  out.put("name", port.name);
  out.put("direction", port.direction);
}

void readJson(JsonIn& in, SchematicPartModel::OneShot& oneShot) {
  in.required("parameter", oneShot.parameter);
  in.required("resistorPin", oneShot.resistorPin);
  in.required("capacitorPins", oneShot.capacitorPins);
  // The internal resistor's pin and ohms may be absent; the other keys must be there.
  in.optional("internalResistorPin", oneShot.internalResistorPin);
  in.optional("internalOhms", oneShot.internalOhms);
  in.required("unconnectedNanoseconds", oneShot.unconnectedNanoseconds);
}

void writeJson(JsonOut& out, const SchematicPartModel::OneShot& oneShot) {
  out.put("parameter", oneShot.parameter);
  out.put("resistorPin", oneShot.resistorPin);
  out.put("capacitorPins", oneShot.capacitorPins);
  out.put("internalResistorPin", oneShot.internalResistorPin);
  out.put("internalOhms", oneShot.internalOhms);
  out.put("unconnectedNanoseconds", oneShot.unconnectedNanoseconds);
}

}  // namespace quarnel
