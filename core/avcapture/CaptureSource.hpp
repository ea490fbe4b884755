#pragma once
// The two interfaces the workspace holds its open capture through: the
// adapter's picture and its sound. The application implements them with
// Qt Multimedia; tests and previews replay files through the same
// interfaces. A device that opens may be used: there is no permission.

#include "avcapture/AudioAnalysis.hpp"
#include "avcapture/CaptureDevices.hpp"
#include "avcapture/CapturedFrame.hpp"
#include "avcapture/WAVWriter.hpp"
#include "support/Failure.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quarnel {

class CaptureSource {
 public:
  struct Failure {
    /// The adapter is there but couldn't be set up: the system's reason.
    struct CouldNotOpen {
      std::string reason;
      friend bool operator==(const CouldNotOpen&, const CouldNotOpen&) = default;
    };
    /// No connected device has the adapter's id.
    struct NotFound {
      friend bool operator==(const NotFound&, const NotFound&) = default;
    };
    /// No frame arrived in time, or it couldn't be converted.
    struct NoFrame {
      friend bool operator==(const NoFrame&, const NoFrame&) = default;
    };
    std::variant<CouldNotOpen, NotFound, NoFrame, Cancelled> value;
    friend bool operator==(const Failure&, const Failure&) = default;
  };
  using Started = std::function<void(std::expected<void, Failure>)>;
  using FrameDone = std::function<void(std::expected<CapturedFrame, Failure>)>;

  virtual ~CaptureSource() = default;
  virtual const VideoInputDevice& device() const = 0;
  /// Opens the adapter and starts frames flowing; `done` runs on the main executor.
  virtual void start(Started done) = 0;
  /// Returns at once; waiting requests end with Cancelled.
  virtual void stop() = 0;
  /// The first frame after `skip` further frames (counted from the request
  /// on); NoFrame once `timeout` passes without any frame arriving.
  /// `done` runs on the main executor, exactly once.
  virtual void frame(std::int64_t skip, std::chrono::milliseconds timeout, FrameDone done) = 0;
  /// The newest frame for the live picture, none before the first, and how
  /// many have arrived, so that a preview repaints only what is new.
  virtual std::shared_ptr<const CapturedFrame> latestFrame() const = 0;
  virtual std::int64_t framesSeen() const = 0;
};

class AudioCaptureSource {
 public:
  struct Failure {
    struct CouldNotOpen {
      std::string reason;
      friend bool operator==(const CouldNotOpen&, const CouldNotOpen&) = default;
    };
    struct NotFound {
      friend bool operator==(const NotFound&, const NotFound&) = default;
    };
    std::variant<CouldNotOpen, NotFound> value;
    friend bool operator==(const Failure&, const Failure&) = default;
  };
  /// A finished recording.
  struct Recorded {
    std::filesystem::path url;
    double seconds = 0;
    friend bool operator==(const Recorded&, const Recorded&) = default;
  };
  using Started = std::function<void(std::expected<void, Failure>)>;

  virtual ~AudioCaptureSource() = default;
  virtual const AudioInputDevice& device() const = 0;
  /// Opens the input, plays it and collects levels; `done` on the main executor.
  virtual void start(Started done) = 0;
  /// Stops, and finishes a recording still running.
  virtual void stop() = 0;
  /// 0…1; the caller passes 0 to mute.
  virtual void setVolume(double volume) = 0;
  /// 48 kHz 16-bit stereo into a new file at `url` beneath `folder`.
  virtual std::expected<void, WAVWriter::Failure> startRecording(const FolderBoundary& folder,
                                                                 const std::filesystem::path& url) = 0;
  /// None without a recording; a write that failed during it is reported
  /// after the file is finished.
  virtual std::expected<std::optional<Recorded>, WAVWriter::Failure> stopRecording() = 0;
  /// The loudest levels since the last take, one per channel.
  virtual std::vector<AudioLevel> takePeaks() = 0;
};

}  // namespace quarnel
