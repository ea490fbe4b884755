#pragma once
// Standard base64 (RFC 4648 alphabet with padding, one line).

#include <optional>
#include <string>
#include <string_view>

namespace quarnel {

std::string base64Encode(std::string_view bytes);
/// Decodes strictly: only the alphabet, whole quads, padding at the end.
std::optional<std::string> base64Decode(std::string_view text);

}  // namespace quarnel
