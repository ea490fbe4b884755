/*
 * Loads a file as UTF-8 text and saves it back, using file stamps to notice when the disk copy
 * changed in between. The read step records the stamp that belongs to its bytes, and unless
 * forced, a save compares that record with the disk before encoding and again just before the
 * replacement. Saving returns a new record and leaves the old one untouched, so the next save has
 * to start from the returned one or it will see its own write as a foreign change.
 */
#include "support/TextFile.hpp"

#include "support/Files.hpp"
#include "support/Utf8.hpp"

#include <fmt/format.h>


namespace quarnel {

namespace {

std::string latin1ToUtf8(std::string_view bytes) {
  std::string text;
  text.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    if (c < 0x80) {
      text += char(c);
    } else {
      // Here c >> 6 is 2 or 3, so the lead byte is 0xC2 or 0xC3: 0xE9 becomes 0xC3 0xA9.
      text += char(0xC0 | (c >> 6));
      text += char(0x80 | (c & 0x3F));
    }
  }
  return text;
}

// The Latin-1 bytes of UTF-8 text, or nullopt when a character is past U+00FF.
std::optional<std::string> utf8ToLatin1(std::string_view text) {
  std::string bytes;
  bytes.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) {
      bytes += char(c);
    } else if ((c == 0xC2 || c == 0xC3) && i + 1 < text.size()) {
      // Reverses latin1ToUtf8: 0xC3 0xA9 gives 0xC0 | 0x29 = 0xE9. The index moves on here to
      // consume the second byte.
      bytes += char(((c & 0x03) << 6) | (static_cast<unsigned char>(text[++i]) & 0x3F));
    } else {
      return std::nullopt;
    }
  }
  return bytes;
}

std::optional<Date> dateOf(const std::optional<FileStamp>& stamp) {
  if (!stamp) return std::nullopt;
  const auto since = std::chrono::seconds(stamp->seconds) + std::chrono::nanoseconds(stamp->nanoseconds);
  return Date(std::chrono::duration_cast<Date::duration>(since));
}

}  // namespace

std::string TextFile::Failure::TooLarge::message() const {
  return fmt::format("The file is too large to open as text ({} bytes).", bytes);
}

std::expected<TextFile, TextFile::Failure> TextFile::read(const std::filesystem::path& url) {
  // The stamp must describe the bytes read: a file replaced while it was
  // read is read again, so a later save cannot mistake it for ours.
  std::optional<FileStamp> before = fileStamp(url);
  auto bytes = readFileLimited(url, maximumSize);
  // Allows at most three rereads, so a file under constant writing cannot hold the caller forever.
  // After the last one the bytes are kept with the stamp taken before them, never a later one, so
  // a stamp that moved during that read still shows up in isChangedOnDisk.
  for (int attempt = 0; attempt < 3 && bytes; ++attempt) {
    auto after = fileStamp(url);
    if (after == before) break;
    before = after;
    bytes = readFileLimited(url, maximumSize);
  }
  if (!bytes) {
    return std::unexpected(std::visit(
        Overloaded{[](const ReadLimitExceeded& e) { return Failure{Failure::TooLarge{e.bytes}}; },
                   [](const FileError& e) { return Failure{e}; }},
        bytes.error()));
  }
  const std::string_view probe = std::string_view(*bytes).substr(0, binaryProbeLength);
  if (probe.find('\0') != std::string_view::npos) return std::unexpected(Failure{Failure::Binary{}});

  TextFile file;
  file.url = url;
  if (Utf8::isValid(*bytes)) {
    file.text = std::move(*bytes);
    file.encoding = Encoding::utf8;
  } else {
    file.text = latin1ToUtf8(*bytes);
    file.encoding = Encoding::isoLatin1;
  }
  file.stamp = before;
  file.modificationDate = dateOf(before);
  return file;
}

std::string TextFile::decoded(std::string bytes) {
  return Utf8::isValid(bytes) ? std::move(bytes) : latin1ToUtf8(bytes);
}

std::expected<std::string, FileError> TextFile::readLimited(const std::filesystem::path& url) {
  auto bytes = readFileLimited(url, maximumSize);
  if (bytes) return std::move(*bytes);
  return std::unexpected(std::visit(
      Overloaded{[&](const ReadLimitExceeded&) {
                   return FileError{url.string(), std::make_error_code(std::errc::file_too_large)};
                 },
                 [](const FileError& e) { return e; }},
      bytes.error()));
}

std::optional<Date> TextFile::currentModificationDate(const std::filesystem::path& url) {
  return dateOf(fileStamp(url));
}

bool TextFile::isChangedOnDisk() const {
  const auto now = fileStamp(url);
  // A record with a date but no stamp can only be compared by date; a file that has vanished has
  // no date and so counts as changed.
  if (!stamp && modificationDate) return dateOf(now) != modificationDate;
  return now != stamp;
}

std::expected<TextFile, TextFile::Failure> TextFile::write(const FolderBoundary& folder, const std::string& newText,
                                                          bool force) const {
  if (!force && isChangedOnDisk()) return std::unexpected(Failure{Failure::ChangedOnDisk{}});
  Encoding written = Encoding::utf8;
  std::optional<std::string> latin1;
  // The conversion is tried only for a file read as ISO Latin-1; one character past U+00FF leaves
  // latin1 empty and the whole text goes out as UTF-8.
  if (encoding == Encoding::isoLatin1 && (latin1 = utf8ToLatin1(newText))) written = Encoding::isoLatin1;
  const std::string_view bytes = latin1 ? std::string_view(*latin1) : std::string_view(newText);
  // Another program may have replaced the file while the text was encoded
  // and written out: ask once more just before the rename.
  auto done = folder.replaceFileIf(url, bytes, [&] { return force || !isChangedOnDisk(); });
  if (!done) return std::unexpected(Failure{done.error()});
  // The write itself did not fail, but the callback declined the replacement, so there is no new
  // stamp.
  if (!*done) return std::unexpected(Failure{Failure::ChangedOnDisk{}});
  return TextFile{url, newText, written, dateOf(**done), **done};
}

}  // namespace quarnel
