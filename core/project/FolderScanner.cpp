/*
 * Turns directories on disk, or plain lists of file paths, into ordered trees of nodes. scan and
 * children both go through listFolder, which reads and sorts one folder, then descends into each
 * subfolder before going on to the next entry. One budget counter is passed by reference through
 * that whole descent, so a large early folder can use up what later ones would need. groupTree
 * instead works on path text: it strips the root and the shared folders, and buildLevel nests what
 * remains.
 */
#include "project/FolderScanner.hpp"
#include "project/DisplayOrder.hpp"

#include "support/TextCompare.hpp"

#include <algorithm>
#include <cerrno>
#include <map>
#include <numeric>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

struct Entry {
  std::string name;
  bool isFolder = false;
  std::string key;  // the name's sort key
};

// The default argument reads errno at the moment of the call. A caller that has to clean up first
// must save the code and pass it.
FileError errnoError(const fs::path& path, int error = errno) {
  return FileError{path.string(), std::error_code(error, std::generic_category())};
}

// The entries' display order: folders first, then by name. Sort keys make
// each name's collation a single pass instead of one per comparison; that
// is most of a large scan's time.
// A folder of ASCII names alone (where the locale orders them as ICU's root
// order does) is sorted without the collator, whose tables a window would
// otherwise load at start for its project's few names.
std::vector<std::size_t> displayOrder(std::vector<Entry>& entries) {
  // Positions are sorted rather than entries, so that sortedForDisplay can apply the result to its
  // own list of paths.
  std::vector<std::size_t> order(entries.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // One name that needs the collator switches the whole folder to sort keys, so a sort never mixes
  // the two orders. The dereferenced comparison below relies on this check having passed for every
  // name.
  const bool plain = std::ranges::all_of(entries, [](const Entry& entry) { return comparesWithoutCollator(entry.name); });
  if (!plain)
    for (auto& entry : entries) entry.key = naturalSortKey(entry.name);
  std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) {
    if (entries[a].isFolder != entries[b].isFolder) return entries[a].isFolder;
    return plain ? *asciiNaturalCompare(entries[a].name, entries[b].name) < 0 : entries[a].key < entries[b].key;
  });
  return order;
}

bool isSkipped(std::string_view name, std::span<const std::string_view> skipped) {
  return name.starts_with('.') || std::ranges::find(skipped, name) != skipped.end();
}

// Reads one folder's visible entries. The folder given by the caller may
// be reached through a link; every folder below it is opened without
// following one, so the scan never leaves the tree or runs in a loop.
std::expected<std::vector<Entry>, FileError> readEntries(const fs::path& folder, bool followLink,
                                                         std::span<const std::string_view> skipped) {
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (followLink ? 0 : O_NOFOLLOW);
  // writes: lists a folder's entries; nothing is written at its descriptor
  const int fd = ::open(folder.c_str(), flags);
  if (fd < 0) return std::unexpected(errnoError(folder));
  // On success the stream owns the descriptor and closedir closes it; on failure it must be closed
  // here, with errno saved first because close may change it.
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    const int error = errno;
    ::close(fd);
    return std::unexpected(errnoError(folder, error));
  }
  std::vector<Entry> entries;
  for (;;) {
    // readdir returns null both at the end and on failure, and only errno tells the two apart. It
    // is cleared on every pass because the calls made for the previous entry may have set it.
    errno = 0;
    const dirent* item = ::readdir(dir);
    if (!item) break;
    const std::string_view name = item->d_name;
    if (isSkipped(name, skipped)) continue;
    bool isFolder = item->d_type == DT_DIR;
    // Some file systems do not report an entry's type, so it is looked up here. If the lookup
    // fails, the entry counts as a file.
    if (item->d_type == DT_UNKNOWN) {
      struct stat info{};
      isFolder = ::fstatat(fd, item->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
    }
    entries.push_back({std::string(name), isFolder, {}});
  }
  const int error = errno;
  ::closedir(dir);
  // A failure partway discards the entries already read instead of passing off a partial list as
  // the folder.
  if (error != 0) return std::unexpected(errnoError(folder, error));
  std::vector<Entry> sorted;
  sorted.reserve(entries.size());
  for (const std::size_t i : displayOrder(entries)) sorted.push_back(std::move(entries[i]));
  return sorted;
}

std::expected<std::vector<FileNode>, FileError> listFolder(const fs::path& folder, bool followLink,
                                                           std::span<const std::string_view> skipped,
                                                           int& budget, std::optional<fs::path>& stoppedIn,
                                                           std::span<const std::string_view> skippedHere = {}) {
  auto entries = readEntries(folder, followLink, skipped);
  if (!entries) return std::unexpected(entries.error());
  std::vector<FileNode> nodes;
  nodes.reserve(entries->size());
  for (auto& entry : *entries) {
    // Tested before the budget, so a name left out here costs nothing and cannot mark the scan as
    // stopped.
    if (std::ranges::find(skippedHere, entry.name) != skippedHere.end()) continue;
    // With a budget of 3, a folder "a" holding two files and then a file "b", "a" and its files
    // spend all three, and "b" stops the listing of the outer folder.
    if (budget < 1) {
      // Once the budget is gone the enclosing folders can stop here too, so only the first one is
      // recorded.
      if (!stoppedIn) stoppedIn = folder;
      break;
    }
    --budget;
    fs::path url = folder / entry.name;
    if (entry.isFolder) {
      // A subfolder that cannot be listed stays in the tree as an empty folder. `skippedHere` is
      // not handed down, which limits it to the top.
      auto below = listFolder(url, false, skipped, budget, stoppedIn);
      nodes.push_back({std::move(url), true, below ? std::move(*below) : std::vector<FileNode>{}});
    } else {
      nodes.push_back({std::move(url), false, std::nullopt});
    }
  }
  return nodes;
}

}  // namespace

