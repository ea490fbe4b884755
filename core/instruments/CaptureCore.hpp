#pragma once
// The logic analyzer's capture core: one fixed module that samples the
// probes into a ring around a trigger, and the values one instantiation
// takes from the project's analyzer settings.

#include "instruments/LogicAnalyzerLayout.hpp"
#include "instruments/LogicAnalyzerSettings.hpp"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

struct CaptureCore {
  /// A probe's bits in the sampled word; lanes lie side by side from bit 0.
  using Lane = LogicAnalyzerLayout::Lane;

  /// The parameter values of one instantiation.
  struct Parameters {
    std::vector<Lane> lanes;
    std::int64_t addressBits = 0;
    std::int64_t preTrigger = 0;
    std::int64_t triggerLSB = 0;
    std::int64_t triggerWidth = 1;
    std::int64_t triggerMode = 0;  ///< 0 always, 1 to 5 the settings' conditions in order
    std::uint64_t triggerValue = 0;
    std::int64_t sampleEvery = 1;
    std::int64_t storeLSB = 0;
    std::int64_t storeWidth = 1;
    std::int64_t storeMode = 0;  ///< 0 stores every sample clock
    std::uint64_t storeValue = 0;
    friend bool operator==(const Parameters&, const Parameters&) = default;

    /// The sample width, WIDTH.
    std::int64_t width() const;
    /// The "#(...)" parameter list of the core's instance.
    std::string instantiationText() const;
  };

  static constexpr std::string_view fileName = "quarnel_la_core.v";
  /// The module text; every build writes the same.
  static const std::string& moduleText();

  /// The instantiation for the settings, with probe widths by path; none
  /// when a probe has no width, there are no probes or the depth is no
  /// power of two above 1.
  static std::optional<Parameters> parameters(const LogicAnalyzerSettings& settings,
                                              const std::map<std::string, std::int64_t>& widths);
};

}  // namespace quarnel
