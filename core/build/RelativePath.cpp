/*
 * Turns a file's path into one relative to a root folder by comparing the resolved forms of both,
 * and gives the absolute path for a file outside the root.
 */
#include "build/RelativePath.hpp"

namespace quarnel {

namespace fs = std::filesystem;

namespace {
std::string resolved(const fs::path& path) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  const fs::path canonical = fs::weakly_canonical(ec ? path : absolute, ec);
  return (ec ? absolute : canonical).lexically_normal().generic_string();
}
}  // namespace

std::string relativePathUnderRoot(const fs::path& file, const fs::path& root) {
  std::string prefix = resolved(root);
  // The closing slash keeps siblings out: with root /a/b, the file /a/bc/x must not match.
  if (!prefix.ends_with('/')) prefix += '/';
  const std::string path = resolved(file);
  if (path.starts_with(prefix)) return path.substr(prefix.size());
  std::error_code ec;
  const fs::path absolute = fs::absolute(file, ec);
  return (ec ? file : absolute).generic_string();
}

}  // namespace quarnel
