#pragma once
// Files below a root folder reached one component at a time without
// following links, so that a link planted inside cannot lead a read, a
// write or a delete outside it.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarnel {

/// A descriptor closed at the end of its scope.
class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~Descriptor();
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  /// Hands the descriptor over; this value no longer closes it.
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

/// The folder holding a root-relative file ("/"-separated), opened without
/// following links. With `create`, missing folders are made and, when
/// `created` is given, their root-relative paths appended to it, outermost
/// first; without, a missing folder gives an invalid descriptor and no
/// error. Errors are errno values (ELOOP or ENOTDIR for a link or a file in
/// the way).
std::expected<Descriptor, int> openParentFolder(const std::filesystem::path& root, std::string_view relative,
                                                bool create, std::vector<std::string>* created = nullptr);

/// Writes all bytes to a descriptor; false on an error.
bool writeAllBytes(int fd, std::string_view bytes);

}  // namespace quarnel
