/*
 * Declares the answer as plain structs that libraryCoreDetail fills in one call and the writeJson
 * and readJson overloads carry to JSON and back. A std::optional member is one the answer can
 * lack, and the readers rely on that split. The defaulted comparisons cover all members, so a new
 * member takes part in them without further code.
 */
#pragma once
// One IP core in full for an agent: ports and parameters in detail, the
// measurements on every family, the project files adding it would write
// (its dependencies' included), its testbenches, the instantiation to
// paste, its README and the next step.

#include "answers/LibrarySearch.hpp"
#include "library/CoreLibrary.hpp"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quarnel::AgentSummary {

struct LibraryPortDetail {
  std::string name;
  // The JSON name of the manifest's port direction, kept as text.
  std::string dir;
  std::int64_t width = 1;
  std::optional<std::string> description;
  friend bool operator==(const LibraryPortDetail&, const LibraryPortDetail&) = default;
};

struct LibraryParameterDetail {
  std::string name;
  std::optional<std::int64_t> defaultValue;  ///< "default" in JSON
  std::optional<std::string> description;
  friend bool operator==(const LibraryParameterDetail&, const LibraryParameterDetail&) = default;
};

struct LibraryCoreDetail {
  std::string id;
  std::string name;
  std::string version;
  std::string pack;
  std::string licence;
  std::string licenceKind;
  std::string description;
  std::string top;
  std::vector<LibraryPortDetail> ports;
  // libraryCoreDetail sets this only when there is at least one parameter; the same holds for
  // dependencies.
  std::optional<std::vector<LibraryParameterDetail>> parameters;
  std::optional<std::vector<std::string>> dependencies;
  std::vector<CoreMeasurementResult> families;
  std::optional<bool> simulationOnly;
  std::optional<std::vector<std::string>> requiresFamilies;
  std::optional<std::vector<std::string>> requiresDevices;
  // Destination paths in sorted order, not the paths inside the library.
  std::vector<std::string> files;
  std::vector<std::string> testbenches;
  // The source's URL and commit joined as "url @ commit".
  std::optional<std::string> upstream;
  // The version the project has, which can differ from version above.
  std::optional<std::string> inProject;
  std::string instantiation;
  std::optional<std::string> readme;
  std::string note;
  friend bool operator==(const LibraryCoreDetail&, const LibraryCoreDetail&) = default;
};

// An empty installedVersion means the core isn't in the project, and that choice decides the note.
LibraryCoreDetail libraryCoreDetail(const LibraryCore& core, const CoreLibrary& library,
                                    const std::optional<std::string>& installedVersion,
                                    const std::map<std::string, std::string>& parameterBindings,
                                    std::string_view clock = {}, std::optional<double> clockMHz = std::nullopt);

void writeJson(JsonOut& out, const LibraryPortDetail& port);
void readJson(JsonIn& in, LibraryPortDetail& port);
void writeJson(JsonOut& out, const LibraryParameterDetail& parameter);
void readJson(JsonIn& in, LibraryParameterDetail& parameter);
void writeJson(JsonOut& out, const LibraryCoreDetail& detail);
void readJson(JsonIn& in, LibraryCoreDetail& detail);

}  // namespace quarnel::AgentSummary
