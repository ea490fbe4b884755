/*
 * Loads a file into UTF-16 text in one pass: a size-limited read, a probe for zero bytes, then
 * decoding as UTF-8 if the whole content is valid and as Latin-1 otherwise, so no byte sequence
 * fails at the decoding step.
 */
#include "project/TextFile.hpp"

#include "project/TextDocument.hpp"
#include "support/Files.hpp"

#include <fmt/format.h>

namespace quarnel {

namespace {

bool isValidUtf8(std::string_view bytes) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    const auto lead = static_cast<unsigned char>(bytes[i]);
    // 0 marks a byte that can't start a sequence: a stray continuation byte, 0xC0 and 0xC1
    // (overlong forms only), or 0xF5 and up (past U+10FFFF).
    std::size_t n = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                 : lead >= 0xF0 && lead <= 0xF4 ? 4 : 0;
    // Checked before the continuation bytes are read, so a file ending in a lone 0xC3 (n = 2) is
    // rejected without reading past the end.
    if (n == 0 || i + n > bytes.size()) return false;
    for (std::size_t k = 1; k < n; ++k)
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
    if (n > 1) {
      const auto second = static_cast<unsigned char>(bytes[i + 1]);
      // Rules out overlong forms (E0 80 80), surrogates (ED A0 80 is U+D800) and values past
      // U+10FFFF (F4 90 80 80).
      if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second > 0x9F) ||
          (lead == 0xF0 && second < 0x90) || (lead == 0xF4 && second > 0x8F))
        return false;
    }
    i += n;
  }
  return true;
}

}  // namespace

std::string TextFile::Failure::TooLarge::message() const {
  return fmt::format("The file {} is too large to open as text ({} bytes).", path, bytes);
}

std::string TextFile::Failure::Binary::message() const {
  return fmt::format("The file {} holds binary data, not text.", path);
}

std::expected<TextFile, TextFile::Failure> TextFile::read(const std::filesystem::path& url) {
  auto bytes = readFileLimited(url, sizeLimit);
  if (!bytes) {
    return std::unexpected(std::visit(
        Overloaded{[](const FileError& e) { return Failure{Failure::Unreadable{e}}; },
                   [&](const ReadLimitExceeded& e) { return Failure{Failure::TooLarge{url.string(), e.bytes}}; }},
        bytes.error()));
  }
  // A zero byte is valid UTF-8, so the decoding below would let it through; one after the probed
  // bytes still does.
  const std::string_view head = std::string_view(*bytes).substr(0, binaryProbe);
  if (head.find('\0') != std::string_view::npos) return std::unexpected(Failure{Failure::Binary{url.string()}});

  TextFile file;
  file.url = url;
  if (isValidUtf8(*bytes)) {
    file.text = utf16FromUtf8(*bytes);
  } else {
    file.encoding = Encoding::latin1;
    file.text.reserve(bytes->size());
    // Latin-1 bytes equal their code points; without the unsigned cast, 0xE9 would become 0xFFE9
    // where char is signed.
    for (const char c : *bytes) file.text.push_back(char16_t(static_cast<unsigned char>(c)));
  }
  std::error_code error;
  // A failure here doesn't fail the read: the date keeps its default.
  const auto time = std::filesystem::last_write_time(url, error);
  if (!error)
    file.modificationDate = std::chrono::time_point_cast<Date::duration>(std::chrono::file_clock::to_sys(time));
  return file;
}

}  // namespace quarnel
