/*
 * Asks the given yosys whether it keeps scopes, taking no answer as no.
 */
#include "build/FlowBuilder.hpp"
#include "build/UsageRun.hpp"

namespace quarnel {

bool FlowBuilder::yosysWritesScopeInfo(const std::filesystem::path& yosys) {
  return UsageRun::keepsScopes(yosys).value_or(false);
}

}  // namespace quarnel
