// The run state: what the window's build, simulation and programming runs
// record, and the comparison of the last build with the one before it.

#include "workspace/WorkspaceModel.hpp"

#include "flow/RunHistory.hpp"
#include "workspace/BuildChangesSection.hpp"

#include <algorithm>

namespace quarnel {

std::string WorkspaceModel::comparisonSummary(const BuildComparison& comparison) {
  return BuildChangesSection::summary(comparison);
}

}  // namespace quarnel
