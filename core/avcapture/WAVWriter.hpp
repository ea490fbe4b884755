#pragma once
// A WAV recording of 16-bit PCM: created with a header that claims no data
// (never over an existing file), samples appended as they arrive, the final
// sizes written into the header at the end. Its owner serialises the calls.

#include "support/FolderBoundary.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <variant>

namespace quarnel {

class WAVWriter {
 public:
  struct Failure {
    /// The folder or the file couldn't be made: the file's name, or the
    /// system's description.
    struct CannotCreate {
      std::string text;
      std::string message() const { return "The recording couldn't be created: " + text; }
      friend bool operator==(const CannotCreate&, const CannotCreate&) = default;
    };
    struct Write {
      std::string text;
      std::string message() const { return "The recording couldn't be written: " + text; }
      friend bool operator==(const Write&, const Write&) = default;
    };
    std::variant<CannotCreate, Write> value;
    std::string message() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  /// The 32-bit size fields bound the samples a file can hold.
  static constexpr std::uint64_t maximumDataBytes = 0xFFFFFFFFull - 36;

  /// The canonical 44-byte header.
  static std::string header(std::int64_t sampleRate, std::int64_t channels, std::uint64_t dataBytes);

  /// Creates the file's folder and the file itself beneath `folder`,
  /// refusing to replace anything at `url`.
  static std::expected<std::unique_ptr<WAVWriter>, Failure> create(const FolderBoundary& folder,
                                                                   std::filesystem::path url, std::int64_t sampleRate,
                                                                   std::int64_t channels);
  ~WAVWriter();
  WAVWriter(const WAVWriter&) = delete;
  WAVWriter& operator=(const WAVWriter&) = delete;

  /// Appends the whole frames among the samples.
  std::expected<void, Failure> append(std::span<const std::int16_t> samples);
  /// Writes the header with the final sizes and closes the file; the
  /// writer is done after it, whatever the outcome.
  std::expected<void, Failure> finish();

  const std::filesystem::path& url() const { return url_; }
  std::int64_t sampleRate() const { return sampleRate_; }
  std::int64_t channels() const { return channels_; }
  std::int64_t frames() const { return frames_; }
  double seconds() const { return sampleRate_ > 0 ? double(frames_) / double(sampleRate_) : 0; }

 private:
  WAVWriter(std::filesystem::path url, std::int64_t sampleRate, std::int64_t channels, int descriptor);

  std::filesystem::path url_;
  std::int64_t sampleRate_;
  std::int64_t channels_;
  int descriptor_;
  std::int64_t frames_ = 0;
};

}  // namespace quarnel
