/*
 * Turns build problems into editor diagnostics for one file and picks them out by line. forFile()
 * shifts the tools' one-based positions to the zero-based ones used here, which byLine() and
 * onLine() then compare as they are.
 */
#include "editor/EditorDiagnostic.hpp"

#include "support/Files.hpp"

#include <algorithm>

namespace quarnel {

std::map<std::int64_t, EditorDiagnostic::Severity> EditorDiagnostic::byLine(const std::vector<EditorDiagnostic>& diagnostics) {
  std::map<std::int64_t, Severity> lines;
  for (const auto& d : diagnostics) {
    auto [it, added] = lines.emplace(d.line, d.severity);
    // Relies on the enum's order, note < warning < error; reordering it would change this result
    // and the sort in onLine().
    if (!added) it->second = std::max(it->second, d.severity);
  }
  return lines;
}

std::vector<EditorDiagnostic> EditorDiagnostic::onLine(std::int64_t line, const std::vector<EditorDiagnostic>& diagnostics) {
  std::vector<EditorDiagnostic> found;
  std::ranges::copy_if(diagnostics, std::back_inserter(found), [&](const auto& d) { return d.line == line; });
  std::ranges::stable_sort(found, std::greater{}, &EditorDiagnostic::severity);
  return found;
}

std::vector<EditorDiagnostic> EditorDiagnostic::forFile(const std::vector<BuildDiagnostic>& problems, Source source,
                                                       const std::filesystem::path& file,
                                                       const std::filesystem::path& root) {
  std::vector<EditorDiagnostic> found;
  std::map<std::string, bool> named;  // tools name one file the same way many times
  for (const BuildDiagnostic& p : problems) {
    if (!p.file || !p.line || *p.line < 1) continue;
    // Caches the verdict for each spelling of a path, so the path is resolved only once per name
    // however many problems carry it.
    auto [it, added] = named.try_emplace(*p.file, false);
    if (added) {
      const std::filesystem::path named(*p.file);
      const std::filesystem::path path = named.is_absolute() ? named : root / named;
      it->second = std::filesystem::path(canonicalPath(path.lexically_normal())) == file;
    }
    if (!it->second) continue;
    const auto severity = p.severity == BuildDiagnostic::Severity::error     ? Severity::error
                          : p.severity == BuildDiagnostic::Severity::warning ? Severity::warning
                                                                              : Severity::note;
    std::optional<std::int64_t> column;
    // A column below 1 is dropped but the problem is kept, unlike a line below 1, which discards
    // it. Column 1 becomes 0.
    if (p.column && *p.column >= 1) column = *p.column - 1;
    found.push_back({*p.line - 1, column, severity, p.message, source});
  }
  return found;
}

}  // namespace quarnel
