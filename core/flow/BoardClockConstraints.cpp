// The clocks that a Gowin board's CST files give their own frequency: the
// placer constrains only the one frequency it is given, so the others need
// lines of their own.

#include "boards/ConstraintReader.hpp"
#include "flow/FlowBuilder.hpp"

#include <cmath>

namespace quarnel {

std::vector<std::string> FlowBuilder::boardClockConstraints(const std::vector<std::string>& texts,
                                                            const std::set<std::string>& ports,
                                                            std::optional<double> projectMHz) {
  std::vector<std::string> lines;
  std::set<std::string> done;
  for (const auto& text : texts) {
    for (const auto& assignment : ConstraintReader::parse(text, ConstraintFormat::cst).assignments) {
      const auto frequency = assignment.frequencyMHz;
      if (!frequency || !(*frequency > 0) || !ports.contains(assignment.name) || done.contains(assignment.name))
        continue;
      done.insert(assignment.name);
      if (projectMHz && *projectMHz == *frequency) continue;
      const auto period = std::round(1'000'000.0 / *frequency) / 1000.0;
      lines.push_back("create_clock -period " + formatMHz(period) + " [get_pins " + assignment.name + "_IBUF_I/O]");
    }
  }
  return lines;
}

}  // namespace quarnel
