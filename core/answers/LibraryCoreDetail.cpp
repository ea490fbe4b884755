/*
 * Turns one library core into the full answer an agent reads. libraryCoreDetail copies what the
 * manifest states and adds what has to be worked out: the files of the dependency closure, the
 * testbench names, the instantiation text and a next step that depends on whether the project has
 * the core. The JSON functions come in pairs that must keep the same keys; the readers take a
 * field as optional exactly where its struct member is a std::optional.
 */
#include "answers/LibraryCoreDetail.hpp"

#include "answers/AddCoreSummary.hpp"
#include "library/CoreAdding.hpp"

#include <algorithm>
#include <ranges>
#include <set>

namespace quarnel::AgentSummary {
namespace {

// Lets the library collect the closure, maps each file path to its place in the project and
// returns the places sorted.
std::vector<std::string> addedFiles(const LibraryCore& core, const CoreLibrary& library) {
  std::set<std::string> visited;
  std::vector<const LibraryCore*> closure;
  library.collectDependencies(core, visited, closure);
  std::vector<std::string> files;
  // destinationPath gets the id of the core that owns the file, so a dependency's files are placed
  // under that dependency's id and not under the id of the core asked about. A file for which it
  // answers nothing isn't listed.
  for (const auto* each : closure)
    for (const auto& path : each->files | std::views::keys)
      if (auto destination = CoreAdding::destinationPath(path, each->id())) files.push_back(std::move(*destination));
  // Sorting makes the answer independent of the order in which the closure was collected. Equal
  // paths would both stay, as nothing here removes duplicates.
  std::ranges::sort(files);
  return files;
}

}  // namespace

LibraryCoreDetail libraryCoreDetail(const LibraryCore& core, const CoreLibrary& library,
                                    const std::optional<std::string>& installedVersion,
                                    const std::map<std::string, std::string>& parameterBindings,
                                    std::string_view clock, std::optional<double> clockMHz) {
  const auto& m = core.manifest;
  LibraryCoreDetail detail;
  detail.id = m.id;
  detail.name = m.name;
  detail.version = m.version;
  detail.pack = core.packID;
  detail.licence = m.licence;
  detail.licenceKind = licenceKindText(m.licence);
  detail.description = m.description;
  detail.top = m.top;
  // The braces fill LibraryPortDetail by position, so this order must follow the order of its
  // members.
  for (const auto& port : m.ports)
    detail.ports.push_back({port.name, std::string(jsonName(port.dir)), port.bits(), port.description});
  // A missing list and an empty one are answered alike, with no parameters at all. The optional
  // has to be emplaced before the loop, since push_back through an empty optional is undefined.
  if (m.parameters && !m.parameters->empty()) {
    detail.parameters.emplace();
    for (const auto& parameter : *m.parameters)
      detail.parameters->push_back({parameter.name, parameter.defaultValue, parameter.description});
  }
  if (m.dependencies && !m.dependencies->empty()) detail.dependencies = m.dependencies;
  // value_or returns a map by value, which the range-for keeps alive for the whole loop. Without
  // measurements the loop doesn't run and families stays an empty list.
  for (const auto& [family, result] : m.families.value_or(std::map<std::string, CoreManifest::FamilyResult>{}))
    detail.families.push_back(measurementResult(family, result));
  // False and missing both leave the field unset, so it is only ever true here.
  if (m.simulationOnly.value_or(false)) detail.simulationOnly = true;
  // Copied as they are, unlike parameters and dependencies: listAllows in the search takes an
  // empty list as allowing nothing and a missing one as allowing everything, so the two mustn't be
  // merged.
  detail.requiresFamilies = m.requiresFamilies;
  detail.requiresDevices = m.requiresDevices;
  detail.files = addedFiles(core, library);
  detail.testbenches = testbenchNames(core);
  if (m.upstream) detail.upstream = m.upstream->url + " @ " + m.upstream->commit;
  detail.inProject = installedVersion;
  detail.instantiation = core.instantiationText(std::nullopt, parameterBindings, "", clock, clockMHz);
  // The lookup is by this exact name, upper case included; a core without such a file gets no
  // readme.
  if (const auto readme = core.files.find("README.md"); readme != core.files.end()) detail.readme = readme->second;
  // Only the presence of an installed version counts, not whether it equals detail.version: with
  // 1.0 in the project and 1.2 in the library the note still says the core is there, and names
  // 1.0.
  detail.note = installedVersion
                    ? "Already in the project (version " + *installedVersion + "); instantiate it, don't add it again."
                    : "Add it with add_core, then instantiate it with your own edit tools; connect every port.";
  return detail;
}

void writeJson(JsonOut& out, const LibraryPortDetail& p) {
  out.put("name", p.name);
  out.put("dir", p.dir);
  out.put("width", p.width);
  out.put("description", p.description);
}

void readJson(JsonIn& in, LibraryPortDetail& p) {
  in.required("name", p.name);
  in.required("dir", p.dir);
  in.required("width", p.width);
  in.optional("description", p.description);
}

void writeJson(JsonOut& out, const LibraryParameterDetail& p) {
  out.put("name", p.name);
  // The key is "default", a C++ keyword, which is why the member has another name; the reader
  // below must use the same key.
  out.put("default", p.defaultValue);
  out.put("description", p.description);
}

void readJson(JsonIn& in, LibraryParameterDetail& p) {
  in.required("name", p.name);
  in.optional("default", p.defaultValue);
  in.optional("description", p.description);
}

void writeJson(JsonOut& out, const LibraryCoreDetail& d) {
  out.put("id", d.id);
  out.put("name", d.name);
  out.put("version", d.version);
  out.put("pack", d.pack);
  out.put("licence", d.licence);
  out.put("licenceKind", d.licenceKind);
  out.put("description", d.description);
  out.put("top", d.top);
  out.put("ports", d.ports);
  out.put("parameters", d.parameters);
  out.put("dependencies", d.dependencies);
  out.put("families", d.families);
  out.put("simulationOnly", d.simulationOnly);
  out.put("requiresFamilies", d.requiresFamilies);
  out.put("requiresDevices", d.requiresDevices);
  out.put("files", d.files);
  out.put("testbenches", d.testbenches);
  out.put("upstream", d.upstream);
  out.put("inProject", d.inProject);
  out.put("instantiation", d.instantiation);
  out.put("readme", d.readme);
  out.put("note", d.note);
}

void readJson(JsonIn& in, LibraryCoreDetail& d) {
  in.required("id", d.id);
  in.required("name", d.name);
  in.required("version", d.version);
  in.required("pack", d.pack);
  in.required("licence", d.licence);
  in.required("licenceKind", d.licenceKind);
  in.required("description", d.description);
  in.required("top", d.top);
  in.required("ports", d.ports);
  in.optional("parameters", d.parameters);
  in.optional("dependencies", d.dependencies);
  in.required("families", d.families);
  in.optional("simulationOnly", d.simulationOnly);
  in.optional("requiresFamilies", d.requiresFamilies);
  in.optional("requiresDevices", d.requiresDevices);
  in.required("files", d.files);
  in.required("testbenches", d.testbenches);
  in.optional("upstream", d.upstream);
  in.optional("inProject", d.inProject);
  in.required("instantiation", d.instantiation);
  in.optional("readme", d.readme);
  in.required("note", d.note);
}

}  // namespace quarnel::AgentSummary
