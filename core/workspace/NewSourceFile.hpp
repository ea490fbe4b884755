#pragma once
// New source files made from the navigator: a Verilog module file with its
// skeleton, and files chosen outside the project copied into src/. Both
// end up among the project's sources and in the folder tree.

#include "workspace/WorkspaceModel.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

struct NewSourceFile {
  /// Whether a text is a plain Verilog identifier, usable as a module
  /// name and so as a file name.
  static bool isModuleName(std::string_view name);
  /// The module a typed name stands for: the name with a ".v" or ".sv"
  /// ending taken off; none when that is not a plain identifier.
  static std::optional<std::string> moduleNamed(std::string_view typed);
  /// The file of a new, empty module.
  static std::string moduleText(std::string_view module);

  /// Writes `<folder>/<module>.v` (folder project-relative, "" for the
  /// project folder, made when missing) with the skeleton, never over an
  /// existing file, adds it to the sources and opens it.
  static void create(WorkspaceModel& model, std::string_view typed, const std::string& folder,
                     WorkspaceModel::ActionDone done);
  /// Adds files to the project: ones inside it by their path, others
  /// copied into src/ first (never over a file there).
  static void addFiles(WorkspaceModel& model, const std::vector<std::filesystem::path>& files,
                       WorkspaceModel::ActionDone done);
};

}  // namespace quarnel
