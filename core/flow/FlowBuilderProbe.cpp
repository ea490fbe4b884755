#include "flow/FlowBuilder.hpp"
#include "flow/BuildUsage.hpp"

namespace quarnel {

bool FlowBuilder::yosysWritesScopeInfo(const std::filesystem::path& yosys) {
  return BuildUsage::keepsScopes(yosys).value_or(false);
}

}  // namespace quarnel
