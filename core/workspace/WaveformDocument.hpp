#pragma once
// A VCD shown in the waveform viewer: loaded on a worker thread, with the
// place of its saved view and the alignment comparisons use by default.

#include "simulation/Waveform.hpp"
#include "simulation/WaveformComparison.hpp"
#include "support/Executor.hpp"
#include "support/Failure.hpp"
#include "support/Json.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

namespace quarnel {

class WaveformDocument : public std::enable_shared_from_this<WaveformDocument> {
 public:
  /// The largest dump that is read.
  static constexpr std::int64_t sizeLimit = 512 * 1024 * 1024;

  WaveformDocument(std::filesystem::path url, std::optional<std::filesystem::path> viewURL)
      : url_(std::move(url)), viewURL_(std::move(viewURL)) {}
  WaveformDocument(const WaveformDocument&) = delete;
  WaveformDocument& operator=(const WaveformDocument&) = delete;

  const std::filesystem::path& url() const { return url_; }
  const std::optional<std::filesystem::path>& viewURL() const { return viewURL_; }
  const std::shared_ptr<const Waveform>& waveform() const { return waveform_; }
  bool isLoading() const { return isLoading_; }
  const std::optional<std::string>& error() const { return error_; }
  std::int64_t revision() const { return revision_; }

  /// The alignment a comparison of this waveform starts from.
  std::optional<WaveformComparison::Alignment> alignmentHint;
  /// The viewer's view state (signals, formats, range), when it has one.
  std::optional<Json> view;

  /// Reads the dump away from `executor`; `done` runs there afterwards.
  void load(Executor& executor, std::function<void()> done);
  /// Writes the view state to `viewURL` at once; nothing when there is
  /// no view or no place for it.
  std::expected<void, FileError> saveViewNow() const;

 private:
  std::filesystem::path url_;
  std::optional<std::filesystem::path> viewURL_;
  std::shared_ptr<const Waveform> waveform_;
  bool isLoading_ = false;
  std::optional<std::string> error_;
  std::int64_t revision_ = 0;
  std::jthread loader_;  ///< last member: joined before the rest goes
};

}  // namespace quarnel
