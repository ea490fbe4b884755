#include "support/VisibleText.hpp"

#include "support/Utf8.hpp"

#include <fmt/format.h>

#include <unicode/uchar.h>

namespace quarnel {

bool VisibleText::isHidden(char32_t character) {
  if (character == U' ') return false;
  const auto c = static_cast<UChar32>(character);
  switch (u_charType(c)) {
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
    case U_SPACE_SEPARATOR:
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_PRIVATE_USE_CHAR:
    case U_SURROGATE:
    case U_UNASSIGNED: return true;
    default: break;
  }
  // Variation selectors, the Hangul fillers and the like show nothing either.
  return u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) || u_hasBinaryProperty(c, UCHAR_BIDI_CONTROL);
}

std::string VisibleText::escaped(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    char32_t scalar = 0;
    const std::size_t length = Utf8::scalarAt(text, i, scalar);
    if (length == 0) {
      shown += fmt::format("\\x{:02x}", static_cast<unsigned char>(text[i]));
      ++i;
      continue;
    }
    if (scalar < 0x20 || scalar == 0x7f)
      shown += fmt::format("\\x{:02x}", static_cast<unsigned>(scalar));
    else if (isHidden(scalar))
      shown += scalar > 0xFFFF ? fmt::format("\\U{:08X}", static_cast<unsigned>(scalar))
                               : fmt::format("\\u{:04X}", static_cast<unsigned>(scalar));
    else if (scalar == '\\' && i + 1 < text.size() && std::string_view("xuU\\").find(text[i + 1]) != std::string_view::npos)
      shown += "\\\\";
    else
      shown.append(text.substr(i, length));
    i += length;
  }
  return shown;
}

bool VisibleText::holdsHidden(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    char32_t scalar = 0;
    const std::size_t length = Utf8::scalarAt(text, i, scalar);
    if (length == 0 || isHidden(scalar)) return true;
    i += length;
  }
  return false;
}

}  // namespace quarnel
