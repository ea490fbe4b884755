#include "project/FileNode.hpp"

#include "project/DisplayOrder.hpp"
#include "project/FolderScanner.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include <sys/stat.h>

namespace quarnel {

bool FileNode::contains(const std::filesystem::path& file) const {
  if (isDirectory)
    return children && std::ranges::any_of(*children, [&](const FileNode& child) { return child.contains(file); });
  return FolderScanner::pathComponents(url) == FolderScanner::pathComponents(file);
}

namespace {

namespace fs = std::filesystem;

struct Folder {
  std::map<std::string, Folder> folders;
  std::vector<fs::path> files;
};

std::vector<FileNode> nodesOf(const Folder& folder, const fs::path& at) {
  std::vector<fs::path> urls = folder.files;
  std::set<fs::path> folderURLs;
  for (const auto& [name, sub] : folder.folders) urls.push_back(*folderURLs.insert(at / name).first);
  std::vector<FileNode> nodes;
  // Only the folders that group the files are looked at on disk: a link
  // among them sorts as a file does, and the files themselves are files.
  std::set<fs::path> onDiskFolders;
  for (const auto& url : folderURLs)
    if (struct stat info{}; ::lstat(url.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) onDiskFolders.insert(url);
  const auto isFolder = [&](const fs::path& url) { return onDiskFolders.contains(url); };
  for (auto& url : sortedForDisplay(std::move(urls), isFolder)) {
    if (folderURLs.contains(url)) nodes.push_back({url, true, nodesOf(folder.folders.at(url.filename().string()), url)});
    else nodes.push_back({url, false, std::nullopt});
  }
  return nodes;
}

}  // namespace

std::vector<FileNode> FileNode::groupedTree(const std::vector<fs::path>& files, const fs::path& root,
                                            const std::optional<fs::path>& first) {
  const auto rootParts = FolderScanner::pathComponents(root);
  std::vector<std::vector<std::string>> inside;
  std::vector<fs::path> outside;
  for (const auto& file : files) {
    auto parts = FolderScanner::pathComponents(file);
    if (parts.size() > rootParts.size() && std::equal(rootParts.begin(), rootParts.end(), parts.begin()))
      inside.push_back(std::move(parts));
    else
      outside.push_back(file);
  }
  // The deepest folder all of them share, at least the root.
  std::size_t shared = inside.empty() ? rootParts.size() : inside.front().size() - 1;
  for (const auto& parts : inside) {
    std::size_t k = rootParts.size();
    while (k < shared && k + 1 < parts.size() && parts[k] == inside.front()[k]) ++k;
    shared = std::min(shared, k);
  }
  fs::path base = "/";
  if (!inside.empty())
    for (std::size_t k = 0; k < shared; ++k) base /= inside.front()[k];
  Folder top;
  for (const auto& parts : inside) {
    Folder* folder = &top;
    fs::path url = base;
    for (std::size_t k = shared; k + 1 < parts.size(); ++k) folder = &folder->folders[parts[k]];
    for (std::size_t k = shared; k < parts.size(); ++k) url /= parts[k];
    folder->files.push_back(url);
  }
  std::vector<FileNode> nodes = nodesOf(top, base);
  for (const auto& file : outside) nodes.push_back({file, false, std::nullopt});
  if (first) {
    const auto found = std::ranges::find_if(nodes, [&](const FileNode& node) { return node.contains(*first); });
    if (found != nodes.end()) std::rotate(nodes.begin(), found, found + 1);
  }
  return nodes;
}

}  // namespace quarnel

std::size_t std::hash<quarnel::FileNode>::operator()(const quarnel::FileNode& node) const noexcept {
  std::size_t h = std::filesystem::hash_value(node.url) * 2 + (node.isDirectory ? 1 : 0);
  if (node.children) {
    h = h * 31 + node.children->size() + 1;
    for (const auto& child : *node.children) h = h * 31 + (*this)(child);
  }
  return h;
}
