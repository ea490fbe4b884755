/*
 * Checks parsePhaseMarker against a table of whole lines, each paired with the build phase, Done
 * or NotAMarker value it has to yield.
 */
#include "flow/RemotePhaseMarkers.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using BuildPlanPhase = BuildPlan::Phase;
using M = RemotePhaseMarkers;

TEST(RemotePhaseMarkers, ReadsPhasesAndTheEnd) {
  // Matching is exact where it counts: the prefix must open the line, and case matters in both the
  // prefix and the phase name. Extra blanks before the name are accepted, and so is a done without
  // a number.
  std::vector<std::pair<std::string, M::Marker>> cases{
      {"QUARNEL-PHASE placeAndRoute 1765900000000", BuildPlanPhase::placeAndRoute},
      {"QUARNEL-PHASE synthesis 1", BuildPlanPhase::synthesis},
      {"QUARNEL-PHASE  pack 17", BuildPlanPhase::pack},
      {"QUARNEL-PHASE done", M::Done{}},
      {"QUARNEL-PHASE done 12", M::Done{}},
      {"QUARNEL-PHASE", M::NotAMarker{}},
      {"QUARNEL-PHASE    ", M::NotAMarker{}},
      {"quarnel-phase synthesis 1", M::NotAMarker{}},
      {"QUARNEL-PHASE Synthesis 1", M::NotAMarker{}},
      {"QUARNEL-PHASE route 1", M::NotAMarker{}},
      {" QUARNEL-PHASE pack 1", M::NotAMarker{}},
      {"INFO: synthesis done", M::NotAMarker{}},
  };
  for (const auto& [line, expected] : cases) EXPECT_EQ(parsePhaseMarker(line), expected) << line;
}

}  // namespace
}  // namespace quarnel
