#pragma once
// A finding shown beside a line of the editor.

#include "flow/BuildDiagnostic.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace quarnel {

struct EditorDiagnostic {
  enum class Severity { note, warning, error };
  enum class Source { tools, lint };

  std::int64_t line = 0;
  std::optional<std::int64_t> column;
  Severity severity = Severity::error;
  std::string message;
  Source source = Source::tools;
  friend bool operator==(const EditorDiagnostic&, const EditorDiagnostic&) = default;

  /// The highest severity of each line that has any.
  static std::map<std::int64_t, Severity> byLine(const std::vector<EditorDiagnostic>& diagnostics);
  /// The diagnostics of a line, most severe first, otherwise in list order.
  static std::vector<EditorDiagnostic> onLine(std::int64_t line, const std::vector<EditorDiagnostic>& diagnostics);
  /// The problems a tool reported on one file (`file` canonical); paths in
  /// tool output are taken relative to the project folder `root`.
  static std::vector<EditorDiagnostic> forFile(const std::vector<BuildDiagnostic>& problems, Source source,
                                               const std::filesystem::path& file, const std::filesystem::path& root);
};

}  // namespace quarnel
