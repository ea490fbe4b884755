#pragma once
// The single owner of standard output: each answer and its line feed go out
// together, one line at a time.

#include <functional>
#include <mutex>
#include <string_view>

namespace quarnel::bridge {

class Output {
 public:
  /// `closed` runs once when the reader of the output has gone (EPIPE).
  Output(int fd, std::function<void()> closed);
  void writeLine(std::string_view bytes);
  /// Whether nobody reads the output any more (its pipe's reading end is
  /// closed), seen without writing.
  bool readerGone() const;
  int fd() const { return fd_; }

 private:
  int fd_;
  std::function<void()> closed_;
  std::mutex mutex_;
};

}  // namespace quarnel::bridge
