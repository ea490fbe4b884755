#include "build/FlowBuilder.hpp"
#include "tools/Runner.hpp"

#include <atomic>

namespace quarnel {

bool FlowBuilder::yosysWritesScopeInfo(const std::filesystem::path& yosys) {
  std::atomic<bool> found = false;
  Runner::Request request{yosys, {"-h", "flatten"}};
  request.timeout = std::chrono::seconds(10);
  const auto result = Runner::run(request, [&](const Runner::Line& line) {
    if (line.text.find("-noscopeinfo") != std::string::npos) found = true;
  });
  return result && result->succeeded() && found;
}

}  // namespace quarnel
