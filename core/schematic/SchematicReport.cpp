/*
 * Renders what a schematic import found as text and as JSON. Both wordings of an issue, message()
 * and note(), first build an IssueWords from it, which turns the optional fields into plain
 * strings, and then choose a sentence by kind. For the clock and asynchronous kinds the order of
 * the pins carries meaning: the affected pin comes first and its drivers follow, so the list must
 * not be sorted on its way here. The JSON functions come in read and write pairs that depend on
 * the same key strings.
 */
#include "schematic/SchematicReport.hpp"

#include "support/DurationText.hpp"
#include "support/TextLines.hpp"

namespace quarnel {

namespace {

// The pieces of an issue that its line and its note are made of.
struct IssueWords {
  std::string net;    ///< without the root sheet's "/"
  std::string pins;   ///< all of them, joined
  std::string first;  ///< the first pin
  std::string rest;   ///< the pins after the first, joined
  std::string duration;
  std::string rc;  ///< the resistor and the capacitor that set a pulse

  // Missing fields still give text that can be joined: no net or no pins give empty strings, and
  // no pulse gives "?". The size tests guard front() and begin() + 1, which are undefined on an
  // empty vector. With the pins U3.3, U2.5 and U2.6, `first` is "U3.3" and `rest` is "U2.5, U2.6".
  explicit IssueWords(const SchematicReport::Issue& issue)
      : net(issue.net.value_or("")),
        pins(joinedText(issue.pins, ", ")),
        first(issue.pins.empty() ? "" : issue.pins.front()),
        rest(issue.pins.size() < 2 ? "" : joinedText({issue.pins.begin() + 1, issue.pins.end()}, ", ")),
        duration(issue.pulseNanoseconds ? formatSignificant(*issue.pulseNanoseconds * 1e6) : "?") {
    // Works on the copy, so the issue keeps its full net name. Just one slash goes: "/CLK" becomes
    // "CLK", and "/cpu/CLK" becomes "cpu/CLK".
    if (net.starts_with('/')) net.erase(0, 1);
    // Gathered in a list so that the separator appears only when both are known: "R1 10k, C1
    // 100n", or "C1 100n" alone when no resistor was found.
    std::vector<std::string> parts;
    if (issue.resistor) parts.push_back(*issue.resistor);
    if (issue.capacitor) parts.push_back(*issue.capacitor);
    rc = joinedText(parts, ", ");
  }
};

// The net as the notes name it, in typographic quotation marks.
std::string quoted(const std::string& net) { return "\u201c" + net + "\u201d"; }

}  // namespace

// The switch has no default, so a compiler can warn when a new kind is added without a text.
std::string SchematicReport::Issue::message() const {
  const IssueWords w(*this);
  switch (kind) {
    case Kind::floatingInput: return "inputs on no net, tied high in the Verilog (TTL reads them so): " + w.pins;
    case Kind::undrivenNet: return "net " + w.net + " has no driver; it feeds " + w.pins;
    case Kind::outputGoesNowhere: return "net " + w.net + " is driven by " + w.pins + " but goes nowhere";
    case Kind::multipleDrivers: return "several outputs drive net " + w.net + ": " + w.pins;
    case Kind::unknownPowerNet:
      return "net " + w.net + " has power pins but isn't named like ground or a supply; taken as a supply";
    // `first` is the clocked pin and `rest` its drivers, in the order in which
    // SchematicRules::check fills the pins.
    case Kind::clockFromLogic:
      return w.first + " is clocked from logic (net " + w.net + ", driven by " + w.rest +
             "): on an FPGA, clock it from the real clock with a clock enable";
    case Kind::rippleClock:
      return w.first + " is clocked by another flip-flop or counter (net " + w.net + ", " + w.rest +
             "): ripple counting; on an FPGA use one clock and enables";
    case Kind::asyncControlFromLogic:
      return w.first + " is set or cleared asynchronously by logic (net " + w.net + ", " + w.rest +
             "): a glitch triggers it; make it synchronous";
    // The pins hold the bare reference here, such as "U4", and there is no net to name. The
    // parentheses go when neither resistor nor capacitor is known.
    case Kind::oneShot:
      return w.pins + " is a one-shot of about " + w.duration + (w.rc.empty() ? "" : " (" + w.rc + ")") +
             ": there is no RC on an FPGA; a counter on the design's clock replaces it";
    case Kind::openCollector:
      return "open-collector outputs on net " + w.net + ": " + w.pins +
             " (wired logic with a pull-up); on an FPGA use an AND/OR";
  }
  // Every case returns, so only a value outside the enumerators gets here.
  return {};
}

// Reads the same fields in the same pin order as message(), so a change in what a kind stores has
// to be carried through both functions.
std::string SchematicReport::Issue::note() const {
  const IssueWords w(*this);
  switch (kind) {
    case Kind::floatingInput: return "Inputs on no net, tied high in the Verilog (TTL reads them so): " + w.pins;
    case Kind::undrivenNet: return "Nothing drives the net " + quoted(w.net) + "; it feeds " + w.pins + ".";
    case Kind::outputGoesNowhere: return w.pins + " drives the net " + quoted(w.net) + ", which goes nowhere.";
    case Kind::multipleDrivers: return "Several outputs drive the net " + quoted(w.net) + ": " + w.pins + ".";
    case Kind::unknownPowerNet:
      return "The net " + quoted(w.net) +
             " has power pins but isn't named like ground or a supply; it is taken as a supply.";
    case Kind::clockFromLogic:
      return w.first + " is clocked from logic (" + quoted(w.net) + ", from " + w.rest +
             "). On an FPGA, use the real clock with a clock enable.";
    case Kind::rippleClock:
      return w.first + " is clocked by another flip-flop or counter (" + quoted(w.net) + ", from " + w.rest +
             "). On an FPGA, use one clock and enables.";
    case Kind::asyncControlFromLogic:
      return w.first + " is set or cleared asynchronously by logic (" + quoted(w.net) + ", from " + w.rest +
             "). A glitch triggers it; make it synchronous on an FPGA.";
    case Kind::oneShot:
      return w.pins + " is a one-shot of about " + w.duration + (w.rc.empty() ? "" : " (" + w.rc + ")") +
             ". On an FPGA, a counter on the design's clock replaces it.";
    case Kind::openCollector:
      return "Open-collector outputs on " + quoted(w.net) + ": " + w.pins +
             ". Wired logic needs a pull-up; on an FPGA, use an AND or OR.";
  }
  return {};
}

// True for exactly the kinds whose note() speaks of an FPGA; the two have to be changed together.
// Every kind is listed, so that a new one has to be sorted into a group.
bool SchematicReport::Issue::isFPGAAdvice() const {
  switch (kind) {
    case Kind::clockFromLogic:
    case Kind::rippleClock:
    case Kind::asyncControlFromLogic:
    case Kind::oneShot:
    case Kind::openCollector: return true;
    case Kind::floatingInput:
    case Kind::undrivenNet:
    case Kind::outputGoesNowhere:
    case Kind::multipleDrivers:
    case Kind::unknownPowerNet: break;
  }
  return false;
}

// For example "U7 74LS00, U8 CD4011BE". The separator isn't escaped, so the result is for reading
// and can't be split back reliably.
std::string SchematicReport::partsText(const std::vector<Part>& parts) {
  std::vector<std::string> texts;
  for (const auto& part : parts) texts.push_back(part.reference + " " + part.value);
  return joinedText(texts, ", ");
}

// The keys must stay equal to those in writeJson, or a report that was written can't be read back.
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
// A model is kept as a string, so a report can be stored and compared without the models
// themselves.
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
  // Which fields are filled depends on the kind: SchematicRules::check gives a one-shot no net,
  // and gives its clock, asynchronous and open-collector issues no pulse, resistor or capacitor.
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
