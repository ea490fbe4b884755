#pragma once
// Watches a programmer's output for a lost USB link to the board's JTAG
// probe: after 20 transfer failures the tool is only hanging or writing
// garbage, so the step is stopped.

#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace quarnel {

class LostLinkWatch {
 public:
  static constexpr int limit = 20;

  /// Counts the line's markers; true exactly once, for the line that
  /// brings the count to the limit. Lines without a marker take no lock.
  bool observe(std::string_view line);

  /// Hands over the stop of the step's child. When the watch fired before,
  /// the stop is requested now, so a firing before this call is not lost.
  void attach(std::stop_source stop);
  /// Requests the attached stop, if any (called when `observe` fired).
  void stopChild();

  bool stopped() const;
  int count() const;
  std::optional<std::string> lastMarker() const;

 private:
  mutable std::mutex mutex_;
  int count_ = 0;
  bool stopped_ = false;
  std::optional<std::string> lastMarker_;
  std::optional<std::stop_source> child_;
};

}  // namespace quarnel
