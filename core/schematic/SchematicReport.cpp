#include "schematic/SchematicReport.hpp"

#include "support/DurationText.hpp"
#include "support/TextLines.hpp"

namespace quarnel {

std::string SchematicReport::Issue::message() const {
  std::string shownNet = net.value_or("");
  if (shownNet.starts_with('/')) shownNet.erase(0, 1);
  const std::string all = joinedText(pins, ", ");
  const std::string first = pins.empty() ? "" : pins.front();
  const std::string rest = pins.size() < 2 ? "" : joinedText({pins.begin() + 1, pins.end()}, ", ");
  switch (kind) {
    case Kind::floatingInput: return "inputs on no net, tied high in the Verilog (TTL reads them so): " + all;
    case Kind::undrivenNet: return "net " + shownNet + " has no driver; it feeds " + all;
    case Kind::outputGoesNowhere: return "net " + shownNet + " is driven by " + all + " but goes nowhere";
    case Kind::multipleDrivers: return "several outputs drive net " + shownNet + ": " + all;
    case Kind::unknownPowerNet:
      return "net " + shownNet + " has power pins but isn't named like ground or a supply; taken as a supply";
    case Kind::clockFromLogic:
      return first + " is clocked from logic (net " + shownNet + ", driven by " + rest +
             "): on an FPGA, clock it from the real clock with a clock enable";
    case Kind::rippleClock:
      return first + " is clocked by another flip-flop or counter (net " + shownNet + ", " + rest +
             "): ripple counting; on an FPGA use one clock and enables";
    case Kind::asyncControlFromLogic:
      return first + " is set or cleared asynchronously by logic (net " + shownNet + ", " + rest +
             "): a glitch triggers it; make it synchronous";
    case Kind::oneShot: {
      const std::string time = pulseNanoseconds ? formatSignificant(*pulseNanoseconds * 1e6) : "?";
      std::vector<std::string> parts;
      if (resistor) parts.push_back(*resistor);
      if (capacitor) parts.push_back(*capacitor);
      const std::string shownParts = parts.empty() ? "" : " (" + joinedText(parts, ", ") + ")";
      return all + " is a one-shot of about " + time + shownParts +
             ": there is no RC on an FPGA; a counter on the design's clock replaces it";
    }
    case Kind::openCollector:
      return "open-collector outputs on net " + shownNet + ": " + all +
             " (wired logic with a pull-up); on an FPGA use an AND/OR";
  }
  return {};
}

void readJson(JsonIn& in, SchematicReport& r) {
  in.required("ports", r.ports);
  in.required("instances", r.instances);
  in.required("skippedParts", r.skippedParts);
  in.required("unmappedParts", r.unmappedParts);
  in.required("issues", r.issues);
}
void writeJson(JsonOut& out, const SchematicReport& r) {
  out.put("ports", r.ports);
  out.put("instances", r.instances);
  out.put("skippedParts", r.skippedParts);
  out.put("unmappedParts", r.unmappedParts);
  out.put("issues", r.issues);
}
void readJson(JsonIn& in, SchematicReport::Port& p) {
  in.required("name", p.name);
  in.required("net", p.net);
  in.required("direction", p.direction);
}
void writeJson(JsonOut& out, const SchematicReport::Port& p) {
  out.put("name", p.name);
  out.put("net", p.net);
  out.put("direction", p.direction);
}
void readJson(JsonIn& in, SchematicReport::Instance& i) {
  in.required("reference", i.reference);
  in.required("value", i.value);
  in.required("model", i.model);
}
void writeJson(JsonOut& out, const SchematicReport::Instance& i) {
  out.put("reference", i.reference);
  out.put("value", i.value);
  out.put("model", i.model);
}
void readJson(JsonIn& in, SchematicReport::Part& p) {
  in.required("reference", p.reference);
  in.required("value", p.value);
}
void writeJson(JsonOut& out, const SchematicReport::Part& p) {
  out.put("reference", p.reference);
  out.put("value", p.value);
}
void readJson(JsonIn& in, SchematicReport::Issue& i) {
  in.required("kind", i.kind);
  in.optional("net", i.net);
  in.required("pins", i.pins);
  in.optional("pulseNanoseconds", i.pulseNanoseconds);
  in.optional("resistor", i.resistor);
  in.optional("capacitor", i.capacitor);
}
void writeJson(JsonOut& out, const SchematicReport::Issue& i) {
  out.put("kind", i.kind);
  out.put("net", i.net);
  out.put("pins", i.pins);
  out.put("pulseNanoseconds", i.pulseNanoseconds);
  out.put("resistor", i.resistor);
  out.put("capacitor", i.capacitor);
}

}  // namespace quarnel
