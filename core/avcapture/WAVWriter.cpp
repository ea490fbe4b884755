/*
 * Writes 16-bit samples to a WAV file at explicit offsets, and reads such files back from memory.
 * The frame count alone decides where the next samples go and what size the final header claims,
 * so the descriptor's own position plays no part. The order is create, any number of appends, then
 * finish, after which the descriptor is -1 and both append and finish fail. readWAV is separate
 * from the writer and walks the chunks of a whole file held as bytes.
 */
#include "avcapture/WAVWriter.hpp"

#include "avcapture/AudioAnalysis.hpp"

#include <cerrno>
#include <cstring>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace quarnel {

namespace {

// Puts the lowest byte first whatever the machine's own order: 300 in two bytes is 0x2C, 0x01.
// Bits beyond the given size are dropped.
void putLittle(std::string& bytes, std::uint64_t value, int size) {
  for (int i = 0; i < size; ++i) bytes.push_back(char((value >> (8 * i)) & 0xFF));
}

// The caller must make sure that all the bytes lie inside the text. Each goes through an unsigned
// type first, so 0xFF isn't extended with sign bits.
std::uint64_t little(std::string_view bytes, std::size_t at, int size) {
  std::uint64_t value = 0;
  for (int i = 0; i < size; ++i) value |= std::uint64_t(std::uint8_t(bytes[at + std::size_t(i)])) << (8 * i);
  return value;
}

std::string systemError(int code) { return std::generic_category().message(code); }

// Writes all of `bytes` at `offset`, going on after short writes.
bool writeAllAt(int descriptor, std::string_view bytes, off_t offset) {
  while (!bytes.empty()) {
    const ssize_t written = ::pwrite(descriptor, bytes.data(), bytes.size(), offset);
    // A signal may interrupt the call before anything is written, which is no failure. A result of
    // zero does end the loop, as it would otherwise never finish.
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(std::size_t(written));
    offset += written;
  }
  return true;
}

}  // namespace

std::string WAVWriter::Failure::message() const {
  return std::visit([](const auto& failure) { return failure.message(); }, value);
}

std::string WAVWriter::header(std::int64_t sampleRate, std::int64_t channels, std::uint64_t dataBytes) {
  std::string bytes = "RIFF";
  // The RIFF size leaves out its own first 8 bytes: 4 for "WAVE", 24 for the format chunk and 8
  // for the data chunk's head make 36. With 1000 data bytes it is 1036, in a file of 1044.
  putLittle(bytes, dataBytes + 36, 4);
  bytes += "WAVEfmt ";
  putLittle(bytes, 16, 4);
  putLittle(bytes, 1, 2);
  putLittle(bytes, std::uint64_t(channels), 2);
  putLittle(bytes, std::uint64_t(sampleRate), 4);
  // Bytes per second, then bytes per frame: 48000 Hz in stereo gives 192000 and 4.
  putLittle(bytes, std::uint64_t(sampleRate * channels * 2), 4);
  putLittle(bytes, std::uint64_t(channels * 2), 2);
  putLittle(bytes, 16, 2);
  bytes += "data";
  putLittle(bytes, dataBytes, 4);
  return bytes;
}

WAVWriter::WAVWriter(std::filesystem::path url, std::int64_t sampleRate, std::int64_t channels, int descriptor)
    : url_(std::move(url)), sampleRate_(sampleRate), channels_(channels), descriptor_(descriptor) {}

WAVWriter::~WAVWriter() {
  // Closes a writer that was never finished; its header still claims no data, since append doesn't
  // touch it. After finish the descriptor is -1, so it isn't closed twice.
  if (descriptor_ >= 0) ::close(descriptor_);
}

std::expected<std::unique_ptr<WAVWriter>, WAVWriter::Failure> WAVWriter::create(const FolderBoundary& folder,
                                                                                std::filesystem::path url,
                                                                                std::int64_t sampleRate,
                                                                                std::int64_t channels) {
  // A recording never replaces a file: names are stamps, and two in one
  // second must not overwrite each other.
  auto opened = folder.openFile(url, O_WRONLY | O_CREAT | O_EXCL, 0644);
  // A path that leads out of the folder is reported with its own message, other failures with just
  // the file's name.
  if (!opened)
    return std::unexpected(Failure{Failure::CannotCreate{FolderBoundary::leadsOut(opened.error().code)
                                                              ? opened.error().message()
                                                              : url.filename().string()}});
  // From here on the descriptor has to be closed by hand until the writer owns it.
  const int descriptor = opened->release();
  if (!writeAllAt(descriptor, header(sampleRate, channels, 0), 0)) {
    // Saved first because close may change errno.
    const int code = errno;
    ::close(descriptor);
    return std::unexpected(Failure{Failure::CannotCreate{systemError(code)}});
  }
  // The constructor is private, so std::make_unique can't call it.
  return std::unique_ptr<WAVWriter>(new WAVWriter(std::move(url), sampleRate, channels, descriptor));
}

