#pragma once
// The alert a window or the welcome view shows after a chip
// identification (or a pin capture): a new id for every notice, so two
// notices with the same text are still two alerts.

#include "support/Uuid.hpp"

#include <string>

namespace quarnel {

struct IdentifyNotice {
  Uuid id = Uuid::random();
  std::string title;
  std::string message;
  friend bool operator==(const IdentifyNotice&, const IdentifyNotice&) = default;
};

}  // namespace quarnel
