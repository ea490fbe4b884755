/*
 * Translates the net and cell names of a timing report into those of the user's design. cell
 * strips the wrapper's instance prefix, clock builds on it and maps the analyzer's own clock nets,
 * and quotedIn applies clock to a finished message.
 */
#include "flow/instrumented/DesignClockNames.hpp"

#include "flow/BuildReport.hpp"
#include "instruments/LAWrapper.hpp"

namespace quarnel {

// A layout that doesn't decode leaves analyzer_ empty, and clock then does no more than cell.
DesignClockNames::DesignClockNames(const std::optional<Json>& logicAnalyzer, bool wrapped) : wrapped_(wrapped) {
  if (logicAnalyzer)
    if (auto layout = decodeJson<LogicAnalyzerLayout>(*logicAnalyzer)) analyzer_ = std::move(*layout);
}

DesignClockNames DesignClockNames::of(const BuildRun& run) {
  return DesignClockNames(run.logicAnalyzer, run.logicAnalyzer.has_value() || run.virtualInputs.has_value());
}

std::string DesignClockNames::clock(std::string_view net) const {
  auto name = cell(cleanNetName(net));
  if (!analyzer_) return name;
  using Transport = LogicAnalyzerLayout::Transport;
  if (name == LAWrapper::internalClock || (name == LAWrapper::readoutClock && analyzer_->transport == Transport::uart))
    return cleanNetName(analyzer_->clock);
  if (name == LAWrapper::readoutClock) return "Logic analyzer readout (JTAG)";
  return name;
}

std::string DesignClockNames::cell(std::string_view path) const {
  constexpr std::string_view top = "u_top.";
  if (wrapped_ && path.starts_with(top)) path.remove_prefix(top.size());
  return std::string(path);
}

std::string DesignClockNames::quotedIn(std::string message, const BuildReport::Timing& timing) const {
  for (const auto& clock : timing.clocks) {
    const auto from = "\u201c" + cleanNetName(clock.name) + "\u201d", to = "\u201c" + this->clock(clock.name) + "\u201d";
    // The quotation marks are part of the text searched for, so a clock's name inside a longer
    // quoted name stays as it is.
    if (from == to) continue;
    for (auto at = message.find(from); at != std::string::npos; at = message.find(from, at + to.size()))
      message.replace(at, from.size(), to);
  }
  return message;
}

}  // namespace quarnel
