#pragma once
// The problems a tool's output holds, gathered in bounded time and memory
// whatever the tool printed: a top with wide ports can make yosys print a
// warning for every bit, hundreds of thousands of them.

#include "flow/BuildDiagnostic.hpp"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace quarnel {

class DiagnosticList {
 public:
  /// How many problems of one shape are kept before the rest are counted.
  static constexpr std::size_t perShape = 10;
  /// How many problems are kept in all; past it every new one is counted,
  /// but an error takes the place of the last kept note or warning: the
  /// line that failed a build is never lost for a warning.
  static constexpr std::size_t limit = 500;

  /// Keeps `diagnostic` unless an equal one is kept already or its shape
  /// (tool, severity, code and the message with its numbers taken out) or
  /// the list is full, where it is only counted. Whether it was kept.
  bool add(BuildDiagnostic diagnostic);

  /// The problems kept, in the order given, with one closing problem for
  /// each shape and severity whose rest were counted: "… and N more like
  /// it".
  std::vector<BuildDiagnostic> take() &&;

  /// The problems kept so far, in the order given.
  const std::vector<BuildDiagnostic>& kept() const { return kept_; }

 private:
  struct Shape {
    std::size_t kept = 0;
    std::size_t counted = 0;
    std::size_t last = 0;  ///< the index of its last kept problem
  };
  using Shapes = std::unordered_map<std::string, Shape>;
  /// Drops the last kept problem of the lowest severity below `severity`,
  /// counting it as past the limit. Whether there was one.
  bool makeRoomFor(BuildDiagnostic::Severity severity);
  void countPastLimit(const BuildDiagnostic& diagnostic, std::size_t count);

  std::vector<BuildDiagnostic> kept_;
  std::vector<Shapes::value_type*> shapeOfKept_;  ///< beside `kept_`
  std::array<std::size_t, 3> keptBySeverity_{};
  std::unordered_multimap<std::size_t, std::size_t> byHash_;
  // The hashes of the problems only counted, so that a repeat of one is
  // not counted again.
  std::unordered_set<std::size_t> counted_;
  Shapes shapes_;
  // By severity: the problems of no kept shape once the list was full.
  std::array<std::size_t, 3> countedPastLimit_{};
  std::array<std::optional<BuildDiagnostic>, 3> pastLimitExample_;
};

}  // namespace quarnel
