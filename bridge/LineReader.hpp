#pragma once
// Cuts a byte stream into lines ending at LF, CR or CRLF. A line longer than
// the limit is dropped up to its end (and reported with the id scanned from
// it), so one endless line cannot exhaust memory.

#include "support/JsonIdScanner.hpp"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace quarnel::bridge {

class LineReader {
 public:
  /// Above the application's 8 MiB body limit, so every body it can take fits.
  static constexpr std::size_t defaultLimit = 9 * 1024 * 1024;
  using Sink = std::function<void(std::string_view line)>;
  using Dropped = std::function<void(std::size_t bytes, const JsonIdScanner& id)>;

  LineReader(Sink sink, Dropped dropped, std::size_t limit = defaultLimit);
  void feed(std::string_view bytes);
  /// The last line without a terminator.
  void finish();

 private:
  void endLine();

  Sink sink_;
  Dropped dropped_;
  std::size_t limit_;
  std::string line_;
  std::size_t droppedBytes_ = 0;
  JsonIdScanner droppedId_;
  bool afterCarriageReturn_ = false;
};

}  // namespace quarnel::bridge
