#include "programmers/LostLinkWatch.hpp"

#include "programmers/Programmer.hpp"

namespace quarnel {

bool LostLinkWatch::observe(std::string_view line) {
  const int markers = Programmer::usbTransferFailureCount(line);
  if (markers < 1) return false;
  const auto marker = Programmer::usbTransferFailureMarker(line);
  std::scoped_lock lock(mutex_);
  count_ += markers;
  lastMarker_ = marker ? std::optional<std::string>(*marker) : std::nullopt;
  if (count_ < limit || stopped_) return false;
  stopped_ = true;
  return true;
}

void LostLinkWatch::attach(std::stop_source stop) {
  bool firedBefore = false;
  {
    std::scoped_lock lock(mutex_);
    child_ = stop;
    firedBefore = stopped_;
  }
  if (firedBefore) stop.request_stop();
}

void LostLinkWatch::stopChild() {
  std::optional<std::stop_source> child;
  {
    std::scoped_lock lock(mutex_);
    child = child_;
  }
  if (child) child->request_stop();
}

bool LostLinkWatch::stopped() const {
  std::scoped_lock lock(mutex_);
  return stopped_;
}

int LostLinkWatch::count() const {
  std::scoped_lock lock(mutex_);
  return count_;
}

std::optional<std::string> LostLinkWatch::lastMarker() const {
  std::scoped_lock lock(mutex_);
  return lastMarker_;
}

}  // namespace quarnel