std::expected<void, WAVWriter::Failure> WAVWriter::append(std::span<const std::int16_t> samples) {
  if (descriptor_ < 0) return std::unexpected(Failure{Failure::Write{systemError(EBADF)}});
  // Less than one frame is no error: nothing is written and the count stays.
  if (channels_ < 1 || samples.size() < std::size_t(channels_)) return {};
  // In stereo, 5 samples give 4 to write; the fifth is dropped and not kept for the next call.
  const std::size_t whole = samples.size() - samples.size() % std::size_t(channels_);
  const std::uint64_t written = std::uint64_t(frames_) * std::uint64_t(channels_) * 2;
  // Checked before any byte is written, so a refused append leaves the recording as it was and
  // finish can still close it properly.
  if (written + whole * 2 > maximumDataBytes)
    return std::unexpected(Failure{Failure::Write{"the recording reached the largest size a WAV file holds"}});
  std::string buffer;
  buffer.reserve(whole * 2);
  for (std::size_t i = 0; i < whole; ++i) putLittle(buffer, std::uint16_t(samples[i]), 2);
  if (!writeAllAt(descriptor_, buffer, off_t(44 + written))) return std::unexpected(Failure{Failure::Write{systemError(errno)}});
  // The count moves only after a full write. If one fails midway, the next append starts at the
  // same offset and finish doesn't count the partial data.
  frames_ += std::int64_t(whole / std::size_t(channels_));
  return {};
}

std::expected<void, WAVWriter::Failure> WAVWriter::finish() {
  if (descriptor_ < 0) return std::unexpected(Failure{Failure::Write{systemError(EBADF)}});
  const std::uint64_t bytes = std::uint64_t(frames_) * std::uint64_t(channels_) * 2;
  const bool wrote = writeAllAt(descriptor_, header(sampleRate_, channels_, bytes), 0);
  // The write's error is saved before close can replace it. The file is closed even if the header
  // failed, and that earlier failure is the one reported.
  const int code = errno;
  const int closed = ::close(descriptor_);
  descriptor_ = -1;
  if (!wrote) return std::unexpected(Failure{Failure::Write{systemError(code)}});
  if (closed != 0) return std::unexpected(Failure{Failure::Write{systemError(errno)}});
  return {};
}

std::optional<AudioAnalysis::Samples> AudioAnalysis::readWAV(std::string_view bytes) {
  if (bytes.size() < 12 || bytes.substr(0, 4) != "RIFF" || bytes.substr(8, 4) != "WAVE" || bytes.size() < 20)
    return std::nullopt;
  Samples result;
  std::int64_t bits = 0;
  // Offsets are 64-bit and every step moves forward, so no chunk size can
  // wrap the walk around or keep it going past the file's end.
  std::uint64_t at = 12;
  const std::uint64_t size = bytes.size();
  while (true) {
    // Reached when the chunks run out before a data chunk is found.
    if (at + 8 > size) return std::nullopt;
    const std::string_view id = bytes.substr(std::size_t(at), 4);
    const std::uint64_t length = little(bytes, std::size_t(at + 4), 4);
    const std::uint64_t body = at + 8;
    if (id == "data") {
      // A length past the end of the file is cut to what is there, so a truncated file still gives
      // its samples. A length of 0 gives none.
      const std::uint64_t end = std::min(body + length, size);
      // The format chunk must come before the data, as the walk ends at the data chunk.
      if (bits != 16 || result.channels <= 0) return std::nullopt;
      // An odd last byte is ignored, being half a sample.
      for (std::uint64_t i = body; i + 1 < end; i += 2)
        result.samples.push_back(std::int16_t(std::uint16_t(little(bytes, std::size_t(i), 2))));
      return result;
    }
    // The subtraction can't wrap, since the check above ensures that the body starts no later than
    // the file's end. Format tags other than 1, plain PCM, are refused.
    if (id == "fmt " && size - body >= 16) {
      if (little(bytes, std::size_t(body), 2) != 1) return std::nullopt;
      result.channels = std::int64_t(little(bytes, std::size_t(body + 2), 2));
      result.sampleRate = std::int64_t(little(bytes, std::size_t(body + 4), 4));
      bits = std::int64_t(little(bytes, std::size_t(body + 14), 2));
    }
    // Chunks are padded to an even length: one of 5 bytes moves the walk on by 8 + 5 + 1 = 14.
    at = body + length + (length % 2);
  }
}

}  // namespace quarnel
