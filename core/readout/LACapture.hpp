#pragma once
// One analyzer capture as read back from the board: the samples packed one
// after another with the layout of the build that took them.

#include "readout/LAProtocol.hpp"
#include "instruments/LogicAnalyzerLayout.hpp"

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace quarnel {

struct LACapture {
  LogicAnalyzerLayout layout;
  LAProtocol::Bytes data;  ///< `bytesPerSample` bytes a sample, bits least significant first
  std::int64_t bytesPerSample = 0;
  std::int64_t triggerIndex = 0;
  friend bool operator==(const LACapture&, const LACapture&) = default;

  /// Checks the status against the layout and every sample's length.
  static std::expected<LACapture, LAProtocol::Failure> make(const LogicAnalyzerLayout& layout,
                                                            const LAProtocol::Status& status,
                                                            const std::vector<LAProtocol::Bytes>& samples);

  std::int64_t sampleCount() const;
  /// None when samples aren't evenly spaced (a storage condition) or the
  /// clock's frequency is unknown.
  std::optional<double> picosecondsPerSample() const;
  /// The lane's value in sample `sample`, most significant bit first.
  std::string laneBits(std::int64_t sample, std::int64_t lsb, std::int64_t width) const;
};

}  // namespace quarnel
