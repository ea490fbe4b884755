#pragma once
// What an agent learns when it searches the IP core library: the cores
// whose texts hold its words, usable and tested ones first for its family,
// at most 20, each with its licence, ports, parameters, dependencies, the
// measurement on the family and the version the project has.

#include "library/LibraryCore.hpp"
#include "support/Json.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quarnel::AgentSummary {

struct CoreMeasurementResult {
  std::string family;
  bool tested = false;
  std::optional<std::string> device;
  std::optional<std::map<std::string, std::int64_t>> resources;
  std::optional<double> fmaxMHz;
  friend bool operator==(const CoreMeasurementResult&, const CoreMeasurementResult&) = default;
};

struct LibraryCoreResult {
  std::string id;
  std::string name;
  std::string version;
  std::string pack;
  std::string licence;
  std::string licenceKind;
  std::string description;
  std::vector<std::string> ports;
  std::optional<std::vector<std::string>> parameters;
  std::optional<std::vector<std::string>> dependencies;
  std::optional<CoreMeasurementResult> measured;
  std::optional<bool> simulationOnly;
  std::optional<std::vector<std::string>> requiresFamilies;
  std::optional<std::vector<std::string>> requiresDevices;
  std::optional<std::string> inProject;
  friend bool operator==(const LibraryCoreResult&, const LibraryCoreResult&) = default;
};

struct LibrarySearch {
  std::optional<std::string> query;
  std::optional<std::string> family;
  std::vector<LibraryCoreResult> cores;
  std::optional<std::int64_t> moreCores;
  std::string note;
  friend bool operator==(const LibrarySearch&, const LibrarySearch&) = default;
};

inline constexpr std::size_t librarySearchLimit = 20;
inline constexpr const char* librarySearchNote =
    "search_library with id gives one core in full (README, instantiation). add_core copies a core into "
    "src/lib/<id>/ (Quarnel asks the user first; copyleft licences need their OK). Every core has a testbench; "
    "measured resources are out of context, on the family's reference device.";

/// The library cores matching the query, ordered for the family: allowed
/// and tested, allowed, then not allowed. `installed` maps the project's
/// core ids to their recorded versions.
LibrarySearch librarySearch(const std::vector<LibraryCore>& cores, const std::optional<std::string>& query,
                            const std::optional<std::string>& family, const std::optional<std::string>& device,
                            const std::map<std::string, std::string>& installed);

/// The kind of the licence as an agent reads it: "permissive", "unknown"…
std::string licenceKindText(std::string_view licence);
/// "out [7:0] data", "in clk".
std::string portText(const CoreManifest::Port& port);
/// "WIDTH = 8", or the name alone without a default.
std::string parameterText(const CoreManifest::Parameter& parameter);
CoreMeasurementResult measurementResult(const std::string& family, const CoreManifest::FamilyResult& result);

void writeJson(JsonOut& out, const CoreMeasurementResult& result);
void readJson(JsonIn& in, CoreMeasurementResult& result);
void writeJson(JsonOut& out, const LibraryCoreResult& result);
void readJson(JsonIn& in, LibraryCoreResult& result);
void writeJson(JsonOut& out, const LibrarySearch& search);
void readJson(JsonIn& in, LibrarySearch& search);

}  // namespace quarnel::AgentSummary