std::expected<FolderScanner::Result, FileError> FolderScanner::scan(const fs::path& folder) {
  int budget = nodeLimit;
  std::optional<fs::path> stoppedIn;
  auto nodes = listFolder(folder, true, skippedNames, budget, stoppedIn);
  if (!nodes) return std::unexpected(nodes.error());
  // A tree of exactly nodeLimit entries also ends at zero: isTruncated is then true while
  // stoppedIn stays empty.
  return Result{FileNode{folder, true, std::move(*nodes)}, budget <= 0, std::move(stoppedIn)};
}

std::expected<std::vector<FileNode>, FileError> FolderScanner::children(const fs::path& folder,
                                                                        std::span<const std::string_view> skipped,
                                                                        int& budget,
                                                                        std::span<const std::string_view> skippedAtTop) {
  std::optional<fs::path> stoppedIn;
  return listFolder(folder, true, skipped, budget, stoppedIn, skippedAtTop);
}

std::vector<fs::path> FolderScanner::sortedEntries(std::vector<fs::path> urls) {
  return sortedForDisplay(std::move(urls), [](const fs::path& url) {
    // lstat looks at the link itself, so a link to a folder sorts among the files, as does a path
    // that cannot be read.
    struct stat info{};
    return ::lstat(url.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
  });
}

std::vector<fs::path> sortedForDisplay(std::vector<fs::path> urls,
                                       const std::function<bool(const fs::path&)>& isFolder) {
  std::vector<Entry> entries;
  entries.reserve(urls.size());
  for (const auto& url : urls) entries.push_back({url.filename().string(), isFolder(url), {}});
  std::vector<fs::path> sorted;
  sorted.reserve(urls.size());
  for (const std::size_t i : displayOrder(entries)) sorted.push_back(std::move(urls[i]));
  return sorted;
}

// Works on the text alone, without resolving links: "/a/./b/" gives "a" and "b".
std::vector<std::string> FolderScanner::pathComponents(const fs::path& url) {
  std::vector<std::string> parts;
  for (const auto& part : url.lexically_normal())
    if (const std::string text = part.string(); !text.empty() && text != "/") parts.push_back(text);
  return parts;
}

std::vector<FileNode> FolderScanner::buildLevel(const std::vector<LevelEntry>& entries, const fs::path& folder) {
  std::vector<FileNode> files;
  std::map<std::string, std::vector<LevelEntry>> groups;
  for (const auto& [url, components] : entries) {
    if (components.empty()) continue;
    if (components.size() == 1) {
      files.push_back({url, false, std::nullopt});
      continue;
    }
    // Dropping the first component shortens every path by one per level, which is what ends the
    // recursion.
    groups[components.front()].push_back({url, {components.begin() + 1, components.end()}});
  }
  // The map orders its keys by bytes, so they are sorted again for display. The pointers stay
  // valid because the map gains no keys after this.
  std::vector<const std::string*> names;
  for (const auto& group : groups) names.push_back(&group.first);
  std::ranges::stable_sort(names, [](const auto* a, const auto* b) { return naturalLess(*a, *b); });
  std::vector<FileNode> level;
  for (const std::string* name : names) {
    const fs::path url = folder / *name;
    level.push_back({url, true, buildLevel(groups.at(*name), url)});
  }
  std::ranges::stable_sort(files, [](const FileNode& a, const FileNode& b) {
    return naturalLess(a.url.filename().string(), b.url.filename().string());
  });
  std::ranges::move(files, std::back_inserter(level));
  return level;
}

std::vector<FileNode> FolderScanner::groupTree(const std::vector<fs::path>& files, const fs::path& root,
                                               const std::optional<fs::path>& front) {
  const auto rootParts = pathComponents(root);
  std::vector<LevelEntry> kept;
  std::vector<FileNode> outside;
  for (const auto& file : files) {
    auto parts = pathComponents(file);
    // The size test also turns away the root itself. Every kept path therefore has at least one
    // component, and the subtractions of 1 below cannot wrap around.
    if (parts.size() <= rootParts.size() || !std::equal(rootParts.begin(), rootParts.end(), parts.begin())) {
      outside.push_back({file, false, std::nullopt});
      continue;
    }
    kept.push_back({file, {parts.begin() + std::ptrdiff_t(rootParts.size()), parts.end()}});
  }
  // Counts the leading folders all kept files share, never a file's own name. For "rtl/core/a.v"
  // and "rtl/core/b/c.v" it starts at 2 and stays there, leaving "a.v" and "b/c.v" below
  // "rtl/core".
  std::size_t common = 0;
  if (!kept.empty()) {
    const auto& first = kept.front().second;
    common = first.size() - 1;
    for (const auto& [url, parts] : kept) {
      const std::size_t folders = std::min(common, parts.size() - 1);
      common = std::size_t(std::mismatch(first.begin(), first.begin() + std::ptrdiff_t(folders), parts.begin()).first -
                           first.begin());
    }
  }
  fs::path base = root;
  if (!kept.empty())
    for (std::size_t i = 0; i < common; ++i) base /= kept.front().second[i];
  for (auto& entry : kept) entry.second.erase(entry.second.begin(), entry.second.begin() + std::ptrdiff_t(common));
  auto level = buildLevel(kept, base);
  std::ranges::move(outside, std::back_inserter(level));
  if (front) {
    const auto holder = std::ranges::find_if(level, [&](const FileNode& node) { return node.contains(*front); });
    // The rotation moves only the holder; the nodes before it shift back by one and keep their
    // order.
    if (holder != level.end() && holder != level.begin()) std::rotate(level.begin(), holder, holder + 1);
  }
  return level;
}

}  // namespace quarnel
