#include "flow/FlowBuilder.hpp"
#include "flow/UsageRun.hpp"

namespace quarnel {

bool FlowBuilder::yosysWritesScopeInfo(const std::filesystem::path& yosys) {
  return UsageRun::keepsScopes(yosys).value_or(false);
}

}  // namespace quarnel
