#pragma once
// What a program prints for --help or --version is written as GNU programs
// write it: a write that fails, to a full device say, is told on standard
// error and ends the program with status 1 rather than going unseen.
// Header-only and self-contained, since the bridge, which links no core
// area, answers its command line too.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace quarnel {

/// Writes `text` to `stream` and flushes it; when that fails, says
/// "<program>: write error: <reason>" on standard error and returns false.
inline bool writeAnswer(std::string_view program, std::string_view text, std::FILE* stream) {
  errno = 0;
  const bool written = std::fwrite(text.data(), 1, text.size(), stream) == text.size();
  if (std::fflush(stream) == 0 && written) return true;
  const int error = errno;
  const std::string said =
      std::string(program) + ": write error" + (error ? ": " + std::string(std::strerror(error)) : "") + "\n";
  std::fputs(said.c_str(), stderr);
  return false;
}

}  // namespace quarnel
