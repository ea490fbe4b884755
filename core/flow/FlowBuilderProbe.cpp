/*
 * Asks BuildUsage whether this yosys keeps scopes, and takes no answer as false.
 */
#include "flow/FlowBuilder.hpp"
#include "flow/BuildUsage.hpp"

namespace quarnel {

bool FlowBuilder::yosysWritesScopeInfo(const std::filesystem::path& yosys, std::stop_token stop) {
  return BuildUsage::keepsScopes(yosys, std::move(stop)).value_or(false);
}

}  // namespace quarnel
