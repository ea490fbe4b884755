/*
 * Turns a flat list of files into an outline and answers which node holds a file. groupedTree
 * splits paths into components, finds the deepest common folder, fills a scratch tree of Folder
 * values, and nodesOf converts that into FileNodes. The hash at the end covers the same members as
 * equality.
 */
#include "project/FileNode.hpp"

#include "project/FolderScanner.hpp"

#include <algorithm>
#include <map>
#include <string>

namespace quarnel {

// Only file nodes are compared, by path components, so a folder's own path isn't contained in it
// and a folder without children holds nothing.
bool FileNode::contains(const std::filesystem::path& file) const {
  if (isDirectory)
    return children && std::ranges::any_of(*children, [&](const FileNode& child) { return child.contains(file); });
  return FolderScanner::pathComponents(url) == FolderScanner::pathComponents(file);
}

namespace {

namespace fs = std::filesystem;

struct Folder {
  std::map<std::string, Folder> folders;
  /// Its files (by URL) and folders (by name), as the list first names them.
  std::vector<std::pair<bool, fs::path>> entries;
};

std::vector<FileNode> nodesOf(const Folder& folder, const fs::path& at) {
  std::vector<FileNode> nodes;
  nodes.reserve(folder.entries.size());
  for (const auto& [isFolder, entry] : folder.entries) {
    // The lookup relies on groupedTree adding a folder's name to `folders` and `entries` together;
    // a name in `entries` alone would make at() throw.
    if (isFolder) nodes.push_back({at / entry, true, nodesOf(folder.folders.at(entry.string()), at / entry)});
    else nodes.push_back({entry, false, std::nullopt});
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
    // Strictly longer than the root, so the root path itself counts as outside and every inside
    // entry has at least one component below it.
    if (parts.size() > rootParts.size() && std::equal(rootParts.begin(), rootParts.end(), parts.begin()))
      inside.push_back(std::move(parts));
    else
      outside.push_back(file);
  }
  // The deepest folder all of them share, at least the root.
  std::size_t shared = inside.empty() ? rootParts.size() : inside.front().size() - 1;
  for (const auto& parts : inside) {
    // The bound k + 1 keeps a file's own name out of the shared part. Under root /p, src/a/x.v and
    // src/b/y.v share /p/src, so the top nodes are a and b.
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
    for (std::size_t k = shared; k + 1 < parts.size(); ++k) {
      // A folder gets an entry only when first met, which fixes its place in the order. The
      // pointer stays valid because std::map doesn't move its elements on insertion.
      const auto [sub, added] = folder->folders.try_emplace(parts[k]);
      if (added) folder->entries.emplace_back(true, parts[k]);
      folder = &sub->second;
    }
    for (std::size_t k = shared; k < parts.size(); ++k) url /= parts[k];
    folder->entries.emplace_back(false, url);
  }
  std::vector<FileNode> nodes = nodesOf(top, base);
  for (const auto& file : outside) nodes.push_back({file, false, std::nullopt});
  if (first) {
    const auto found = std::ranges::find_if(nodes, [&](const FileNode& node) { return node.contains(*first); });
    // Moves just the found node: a, b, c with c found becomes c, a, b.
    if (found != nodes.end()) std::rotate(nodes.begin(), found, found + 1);
  }
  return nodes;
}

}  // namespace quarnel

std::size_t std::hash<quarnel::FileNode>::operator()(const quarnel::FileNode& node) const noexcept {
  std::size_t h = std::filesystem::hash_value(node.url) * 2 + (node.isDirectory ? 1 : 0);
  if (node.children) {
    // The added 1 makes an empty list of children hash differently from an absent one.
    h = h * 31 + node.children->size() + 1;
    for (const auto& child : *node.children) h = h * 31 + (*this)(child);
  }
  return h;
}
