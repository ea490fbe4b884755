#pragma once
// Library packs the window tests make for themselves: cores in memory for
// a library of their own, or a pack folder written where installed packs
// are read, so that the application's library store finds it on reload.

#include "library/CoreLibrary.hpp"
#include "packs/PackLoader.hpp"

#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace quarnel::test {

struct TestCore {
  std::string id;
  std::string version = "1.0";
  std::string name;
  std::string licence = "MIT";
  /// Extra members of the manifest, each with its leading comma.
  std::string extra;
  /// Modules the RTL instantiates (other cores' tops).
  std::vector<std::string> uses;
  std::string body = "  assign out = in;\n";
};

/// The files of a library pack holding the cores, by path inside the pack.
inline std::map<std::string, std::string> libraryPackFiles(const std::string& id, const std::string& version,
                                                           const std::vector<TestCore>& cores) {
  std::map<std::string, std::string> files;
  files["pack.json"] = R"({"schema": 1, "id": ")" + id + R"(", "name": "Test cores", "version": ")" + version +
                       R"(", "type": "library"})";
  for (const auto& core : cores) {
    const std::string folder = "cores/" + core.id + "/";
    files[folder + "core.json"] =
        R"({"schema": 1, "id": ")" + core.id + R"(", "version": ")" + core.version + R"(", "name": ")" +
        (core.name.empty() ? core.id : core.name) + R"(", "description": "A test core.", "licence": ")" +
        core.licence + R"(", "top": ")" + core.id +
        R"(", "ports": [{"name": "in", "dir": "in"}, {"name": "out", "dir": "out"}])" + core.extra + "}";
    std::string rtl = "module " + core.id + "(input in, output out);\n" + core.body;
    for (const auto& used : core.uses) rtl += "  " + used + " u_" + used + "();\n";
    files[folder + "rtl/" + core.id + ".v"] = rtl + "endmodule\n";
    files[folder + "tb/" + core.id + "_tb.v"] = "module " + core.id + "_tb;\n  initial $display(\"PASS\");\nendmodule\n";
  }
  return files;
}

/// The cores as a library of one pack, built in memory.
inline CoreLibrary libraryOf(const std::string& pack, const std::vector<TestCore>& cores) {
  Pack made;
  made.manifest = {1, pack, "Test cores", "1.0", PackType::library, {}, {}, {}};
  for (auto& [path, text] : libraryPackFiles(pack, "1.0", cores))
    if (path != "pack.json") made.contents[path] = text;
  return CoreLibrary::build({made});
}

/// Writes the pack where installed packs are read: <folder>/<id>/<version>/.
inline void installLibraryPack(const std::filesystem::path& installedPacks, const std::string& id,
                               const std::string& version, const std::vector<TestCore>& cores) {
  for (const auto& [path, text] : libraryPackFiles(id, version, cores)) {
    const auto file = installedPacks / id / version / path;
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
  }
}

}  // namespace quarnel::test
