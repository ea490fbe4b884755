#pragma once
// How a filter reads for the user: frequencies, the names of kinds,
// responses and designs, the sentence of each problem of a request and the
// cost line of an estimate. The filter sheet, its settings section, the
// window's write failures and the agent's approval texts share them, so a
// problem reads the same wherever it is reported.

#include "generators/FilterRequest.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

struct FilterText {
  /// One to three significant digits in the user's locale, in kHz from
  /// 1000 Hz on (the unit follows the value before rounding): "48 kHz",
  /// "1.5 kHz", "440 Hz", "1,000 Hz" for 999.6.
  static std::string frequencyText(double hertz);
  /// "FIR (taps)", "IIR (sections)".
  static std::string kindName(FilterRequest::Kind kind);
  /// "Low-pass", "Band-stop (notch)", ...
  static std::string responseName(FilterRequest::Response response);
  /// "Butterworth (flat)", "Chebyshev I (steeper, ripple)".
  static std::string designName(FilterRequest::Design design);
  /// The one sentence of a request's problem.
  static std::string issueText(FilterRequest::Issue issue);
  /// "2 × SB_MAC16" for each multiplier cell type of a cost's cells, in no
  /// particular order.
  static std::vector<std::string> multiplierCells(const std::map<std::string, std::int64_t>& cells);
  /// "2 × SB_MAC16, 412 logic cells", or "No multiplier block: 412 logic
  /// cells"; the multiplier texts in plain string order.
  static std::string costText(const std::map<std::string, std::int64_t>& cells, std::int64_t fabricCells);
};

/// Whether a yosys cell type is a multiplier (a DSP or MAC block, or a
/// hard multiplier): its lower-cased name holds "mult", "mac" or "dsp", or
/// ends in "_mul". yosys's own "$mul" is none: it is logic once mapped.
bool isMultiplierCellType(std::string_view type);

}  // namespace quarnel
