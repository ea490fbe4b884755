#pragma once
// Failing JTAG tests print failures by their plain text and results by
// their value, not as raw bytes.

#include "jtag/JTAGScan.hpp"

#include <gtest/gtest.h>

#include <expected>
#include <ostream>

namespace quarnel {

inline void PrintTo(const JTAGScanFailure& failure, std::ostream* os) { *os << failure.text(); }

template <class T>
void PrintTo(const std::expected<T, JTAGScanFailure>& result, std::ostream* os) {
  if (!result) {
    *os << "failure " << result.error().text();
  } else if constexpr (std::is_void_v<T>) {
    *os << "success";
  } else {
    *os << testing::PrintToString(*result);
  }
}

}  // namespace quarnel
