#pragma once
// The phases every installer of a downloaded package reports: the pack,
// toolchain and agent CLI installers name these (and add their own).

#include <cstdint>

namespace quarnel {

struct InstallPhases {
  struct Downloading {
    std::int64_t received = 0;
    std::int64_t total = 0;
    friend bool operator==(const Downloading&, const Downloading&) = default;
  };
  struct Verifying {
    friend bool operator==(const Verifying&, const Verifying&) = default;
  };
  struct Finishing {
    friend bool operator==(const Finishing&, const Finishing&) = default;
  };
};

}  // namespace quarnel
