/*
 * Answers a search of the core library. librarySearch gets the matches, orders them by how well
 * they suit the family, cuts the list to the limit and turns each remaining core into a result
 * through coreResult. The small text helpers keep ports, parameters and licences short;
 * licenceKindText and measurementResult also serve the detailed answer for a single core. The JSON
 * pairs at the end must keep the same keys on both sides.
 */
#include "answers/LibrarySearch.hpp"

#include "library/CoreLibrary.hpp"
#include "library/SPDXLicence.hpp"
#include "support/TextCompare.hpp"

#include <algorithm>
#include <ranges>

namespace quarnel::AgentSummary {
namespace {

// A missing list allows every value, while a list that is present but empty allows none. The
// comparison is exact, so upper and lower case matter.
bool listAllows(const std::optional<std::vector<std::string>>& list, const std::string& value) {
  return !list || std::ranges::find(*list, value) != list->end();
}

/// 0: allowed and tested on the family, 1: allowed, 2: not allowed.
int familyGroup(const CoreManifest& manifest, const std::string& family, const std::optional<std::string>& device) {
  // The device is lower-cased before the lookup, so entries of requiresDevices match only in lower
  // case; the family is compared as given. Without a device its list isn't looked at, and a core
  // limited to certain devices still counts as allowed.
  const bool allowed = listAllows(manifest.requiresFamilies, family) &&
                       (!device || listAllows(manifest.requiresDevices, asciiLower(*device)));
  if (!allowed) return 2;
  const auto* result = manifest.result(family);
  // A core with no result for the family and one with an untested result land in the same group.
  return result && result->tested ? 0 : 1;
}

// Merges "present but empty" into "missing", so that callers have one case to test.
template <class T>
std::optional<std::vector<T>> nonEmpty(const std::optional<std::vector<T>>& list) {
  return list && !list->empty() ? list : std::nullopt;
}

LibraryCoreResult coreResult(const LibraryCore& core, const std::optional<std::string>& family,
                             const std::map<std::string, std::string>& installed) {
  const auto& m = core.manifest;
  // The braces fill the first seven members by position, so this order must follow the struct's;
  // the members after description start out empty and are set below.
  LibraryCoreResult result{m.id, m.name, m.version, core.packID, m.licence, licenceKindText(m.licence),
                           m.description};
  for (const auto& port : m.ports) result.ports.push_back(portText(port));
  if (const auto parameters = nonEmpty(m.parameters)) {
    result.parameters.emplace();
    for (const auto& parameter : *parameters) result.parameters->push_back(parameterText(parameter));
  }
  // Only lists where empty and missing mean the same go through nonEmpty. requiresFamilies and
  // requiresDevices below are copied unchanged, because an empty one allows nothing.
  result.dependencies = nonEmpty(m.dependencies);
  // Needs both a family in the search and an entry for it in the manifest; otherwise measured
  // stays unset. Results on other families aren't mentioned.
  if (family && m.families)
    if (const auto found = m.families->find(*family); found != m.families->end())
      result.measured = measurementResult(*family, found->second);
  if (m.simulationOnly.value_or(false)) result.simulationOnly = true;
  result.requiresFamilies = m.requiresFamilies;
  result.requiresDevices = m.requiresDevices;
  // Looked up by the manifest's id; the value is the version the project recorded, which may
  // differ from the library's.
  if (const auto found = installed.find(m.id); found != installed.end()) result.inProject = found->second;
  return result;
}

}  // namespace

std::string licenceKindText(std::string_view licence) {
  return std::string(jsonName(SPDXLicence::kindOf(licence).kind));
}

std::string portText(const CoreManifest::Port& port) {
  const auto direction = std::string(jsonName(port.dir));
  // A width of 8 gives "[7:0]". A missing width, 0 or 1 gives no range, so a one-bit port reads
  // like "in clk".
  if (port.width && *port.width >= 2) return direction + " [" + std::to_string(*port.width - 1) + ":0] " + port.name;
  return direction + " " + port.name;
}

std::string parameterText(const CoreManifest::Parameter& parameter) {
  if (!parameter.defaultValue) return parameter.name;
  return parameter.name + " = " + std::to_string(*parameter.defaultValue);
}

CoreMeasurementResult measurementResult(const std::string& family, const CoreManifest::FamilyResult& result) {
  return {family, result.tested, result.device, result.resources, result.fmaxMHz};
}

LibrarySearch librarySearch(const std::vector<LibraryCore>& cores, const std::optional<std::string>& query,
                            const std::optional<std::string>& family, const std::optional<std::string>& device,
                            const std::map<std::string, std::string>& installed) {
  // The matches are pointers to cores. coreResult copies what it needs, so the answer holds none
  // of them.
  auto matches = CoreLibrary::search(query.value_or(""), std::nullopt, std::nullopt, cores);
  // The sort must come before the cut, or a tested core far down the list could be lost. It is
  // stable, so cores of one group keep the search's order: groups 1, 0, 1 become the second core,
  // then the first, then the third. Cores that aren't allowed move to the end but stay in. Without
  // a family the device has no effect.
  if (family)
    std::ranges::stable_sort(matches, {}, [&](const LibraryCore* core) {
      return familyGroup(core->manifest, *family, device);
    });
  LibrarySearch answer;
  // An empty query isn't echoed, so it looks the same as none.
  if (query && !query->empty()) answer.query = query;
  answer.family = family;
  for (const auto* core : matches | std::views::take(librarySearchLimit))
    answer.cores.push_back(coreResult(*core, family, installed));
  // With 25 matches the answer lists 20 and moreCores is 5. The test also keeps the unsigned
  // subtraction from wrapping when there are fewer matches than the limit.
  if (matches.size() > librarySearchLimit) answer.moreCores = std::int64_t(matches.size() - librarySearchLimit);
  answer.note = librarySearchNote;
  return answer;
}

void writeJson(JsonOut& out, const CoreMeasurementResult& r) {
  out.put("family", r.family);
  out.put("tested", r.tested);
  out.put("device", r.device);
  out.put("resources", r.resources);
  out.put("fmaxMHz", r.fmaxMHz);
}

void readJson(JsonIn& in, CoreMeasurementResult& r) {
  in.required("family", r.family);
  in.required("tested", r.tested);
  in.optional("device", r.device);
  in.optional("resources", r.resources);
  in.optional("fmaxMHz", r.fmaxMHz);
}

void writeJson(JsonOut& out, const LibraryCoreResult& r) {
  out.put("id", r.id);
  out.put("name", r.name);
  out.put("version", r.version);
  out.put("pack", r.pack);
  out.put("licence", r.licence);
  out.put("licenceKind", r.licenceKind);
  out.put("description", r.description);
  // These ports are lines made by portText, whereas LibraryCoreDetail writes records under the
  // same key, so the two answers can't be read with each other's reader.
  out.put("ports", r.ports);
  out.put("parameters", r.parameters);
  out.put("dependencies", r.dependencies);
  out.put("measured", r.measured);
  out.put("simulationOnly", r.simulationOnly);
  out.put("requiresFamilies", r.requiresFamilies);
  out.put("requiresDevices", r.requiresDevices);
  out.put("inProject", r.inProject);
}

void readJson(JsonIn& in, LibraryCoreResult& r) {
  in.required("id", r.id);
  in.required("name", r.name);
  in.required("version", r.version);
  in.required("pack", r.pack);
  in.required("licence", r.licence);
  in.required("licenceKind", r.licenceKind);
  in.required("description", r.description);
  in.required("ports", r.ports);
  in.optional("parameters", r.parameters);
  in.optional("dependencies", r.dependencies);
  in.optional("measured", r.measured);
  in.optional("simulationOnly", r.simulationOnly);
  in.optional("requiresFamilies", r.requiresFamilies);
  in.optional("requiresDevices", r.requiresDevices);
  in.optional("inProject", r.inProject);
}

void writeJson(JsonOut& out, const LibrarySearch& s) {
  out.put("query", s.query);
  out.put("family", s.family);
  out.put("cores", s.cores);
  // Unset when the list holds all the matches.
  out.put("moreCores", s.moreCores);
  out.put("note", s.note);
}

void readJson(JsonIn& in, LibrarySearch& s) {
  in.optional("query", s.query);
  in.optional("family", s.family);
  in.required("cores", s.cores);
  in.optional("moreCores", s.moreCores);
  in.required("note", s.note);
}

}  // namespace quarnel::AgentSummary
