#include "editor/EditorDiagnostic.hpp"

#include <algorithm>

namespace quarnel {

std::map<std::int64_t, EditorDiagnostic::Severity> EditorDiagnostic::byLine(const std::vector<EditorDiagnostic>& diagnostics) {
  std::map<std::int64_t, Severity> lines;
  for (const auto& d : diagnostics) {
    auto [it, added] = lines.emplace(d.line, d.severity);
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

}  // namespace quarnel
