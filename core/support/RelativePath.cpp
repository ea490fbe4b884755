/*
 * Resolves files and a root to normalized text with links followed, then cuts the root off by
 * comparing strings. The single and the batch function share these helpers; the batch one adds a
 * cache of resolved folders. The tails at the end work on the text of the paths alone and never
 * ask the disk.
 */
#include "support/RelativePath.hpp"

#include <unordered_map>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

std::string resolved(const fs::path& path) {
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  // weakly_canonical also takes a path whose last parts don't exist, so a file not yet written
  // still resolves through the folders that do.
  const fs::path canonical = fs::weakly_canonical(ec ? path : absolute, ec);
  return (ec ? absolute : canonical).lexically_normal().generic_string();
}

std::string rootPrefix(const fs::path& root) {
  std::string prefix = resolved(root);
  // The closing slash keeps siblings out: root "/a/b" gives "/a/b/", which "/a/bc/x" doesn't begin
  // with. The root "/" already ends in one.
  if (!prefix.ends_with('/')) prefix += '/';
  return prefix;
}

std::string relativeTo(const std::string& prefix, const std::string& path, const fs::path& file) {
  if (path.starts_with(prefix)) return path.substr(prefix.size());
  // Outside the root the result is built from `file`, not from the resolved `path`, so its links
  // stay as the caller wrote them.
  std::error_code ec;
  const fs::path absolute = fs::absolute(file, ec);
  return (ec ? file : absolute).generic_string();
}

}  // namespace

std::string relativePathUnderRoot(const fs::path& file, const fs::path& root) {
  return relativeTo(rootPrefix(root), resolved(file), file);
}

std::vector<std::string> relativePathsUnderRoot(const std::vector<fs::path>& files, const fs::path& root) {
  const std::string prefix = rootPrefix(root);
  // A regular file that is no link resolves to its resolved folder and its
  // own name, so each folder is resolved once however many files it holds.
  std::unordered_map<std::string, std::string> folders;
  std::vector<std::string> paths;
  paths.reserve(files.size());
  for (const auto& file : files) {
    std::error_code ec;
    const auto status = fs::symlink_status(file, ec);
    const auto name = file.filename();
    std::string path;
    // A link takes the other branch because its target may lie in another folder, and so does a
    // bare name, which has no folder to look up.
    if (!ec && fs::is_regular_file(status) && !file.parent_path().empty() && name != "." && name != "..") {
      auto [folder, fresh] = folders.try_emplace(file.parent_path().native());
      if (fresh) folder->second = resolved(file.parent_path());
      path = folder->second + (folder->second.ends_with('/') ? "" : "/") + name.generic_string();
    } else {
      path = resolved(file);
    }
    paths.push_back(relativeTo(prefix, path, file));
  }
  return paths;
}

namespace {

std::vector<std::string> componentsOf(const std::filesystem::path& path) {
  std::vector<std::string> components;
  for (const auto& component : path.lexically_normal()) {
    const auto text = component.generic_string();
    if (!text.empty() && text != "/" && text != ".") components.push_back(text);
  }
  return components;
}

std::string tailOf(const std::vector<std::string>& components, std::size_t count) {
  std::string tail;
  // The min keeps the unsigned start from wrapping when `count` exceeds the size. For {"a",
  // "blinky"} and count 1 the loop starts at 1 and gives "blinky".
  for (auto i = components.size() - std::min(count, components.size()); i < components.size(); ++i)
    tail += (tail.empty() ? "" : "/") + components[i];
  return tail;
}

}  // namespace

std::vector<std::string> tellingTails(const std::vector<std::filesystem::path>& paths) {
  std::vector<std::vector<std::string>> components;
  for (const auto& path : paths) components.push_back(componentsOf(path));
  std::vector<std::string> tails;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const auto& own = components[i];
    // Grows until no other path ends the same way: "a/blinky" and "b/blinky" clash at 1 and differ
    // at 2. Two equal paths clash at every length, so their own size ends the loop.
    std::size_t count = 1;
    const auto clashes = [&](std::size_t length) {
      for (std::size_t j = 0; j < paths.size(); ++j)
        if (j != i && tailOf(components[j], length) == tailOf(own, length)) return true;
      return false;
    };
    while (count < own.size() && clashes(count)) ++count;
    tails.push_back(tailOf(own, count));
  }
  return tails;
}

}  // namespace quarnel
