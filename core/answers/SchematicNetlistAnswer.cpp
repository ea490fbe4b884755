/*
 * Answers questions about a KiCad schematic and the Verilog generated from it: the whole netlist,
 * one part or one net. schematicNetlist first builds a PartLookup, which joins netlist, generation
 * result and models, and the other helpers take names, models and signals from it. A part or net
 * that isn't found comes back as a SchematicQueryError with a few names to try instead. The full
 * lists are shortened and count what they leave out, while a query for a single net shows all its
 * pins. The JSON functions at the end carry the answers.
 */
#include "answers/SchematicNetlistAnswer.hpp"

#include "support/TextCompare.hpp"
#include "support/TextLines.hpp"

#include <algorithm>
#include <functional>
#include <set>

namespace quarnel::AgentSummary {

namespace {

/// What the generation made of the parts, looked up once per answer.
struct PartLookup {
  // Held by reference, not copied: netlist, result and models must outlive the lookup. It is
  // created and used inside one call of schematicNetlist.
  const KiCadNetlist& netlist;
  const SchematicToVerilog::Result& result;
  const SchematicModels& models;
  std::map<std::string, std::string> modelled;  ///< reference to model
  std::set<std::string> unmapped;

  // The two report lists are turned into a map and a set, so each later question is a lookup and
  // not a search. If a reference occurs twice, emplace keeps the first model.
  PartLookup(const KiCadNetlist& n, const SchematicToVerilog::Result& r, const SchematicModels& m)
      : netlist(n), result(r), models(m) {
    for (const auto& instance : r.report.instances) modelled.emplace(instance.reference, instance.model);
    for (const auto& part : r.report.unmappedParts) unmapped.insert(part.reference);
  }
  // A model wins over an entry in the unmapped list. A part in neither list, which the generation
  // reported nothing about, is notLogic.
  std::string status(const std::string& reference) const {
    if (modelled.contains(reference)) return "modelled";
    return unmapped.contains(reference) ? "noModel" : "notLogic";
  }
  std::optional<std::string> model(const std::string& reference) const {
    const auto found = modelled.find(reference);
    return found == modelled.end() ? std::nullopt : std::optional(found->second);
  }
  /// The model's port for a modelled part's pin.
  std::optional<std::string> modelPort(const KiCadNetlist::Component& component, const std::string& pin) const {
    if (!modelled.contains(component.reference)) return std::nullopt;
    // The library part's name is tried first, then the value, for symbols where only the value
    // holds the part number. If neither gives a number, there is no port name.
    auto key = SchematicPartModel::logicPartNumber(component.part);
    if (!key) key = SchematicPartModel::logicPartNumber(component.value);
    if (!key) return std::nullopt;
    const auto model = models.find(*key);
    if (model == models.end()) return std::nullopt;
    // A pin the model doesn't list gives no name either, so the callers can fall back to the
    // library's pin name.
    const auto port = model->second.pins.find(pin);
    return port == model->second.pins.end() ? std::nullopt : std::optional(port->second.name);
  }
  // The model's port name is preferred because it is the one used with the Verilog model. The
  // library pin's name comes second, and may itself be absent.
  std::optional<std::string> functionName(const std::string& reference, const std::string& pin) const {
    if (const auto* component = netlist.component(reference))
      if (auto port = modelPort(*component, pin)) return port;
    const auto* libraryPin = netlist.libraryPin(reference, pin);
    return libraryPin ? libraryPin->name : std::nullopt;
  }
  // Signals are keyed by the net's full name as the netlist writes it, with any leading slash. A
  // net without a signal gives nullopt.
  std::optional<std::string> verilogName(const std::string& net) const {
    const auto found = result.signals.find(net);
    return found == result.signals.end() ? std::nullopt : std::optional(found->second);
  }
};

// Absent and empty pieces are dropped before joining, so no double spaces appear: "U1.3", nullopt
// and "output" become "U1.3 output". The pieces are taken by value so that their strings can be
// moved.
std::string schematicPinWords(std::vector<std::optional<std::string>> pieces) {
  std::vector<std::string> kept;
  for (auto& piece : pieces)
    if (piece && !piece->empty()) kept.push_back(std::move(*piece));
  return joinedText(kept, " ");
}

// The root sheet is not worth naming, so both an empty path and "/" give nullopt.
std::optional<std::string> schematicSheetOf(const KiCadNetlist::Component& component) {
  if (component.sheetPath.empty() || component.sheetPath == "/") return std::nullopt;
  return component.sheetPath;
}

// Without a limit every pin is listed and morePins stays unset.
SchematicNet netEntry(const KiCadNetlist::Net& net, std::optional<std::size_t> limit, const PartLookup& parts) {
  SchematicNet entry{net.name, parts.verilogName(net.name), {}, std::nullopt};
  for (const auto& node : net.nodes) {
    // Tested before a pin is added, so it triggers only if there is at least one pin too many.
    // With a limit of 8, a net of 12 nodes lists 8 and sets morePins to 4; a net of exactly 8 ends
    // the loop with morePins unset.
    if (limit && entry.pins.size() == *limit) {
      entry.morePins = std::int64_t(net.nodes.size() - *limit);
      break;
    }
    entry.pins.push_back(schematicPinWords({node.reference + "." + node.pin, parts.functionName(node.reference, node.pin), node.type.text}));
  }
  return entry;
}

// KiCad gives a pin that is connected to nothing a net of its own with a name of this form.
bool isUnconnectedNet(const KiCadNetlist::Net& net) { return net.name.starts_with("unconnected-("); }

std::expected<SchematicPartDetail, SchematicQueryError> partDetail(const std::string& query, const PartLookup& parts) {
  const auto& netlist = parts.netlist;
  const auto* component = netlist.component(query);
  // Only when the exact reference fails is case ignored, so "u1" finds U1.
  if (!component) {
    const auto lowered = asciiLower(query);
    const auto found = std::ranges::find_if(netlist.components, [&](const auto& c) { return asciiLower(c.reference) == lowered; });
    if (found != netlist.components.end()) component = &*found;
  }
  if (!component) {
    std::vector<std::string> references;
    for (const auto& c : netlist.components) references.push_back(c.reference);
    return std::unexpected(SchematicQueryError{SchematicQueryError::UnknownPart{query, similarNames(query, references)}});
  }
  // Taken from the component and not from the query, which may differ in case; the lookups below
  // compare exactly.
  const auto& reference = component->reference;
  SchematicPartDetail detail{reference, component->value, parts.model(reference), parts.status(reference),
                             schematicSheetOf(*component), component->library + ":" + component->part, {}};
  // The library part gives the pin list where there is one. Otherwise the pins of all the
  // component's units are joined, so a part split into several units still shows every pin known
  // for it.
  std::vector<std::string> numbers;
  if (const auto* library = netlist.libraryPart(*component))
    for (const auto& pin : library->pins) numbers.push_back(pin.number);
  else
    for (const auto& unit : component->units) numbers.insert(numbers.end(), unit.pins.begin(), unit.pins.end());
  for (const auto& number : numbers) {
    const auto* libraryPin = netlist.libraryPin(reference, number);
    auto name = parts.modelPort(*component, number);
    if (!name && libraryPin) name = libraryPin->name;
    // A finished line reads like "3 Y output → /OUT (OUT)": pin number, name, type, net and the
    // Verilog signal. The pin type falls back to unspecified when the library doesn't know the
    // pin.
    std::string line = schematicPinWords({number, name, libraryPin ? libraryPin->type.text : std::string("unspecified")});
    if (const auto* net = netlist.netOf(reference, number)) {
      line += " \u2192 " + net->name;
      // The signal is added only if the net has one in the generated module.
      if (const auto verilog = parts.verilogName(net->name)) line += " (" + *verilog + ")";
    } else {
      line += " \u2192 (no net)";
    }
    detail.pins.push_back(std::move(line));
  }
  return detail;
}

std::expected<SchematicNet, SchematicQueryError> netDetail(const std::string& query, const PartLookup& parts) {
  const auto& nets = parts.netlist.nets;
  // The name without one leading slash, so "/CLK" and "CLK" can find the same net.
  const std::string bare = query.starts_with('/') ? query.substr(1) : query;
  const auto lowered = asciiLower(query);
  // Ordered from strict to loose. For "CLK" the passes accept the net CLK, then /CLK, then a net
  // whose Verilog signal is CLK, and at last a name equal but for case or one on a sheet, such as
  // /cpu/CLK. The ending is compared with case.
  const std::vector<std::function<bool(const KiCadNetlist::Net&)>> passes = {
      [&](const auto& net) { return net.name == query; },
      [&](const auto& net) { return net.name == "/" + bare || net.name == bare; },
      [&](const auto& net) { return parts.verilogName(net.name) == query; },
      [&](const auto& net) { return asciiLower(net.name) == lowered || net.name.ends_with("/" + bare); },
  };
  // Each pass goes through all nets before the next begins, so an exact name late in the list
  // beats a loose match early in it. The net found is given with all its pins.
  for (const auto& matches : passes)
    if (const auto found = std::ranges::find_if(nets, matches); found != nets.end())
      return netEntry(*found, std::nullopt, parts);
  std::vector<std::string> names;
  for (const auto& net : nets) names.push_back(net.name);
  // The suggestions are searched with the bare name, as a leading slash would hide nets on other
  // sheets: "/CLK" is not part of "/cpu/CLK_EN" only by luck of its path, while "CLK" matches
  // wherever it stands.
  return std::unexpected(SchematicQueryError{SchematicQueryError::UnknownNet{query, similarNames(bare, names)}});
}

// Whatever is neither input nor output reads as inout.
std::string_view portDirectionWord(SchematicPartModel::Direction direction) {
  using D = SchematicPartModel::Direction;
  return direction == D::input ? "in" : direction == D::output ? "out" : "inout";
}

}  // namespace

// Anything but UnknownNet is taken to be UnknownPart. A further alternative needs a branch of its
// own, because std::get throws when the variant holds something else.
std::string SchematicQueryError::message() const {
  if (const auto* net = std::get_if<UnknownNet>(&value))
    return "No net " + net->name + " in the schematic. Nets: " + joinedText(net->similar, ", ") + ".";
  const auto& part = std::get<UnknownPart>(value);
  return "No part " + part.name + " in the schematic. Parts: " + joinedText(part.similar, ", ") + ".";
}

// Candidates containing the query, ignoring case, in their given order: "clk" picks "/CLK" and
// "/cpu/clk_en" but not "RST".
std::vector<std::string> similarNames(const std::string& query, const std::vector<std::string>& candidates) {
  const auto lowered = asciiLower(query);
  std::vector<std::string> similar;
  for (const auto& candidate : candidates)
    if (asciiLower(candidate).find(lowered) != std::string::npos) similar.push_back(candidate);
  // With no match the candidates themselves serve as examples, so the result is empty only if
  // there were none. The cut to five comes after this, so it holds for both cases.
  if (similar.empty()) similar = candidates;
  if (similar.size() > 5) similar.resize(5);
  return similar;
}

// part is looked at before net: if both are given, only the part is answered. With neither, the
// answer holds the full lists.
std::expected<SchematicNetlist, SchematicQueryError> schematicNetlist(
    const KiCadNetlist& netlist, const SchematicToVerilog::Result& result, const SchematicModels& models,
    const std::string& schematic, const std::optional<SchematicLink>& link, const std::optional<std::string>& current,
    const std::optional<std::string>& net, const std::optional<std::string>& part) {
  SchematicNetlist answer;
  answer.schematic = link ? link->path : schematic;
  answer.module = result.module;
  if (!netlist.tool.empty()) answer.kicad = netlist.tool;
  // upToDate is true only if the current text is there and equals the newly generated Verilog
  // character for character; without a current text it is false.
  if (link) answer.imported = SchematicImported{link->file, link->lastImport, current && *current == result.verilog};
  const PartLookup parts(netlist, result, models);

  if (part) {
    auto detail = partDetail(*part, parts);
    if (!detail) return std::unexpected(detail.error());
    answer.part = std::move(*detail);
    return answer;
  }
  if (net) {
    auto entry = netDetail(*net, parts);
    if (!entry) return std::unexpected(entry.error());
    answer.net = std::move(*entry);
    return answer;
  }

  // Each list is created before it is filled, so a schematic with no ports gives an empty list,
  // while an answer for one part or net leaves it unset.
  answer.ports.emplace();
  for (const auto& port : result.report.ports)
    answer.ports->push_back(port.name + " " + std::string(portDirectionWord(port.direction)));
  answer.parts.emplace();
  for (const auto& component : netlist.components)
    answer.parts->push_back({component.reference, component.value, parts.model(component.reference),
                             parts.status(component.reference), schematicSheetOf(component)});
  answer.nets.emplace();
  std::int64_t kept = 0, unconnected = 0;
  for (const auto& entry : netlist.nets) {
    // Sorted out before the limit is checked, so unconnected pins don't take places from real
    // nets. They are only counted, one for each such net.
    if (isUnconnectedNet(entry)) {
      ++unconnected;
      continue;
    }
    // kept goes on counting after the list is full, which the next step needs: with a limit of 40,
    // 45 connected nets would list 40 and give moreNets = 5.
    if (answer.nets->size() < schematicNetLimit) answer.nets->push_back(netEntry(entry, schematicPinLimit, parts));
    ++kept;
  }
  if (kept > std::int64_t(schematicNetLimit)) answer.moreNets = kept - std::int64_t(schematicNetLimit);
  if (unconnected > 0) answer.unconnectedPins = unconnected;
  // notes exists only when the generation reported issues, unlike the lists above, which are
  // present even when empty.
  if (!result.report.issues.empty()) {
    answer.notes.emplace();
    for (const auto& issue : result.report.issues) answer.notes->push_back(issue.message());
  }
  return answer;
}

void writeJson(JsonOut& out, const SchematicImported& value) {
  out.put("file", value.file);
  out.put("lastImport", value.lastImport);
  out.put("upToDate", value.upToDate);
}

void writeJson(JsonOut& out, const SchematicPart& value) {
  out.put("reference", value.reference);
  out.put("value", value.value);
  out.put("model", value.model);
  out.put("status", value.status);
  out.put("sheet", value.sheet);
}

void writeJson(JsonOut& out, const SchematicNet& value) {
  out.put("name", value.name);
  out.put("verilog", value.verilog);
  out.put("pins", value.pins);
  out.put("morePins", value.morePins);
}

void writeJson(JsonOut& out, const SchematicPartDetail& value) {
  out.put("reference", value.reference);
  out.put("value", value.value);
  out.put("model", value.model);
  out.put("status", value.status);
  out.put("sheet", value.sheet);
  out.put("symbol", value.symbol);
  out.put("pins", value.pins);
}

// One writer serves all three kinds of answer; which of the optional fields are set depends on
// what was asked.
void writeJson(JsonOut& out, const SchematicNetlist& value) {
  out.put("schematic", value.schematic);
  out.put("module", value.module);
  out.put("kicad", value.kicad);
  out.put("imported", value.imported);
  out.put("ports", value.ports);
  out.put("parts", value.parts);
  out.put("nets", value.nets);
  out.put("moreNets", value.moreNets);
  out.put("unconnectedPins", value.unconnectedPins);
  out.put("notes", value.notes);
  out.put("part", value.part);
  out.put("net", value.net);
}

// Only lastImport may be absent. The key names here and in the readers below must match the
// writers above.
void readJson(JsonIn& in, SchematicImported& value) {
  in.required("file", value.file);
  in.optional("lastImport", value.lastImport);
  in.required("upToDate", value.upToDate);
}

void readJson(JsonIn& in, SchematicPart& value) {
  in.required("reference", value.reference);
  in.required("value", value.value);
  in.optional("model", value.model);
  in.required("status", value.status);
  in.optional("sheet", value.sheet);
}

void readJson(JsonIn& in, SchematicNet& value) {
  in.required("name", value.name);
  in.optional("verilog", value.verilog);
  in.required("pins", value.pins);
  in.optional("morePins", value.morePins);
}

// model and sheet may be absent, for a part without a model or on the root sheet. The pins are
// read back as finished lines of text, not as separate fields.
void readJson(JsonIn& in, SchematicPartDetail& value) {
  in.required("reference", value.reference);
  in.required("value", value.value);
  in.optional("model", value.model);
  in.required("status", value.status);
  in.optional("sheet", value.sheet);
  in.required("symbol", value.symbol);
  in.required("pins", value.pins);
}

// Only schematic and module are set in every answer, so nothing else may be required: an answer
// for one net has no ports, parts or nets.
void readJson(JsonIn& in, SchematicNetlist& value) {
  in.required("schematic", value.schematic);
  in.required("module", value.module);
  in.optional("kicad", value.kicad);
  in.optional("imported", value.imported);
  in.optional("ports", value.ports);
  in.optional("parts", value.parts);
  in.optional("nets", value.nets);
  in.optional("moreNets", value.moreNets);
  in.optional("unconnectedPins", value.unconnectedPins);
  in.optional("notes", value.notes);
  in.optional("part", value.part);
  in.optional("net", value.net);
}

}  // namespace quarnel::AgentSummary
