#pragma once
// Arguments written as a POSIX shell reads them back, in the command lines
// Quarnel shows, runs over ssh or writes into scripts. Header-only and
// self-contained, since the bridge, which links no core area, prints the
// line that registers it.

#include <algorithm>
#include <string>
#include <string_view>

namespace quarnel {

/// Always single-quoted: 'it'\''s'.
inline std::string shellSingleQuoted(std::string_view text) {
  std::string quoted = "'";
  for (const char c : text) {
    if (c == '\'') quoted += "'\\''";
    else quoted += c;
  }
  return quoted + "'";
}

/// Bare when made of ASCII letters and digits, "-_./=:,+@%" and characters
/// beyond ASCII, none of which a shell reads specially; else single-quoted.
inline std::string shellQuoted(std::string_view argument) {
  constexpr std::string_view punctuation = "-_./=:,+@%";
  const auto bare = [&](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x80 || (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= '0' && byte <= '9') || punctuation.find(c) != std::string_view::npos;
  };
  if (!argument.empty() && std::ranges::all_of(argument, bare)) return std::string(argument);
  return shellSingleQuoted(argument);
}

}  // namespace quarnel
