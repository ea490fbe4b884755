/*
 * Reads and writes a build problem as JSON, counts problems by severity, and lets them be kept
 * without repeats in a list or hashed container. Equality is the defaulted comparison, and the
 * hash mixes in the same eight fields, so equal diagnostics hash alike. A field added to the
 * struct has to join the reader, the writer and the hash as well.
 */
#include "flow/BuildDiagnostic.hpp"

#include <algorithm>

namespace quarnel {

void readJson(JsonIn& in, BuildDiagnostic& d) {
  in.required("severity", d.severity);
  in.required("message", d.message);
  in.optional("file", d.file);
  in.optional("line", d.line);
  in.optional("column", d.column);
  in.required("tool", d.tool);
  in.optional("code", d.code);
  in.optional("count", d.count);
}

void writeJson(JsonOut& out, const BuildDiagnostic& d) {
  out.put("severity", d.severity);
  out.put("message", d.message);
  out.put("file", d.file);
  out.put("line", d.line);
  out.put("column", d.column);
  out.put("tool", d.tool);
  out.put("code", d.code);
  out.put("count", d.count);
}

std::int64_t problemCount(const std::vector<BuildDiagnostic>& list, BuildDiagnostic::Severity severity) {
  std::int64_t count = 0;
  // Two plain errors and an error with count 12 give 14 for error; an empty list gives 0.
  for (const auto& d : list)
    if (d.severity == severity) count += d.count.value_or(1);
  return count;
}

bool appendUnique(std::vector<BuildDiagnostic>& list, BuildDiagnostic diagnostic) {
  // Count and position are compared too, so the same message on another line is kept.
  if (std::find(list.begin(), list.end(), diagnostic) != list.end()) return false;
  list.push_back(std::move(diagnostic));
  return true;
}

}  // namespace quarnel

namespace {
template <class T>
void mix(std::size_t& seed, const T& value) {
  seed ^= std::hash<T>{}(value) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

// An absent optional mixes in a marker of its own, so that it never hashes
// like any present value by construction.
template <class T>
void mixOptional(std::size_t& seed, const std::optional<T>& value) {
  mix(seed, value.has_value());
  if (value) mix(seed, *value);
}
}  // namespace

std::size_t std::hash<quarnel::BuildDiagnostic>::operator()(const quarnel::BuildDiagnostic& d) const noexcept {
  std::size_t seed = 0;
  mix(seed, static_cast<int>(d.severity));
  mix(seed, d.message);
  mixOptional(seed, d.file);
  mixOptional(seed, d.line);
  mixOptional(seed, d.column);
  mix(seed, d.tool);
  // Same scheme as mixOptional, with the enum mixed in as its number.
  mix(seed, d.code.has_value());
  if (d.code) mix(seed, static_cast<int>(*d.code));
  mixOptional(seed, d.count);
  return seed;
}
