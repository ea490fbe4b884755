/*
 * Converts between bytes and base64 through the block functions of the shared crypto library.
 * Encoding sizes its buffer beforehand; decoding first checks the text itself, counting the
 * padding it later needs to trim the result.
 */
#include "support/Base64.hpp"

#include "support/CryptoLibrary.hpp"

namespace quarnel {

std::string base64Encode(std::string_view bytes) {
  std::string out(4 * ((bytes.size() + 2) / 3), '\0');
  const int n = CryptoLibrary::shared().EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                                    reinterpret_cast<const unsigned char*>(bytes.data()),
                                                    int(bytes.size()));
  out.resize(std::size_t(n));
  return out;
}

std::optional<std::string> base64Decode(std::string_view text) {
  if (text.size() % 4 != 0) return std::nullopt;
  std::size_t padding = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool alphabet = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          c == '+' || c == '/';
    if (c == '=') {
      // "=" may stand only in the last two places; the next test refuses a letter after it, as in
      // "TQ=A".
      if (i + 2 < text.size()) return std::nullopt;
      ++padding;
    } else if (!alphabet || padding > 0) {
      return std::nullopt;
    }
  }
  std::string out(3 * text.size() / 4, '\0');
  const int n = CryptoLibrary::shared().DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                                    reinterpret_cast<const unsigned char*>(text.data()),
                                                    int(text.size()));
  if (n < 0) return std::nullopt;
  // The decoded count includes a byte for each "=", so "TQ==" gives 3 less 2, one byte.
  out.resize(std::size_t(n) - padding);
  return out;
}

}  // namespace quarnel
