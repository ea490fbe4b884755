/*
 * Works out which files on disk a project's entries mean and sorts them into sources, constraints,
 * testbenches and simulation sources, with the folders to search for includes. Entries are matched
 * against the relative paths of a folder scan, extended by direct lookups where the scan stopped
 * early or left the build folder out. The matches are joined to the project folder, files that
 * aren't regular ones inside it are refused, and sources found by patterns are ordered by their
 * macros. Other helpers edit entries after a rename or removal, judge file names and create the
 * starting folders.
 */
#include "project/ProjectLayout.hpp"

#include "design/MacroOrder.hpp"
#include "project/FolderScanner.hpp"
#include "project/FolderSurvey.hpp"
#include "project/PathGlob.hpp"
#include "support/FileContainment.hpp"
#include "support/Files.hpp"
#include "support/ListText.hpp"
#include "support/TextFile.hpp"
#include "support/FolderBoundary.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <functional>
#include <iterator>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>

#include <sys/stat.h>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::string_view, 4> headerExtensions{"vh", "svh", "inc", "vinc"};
constexpr std::string_view includeDirective = "`include";

std::string lowercase(std::string_view text) {
  std::string out(text);
  // Changes ASCII letters alone, whatever the locale, so the bytes of a multi-byte UTF-8 character
  // pass through untouched.
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return char(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return out;
}

std::string_view lastComponent(std::string_view path) {
  const auto parts = splitPathViews(path);
  return parts.empty() ? std::string_view{} : parts.back();
}

// The text after the last dot of a name; none for a name that starts with
// its only dot or has none.
std::string_view extensionOf(std::string_view name) {
  const auto dot = name.rfind('.');
  return dot == std::string_view::npos || dot == 0 ? std::string_view{} : name.substr(dot + 1);
}

std::string_view stemOf(std::string_view name) {
  // The dot is cut off with the extension: "a.v" gives "a" (3 - 1 - 1 = 1 character). "a." has an
  // empty extension but still loses its dot, while ".v" counts as a name without extension and
  // stays whole.
  const auto extension = extensionOf(name);
  return extension.empty() && !name.ends_with('.') ? name : name.substr(0, name.size() - extension.size() - 1);
}

void collectFiles(const FileNode& node, const std::string& prefix, bool top, std::vector<std::string>& out) {
  if (!node.children) return;
  for (const auto& child : *node.children) {
    const std::string name = child.url.filename().string();
    if (child.isDirectory) {
      // `top` is true for the first level alone, so a folder of the same name deeper in the tree
      // is still collected.
      if (top && name == ProjectLayout::buildFolderName) continue;
      collectFiles(child, prefix + name + "/", false, out);
    } else {
      out.push_back(prefix + name);
    }
  }
}

bool isScanSkipped(std::string_view name) {
  return name.starts_with('.') || std::ranges::find(FolderScanner::skippedNames, name) != FolderScanner::skippedNames.end();
}

// One entry of the project looked up past the scan's limit: a literal one
// as it is, a pattern in the folder before its first wildcard, all of it
// below when the rest can reach deeper, within `budget` entries. The
// scan's own rules hold: links aren't followed, hidden and skipped names
// and the top-level build folder are left out. False when the budget ran out.
bool addNamed(const std::string& entry, const fs::path& folder, int& budget,
              const std::function<void(std::string)>& add) {
  // True means that the search wasn't cut short, not that something was found, so an invalid entry
  // returns true as well.
  const auto glob = PathGlob::make(entry);
  if (!glob) return true;
  const auto& components = glob->components;
  std::string prefix;
  std::size_t fixed = 0;
  for (; fixed < components.size() && components[fixed].find_first_of("*?[\\") == std::string::npos; ++fixed) {
    if (components[fixed] == ".." || isScanSkipped(components[fixed])) return true;
    prefix += (prefix.empty() ? "" : "/") + components[fixed];
  }
  std::error_code error;
  fs::path base = folder;
  if (!prefix.empty()) {
    auto joined = safeJoin(folder, prefix);
    if (!joined) return true;
    base = std::move(*joined);
  }
  // The status is that of the entry itself, not of a link's target. A linked folder therefore
  // isn't searched as a pattern's base, while a literal entry that names a link is added and left
  // to the later refusal check.
  const auto kind = fs::symlink_status(base, error).type();
  if (fixed == components.size()) {
    if (kind != fs::file_type::not_found && kind != fs::file_type::directory) add(prefix);
    return true;
  }
  if (kind != fs::file_type::directory) return true;
  const auto below = prefix.empty() ? std::string() : prefix + "/";
  const bool deeper = fixed + 1 < components.size() || components[fixed].find("**") != std::string::npos;
  if (deeper) {
    // The caller passes the same budget for entry after entry. Once it is used up, further deep
    // patterns fail here at once, while literal entries and one-folder patterns are still looked
    // up.
    if (budget < 1) return false;
    constexpr std::array<std::string_view, 1> topSkipped{ProjectLayout::buildFolderName};
    auto nodes = FolderScanner::children(base, FolderScanner::skippedNames, budget,
                                         prefix.empty() ? std::span(topSkipped) : std::span<const std::string_view>());
    std::vector<std::string> paths;
    if (nodes) collectFiles(FileNode{base, true, std::move(*nodes)}, below, prefix.empty(), paths);
    // Everything collected below the base is added, whether it fits the pattern or not;
    // `expandSplit` does the matching later.
    for (auto& path : paths) add(std::move(path));
    return budget > 0;
  }
  for (fs::directory_iterator it(base, error), end; !error && it != end; it.increment(error)) {
    const auto name = it->path().filename().string();
    // Not following links matters here as well: a link to a folder isn't a directory by this test
    // and is added by name, to be judged later by what it leads to.
    if (!isScanSkipped(name) && it->symlink_status(error).type() != fs::file_type::directory) add(below + name);
  }
  return true;
}

// The components of many paths in one array: a list per path would cost
// an allocation each.
class SplitPaths {
 public:
  // The stored parts are views into the strings of `paths`. That list must stay alive and
  // unchanged for as long as this object is used.
  explicit SplitPaths(const std::vector<std::string>& paths) {
    starts_.reserve(paths.size() + 1);
    starts_.push_back(0);
    for (const auto& path : paths) {
      appendPathViews(path, parts_);
      starts_.push_back(parts_.size());
    }
  }
  // There is one more start than there are paths, so the last path needs no special case.
  // "src/a.v" and "top.v" give the parts src, a.v, top.v and the starts 0, 2, 3; index 1 then
  // covers the single part from 2 to 3.
  std::span<const std::string_view> operator[](std::size_t i) const {
    return std::span(parts_).subspan(starts_[i], starts_[i + 1] - starts_[i]);
  }

 private:
  std::vector<std::string_view> parts_;
  std::vector<std::size_t> starts_;
};

/// `fromPattern`, when given, gets for each file found whether a pattern
/// rather than a literal entry named it.
std::vector<fs::path> expandSplit(const std::vector<std::string>& entries, const std::vector<std::string>& paths,
                                  const SplitPaths& split, const fs::path& folder,
                                  std::vector<std::string>& missing, std::vector<bool>* fromPattern = nullptr) {
  std::vector<fs::path> found;
  // Shared by all entries, so a file that several of them match is listed once, at the place the
  // first match gives it. The result follows the order of the entries and, within one entry, the
  // order of `paths`; `split` must have been built from that same list.
  std::vector<bool> seen(paths.size());
  for (const auto& entry : entries) {
    const auto glob = PathGlob::make(entry);
    if (!glob) continue;
    const PathGlobMatcher matcher(*glob);
    bool matched = false;
    for (std::size_t i = 0; i < paths.size(); ++i) {
      if (!matcher.match(split[i])) continue;
      // Set before the duplicate test, so a literal entry whose file an earlier pattern already
      // found isn't reported as missing.
      matched = true;
      if (seen[i]) continue;
      seen[i] = true;
      if (auto url = safeJoin(folder, paths[i])) {
        found.push_back(std::move(*url));
        if (fromPattern) fromPattern->push_back(!glob->isLiteral());
      }
    }
    // A pattern that matches nothing is accepted silently; a literal entry names one file, whose
    // absence is worth reporting.
    if (!matched && glob->isLiteral()) missing.push_back(entry);
  }
  return found;
}

// A source's text; nothing for one that can't be read as text (a pipe or
// device named like a source would block the read).
std::optional<std::string> sourceText(const fs::path& source) {
  std::error_code error;
  if (!fs::is_regular_file(source, error)) return std::nullopt;
  auto text = TextFile::readLimited(source);
  if (!text) return std::nullopt;
  return std::move(*text);
}

// Orders one run of sources that patterns found: the files are read once
// to learn their macros, and only when one of them defines any.
void orderRun(std::span<fs::path> run, std::vector<ProjectLayout::MacroConflict>& conflicts) {
  std::vector<std::optional<std::string>> texts;
  texts.reserve(run.size());
  bool defines = false;
  for (const auto& source : run) {
    texts.push_back(sourceText(source));
    defines = defines || (texts.back() && MacroOrder::mayDefine(*texts.back()));
  }
  if (!defines) return;
  std::vector<MacroOrder::Usage> usages;
  usages.reserve(run.size());
  // A text that is unreadable or has no backtick gets an empty usage instead of being skipped,
  // because the order and the conflicts below refer to files by their index in `run`.
  for (const auto& text : texts)
    usages.push_back(text && text->find('`') != std::string::npos ? MacroOrder::usage(*text) : MacroOrder::Usage{});
  const auto reading = MacroOrder::order(usages);
  for (const auto& conflict : reading.conflicts) {
    ProjectLayout::MacroConflict found{{}, conflict.macros};
    // Copies the paths, which has to happen before the reordering below moves them out of `run`.
    for (const std::size_t i : conflict.files) found.files.push_back(run[i]);
    conflicts.push_back(std::move(found));
  }
  std::vector<fs::path> ordered;
  ordered.reserve(run.size());
  // The order lists old positions: 1, 0 for a.v, b.v puts b.v first. It has to name every index
  // exactly once, or a path would be lost or taken twice. The caller's pattern flags stay right,
  // since the whole run carries the same flag.
  for (const std::size_t i : reading.order) ordered.push_back(std::move(run[i]));
  std::ranges::move(ordered, run.begin());
}

// Literal entries keep their place; each run of files that patterns found
// is read in an order that brings a macro's definition before its uses.
std::vector<ProjectLayout::MacroConflict> orderByMacros(std::vector<fs::path>& sources,
                                                        const std::vector<bool>& fromPattern) {
  std::vector<ProjectLayout::MacroConflict> conflicts;
  // With the flags true, true, false, true the first two files are ordered as one run, the literal
  // third stays where it is, and the last one is a run of its own that is too short to need
  // reading. `fromPattern` must be as long as `sources`.
  for (std::size_t start = 0; start < sources.size();) {
    if (!fromPattern[start]) {
      ++start;
      continue;
    }
    std::size_t end = start;
    while (end < sources.size() && fromPattern[end]) ++end;
    if (end - start >= 2) orderRun(std::span(sources).subspan(start, end - start), conflicts);
    start = end;
  }
  return conflicts;
}

// Sources relative to the project folder, both with links resolved; the
// full path for a source that lies elsewhere. A project's sources share a
// few folders, so each folder is resolved once.
class SourceRelativizer {
 public:
  explicit SourceRelativizer(const fs::path& projectFolder) {
    prefix_ = resolved(projectFolder).string();
    // The closing slash makes the prefix end at a component: without it, a project in /work/app
    // would also claim /work/app2/x.v.
    if (!prefix_.ends_with('/')) prefix_ += '/';
  }

  std::string relative(const fs::path& source) {
    const std::string text = resolvedSource(source);
    return text.starts_with(prefix_) ? text.substr(prefix_.size()) : text;
  }

 private:
  static fs::path resolved(const fs::path& path) {
    std::error_code error;
    // Resolves links in the part of the path that exists and tidies the rest, so a file that isn't
    // there still gets a usable path. If even that fails, the path is cleaned up as text, without
    // asking the disk.
    fs::path result = fs::weakly_canonical(path, error);
    return error ? path.lexically_normal() : result;
  }

  std::string resolvedSource(const fs::path& source) {
    const std::string& text = source.native();
    const auto slash = text.rfind('/');
    const std::string_view name = slash == std::string::npos ? std::string_view{} : std::string_view(text).substr(slash + 1);
    struct stat info{};
    const bool plainName = !name.empty() && name != "." && name != "..";
    // Joining a resolved folder and a bare name is right only when the last component exists and
    // isn't itself a link. An empty name, "." or "..", a missing file or a link therefore takes
    // the full resolution.
    if (!plainName || ::lstat(text.c_str(), &info) != 0 || S_ISLNK(info.st_mode)) return resolved(source).string();
    const std::string parent = slash == 0 ? "/" : text.substr(0, slash);
    auto [folder, added] = folders_.try_emplace(parent);
    // The folder is resolved when its first source turns up; later sources from it reuse the
    // stored text.
    if (added) {
      folder->second = resolved(fs::path(parent)).string();
      if (!folder->second.ends_with('/')) folder->second += '/';
    }
    return folder->second + std::string(name);
  }

  std::string prefix_;
  std::unordered_map<std::string, std::string> folders_;  // with a closing "/"
};

// A source that cannot be read includes nothing; one too large to read
// as text is named, not read.
std::expected<bool, FileError> anyIncludes(const std::vector<fs::path>& sources) {
  for (const auto& source : sources) {
    // A pipe or device named like a source would block the read forever.
    std::error_code error;
    if (!fs::is_regular_file(source, error)) continue;
    const auto text = TextFile::readLimited(source);
    if (!text && text.error().code == std::errc::file_too_large) return std::unexpected(text.error());
    // One hit is enough to end the search. It is a plain text search, so a directive inside a
    // comment counts as well.
    if (text && text->find(includeDirective) != std::string::npos) return true;
  }
  return false;
}

// Why a listed file can't be handed to a tool; none for a regular file
// inside the project. The scan never enters a linked folder, so only a
// link as the file itself can lead out.
std::optional<ProjectLayout::RefusedFile::Reason> refusalReason(const fs::path& file, const std::string& root) {
  using Reason = ProjectLayout::RefusedFile::Reason;
  struct stat info{};
  if (::lstat(file.c_str(), &info) != 0) return Reason::unreadable;
  if (S_ISLNK(info.st_mode)) {
    std::error_code error;
    const auto target = fs::canonical(file, error);
    if (error) return Reason::unreadable;
    // The link's target has all its links resolved, so `root` must be resolved in the same way for
    // the two to be comparable.
    if (!relativeInside(target, root)) return Reason::outside;
    // Replaces the link's own details with those of its target, so the tests below judge the
    // target: a link to a regular file inside the project passes, one to a pipe is refused as a
    // pipe.
    if (::stat(file.c_str(), &info) != 0) return Reason::unreadable;
  }
  if (S_ISREG(info.st_mode)) return std::nullopt;
  if (S_ISFIFO(info.st_mode)) return Reason::namedPipe;
  if (S_ISCHR(info.st_mode) || S_ISBLK(info.st_mode)) return Reason::device;
  if (S_ISSOCK(info.st_mode)) return Reason::socket;
  if (S_ISDIR(info.st_mode)) return Reason::folder;
  return Reason::otherKind;
}

class FileChecker {
 public:
  explicit FileChecker(const fs::path& folder) : folder_(folder) {
    std::error_code error;
    // Resolved once for all files, as `refusalReason` compares it with resolved link targets. The
    // unresolved `folder_` is kept beside it, because messages show paths as the project spells
    // them.
    root_ = fs::canonical(folder, error).string();
    if (error) root_ = folder.lexically_normal().string();
  }
  /// Moves the refused files of `files` into `refused`, keeping the order
  /// of the rest; `kept`, when given, is thinned out alike.
  void check(std::vector<fs::path>& files, ProjectLayout::RefusedFile::Role role,
             std::vector<ProjectLayout::RefusedFile>& refused, std::vector<bool>* kept = nullptr) {
    std::vector<fs::path> fine;
    std::vector<bool> fineKept;
    for (std::size_t i = 0; i < files.size(); ++i) {
      if (const auto reason = refusalReason(files[i], root_)) {
        const auto path = files[i].lexically_proximate(folder_).generic_string();
        // A path is recorded once, with the role of the list checked first. A file refused as a
        // source and met again as a testbench stays listed as a source.
        if (std::ranges::find(refused, path, &ProjectLayout::RefusedFile::path) == refused.end())
          refused.push_back({path, *reason, role});
        continue;
      }
      fine.push_back(std::move(files[i]));
      if (kept) fineKept.push_back((*kept)[i]);
    }
    files = std::move(fine);
    if (kept) *kept = std::move(fineKept);
  }

 private:
  fs::path folder_;
  std::string root_;
};

bool isHeaderPath(const std::string& path) {
  const auto parts = splitPathViews(path);
  // A dot in front of any component hides the file, so ".cache/a.vh" and "rtl/.a.vh" don't count
  // while "rtl/a.VH" does.
  const bool hidden = std::ranges::any_of(parts, [](std::string_view p) { return p.starts_with('.'); });
  return !hidden && std::ranges::find(headerExtensions, ProjectLayout::lowerExtension(path)) != headerExtensions.end();
}

std::vector<std::string> mapLiteralEntries(std::vector<std::string> entries,
                                           const auto& change /* (entry) -> optional<string>, nullopt drops */) {
  std::vector<std::string> out;
  for (auto& entry : entries) {
    const auto glob = PathGlob::make(entry);
    // Patterns and entries that can't be parsed pass through unchanged, in their old place; the
    // change is asked only about entries that stand for one path.
    if (!glob || !glob->isLiteral()) {
      out.push_back(std::move(entry));
      continue;
    }
    if (auto changed = change(entry)) out.push_back(std::move(*changed));
  }
  return out;
}

Project mapLists(Project project, const auto& change) {
  project.sources = mapLiteralEntries(std::move(project.sources), change);
  project.constraints = mapLiteralEntries(std::move(project.constraints), change);
  if (project.simulation) {
    project.simulation->testbenches = mapLiteralEntries(std::move(project.simulation->testbenches), change);
    project.simulation->sources = mapLiteralEntries(std::move(project.simulation->sources), change);
  }
  return project;
}

bool isAtOrBelow(std::string_view entry, std::string_view path) {
  // The slash test keeps siblings apart: "src/a.v" lies below "src", but "src2/a.v" has "2" at
  // index 3 and doesn't.
  return entry == path || (entry.size() > path.size() && entry.starts_with(path) && entry[path.size()] == '/');
}

}  // namespace

std::string ProjectLayout::RefusedFile::message() const {
  const auto why = [&]() -> std::string_view {
    switch (reason) {
      case Reason::outside: return "its link leads out of the project";
      case Reason::namedPipe: return "it's a named pipe (FIFO), not a regular file";
      case Reason::device: return "it's a device, not a regular file";
      case Reason::socket: return "it's a socket, not a regular file";
      case Reason::folder: return "it's a folder, not a regular file";
      case Reason::otherKind: return "it isn't a regular file";
      case Reason::unreadable: return "it can't be read (a link to nothing?)";
    }
    // Reached only by a value outside the enumerators. The switch has no default, so a compiler
    // can warn when a new reason is added without its text.
    return "it isn't a regular file";
  }();
  return fmt::format("{} is left out of the design: {}. The tools are given only regular files inside the project.",
                     path, why);
}

std::optional<std::string> ProjectLayout::Files::refusal(std::initializer_list<RefusedFile::Role> roles) const {
  std::string text;
  // The sentences follow the order in which files were refused, not the order of `roles`. With no
  // match the text stays empty and the result is nullopt rather than an empty message.
  for (const auto& refused : refusedFiles)
    if (std::ranges::find(roles, refused.role) != roles.end()) text += (text.empty() ? "" : " ") + refused.message();
  return text.empty() ? std::nullopt : std::optional(text);
}

std::optional<std::string> ProjectLayout::Files::truncationNote() const {
  if (!isTruncated) return std::nullopt;
  // The stored folder is relative to the project, so "." stands for the project folder and is put
  // into words instead of being quoted.
  const auto where = !scanStoppedIn || *scanStoppedIn == "." ? std::string("the project folder itself")
                                                             : "\u201c" + *scanStoppedIn + "\u201d";
  static_assert(FolderScanner::nodeLimit == 20000, "the sentence names the limit");
  const auto start = "The project folder holds more than 20,000 files and folders: its scan stopped in " + where +
                     ", so the file tree shows only part of it.";
  // Set when the second search ran out of budget as well. Without it, the named files were found
  // and the note ends reassuringly; otherwise it names the first entry that was cut short.
  if (!pastScanStoppedFor) return start + " The files the project's entries name are read all the same.";
  static_assert(pastScanLimit == 100000, "the sentence names the limit");
  return start + " The search for \u201c" + *pastScanStoppedFor +
         "\u201d stopped too, after another 100,000, so some files it names may be left out: start the pattern in "
         "the folder that holds them.";
}

std::string ProjectLayout::MacroConflict::message(const fs::path& projectFolder) const {
  std::vector<std::string> names;
  for (const auto& file : files) names.push_back(file.lexically_proximate(projectFolder).generic_string());
  return conjunctionText(names) + " can't be read in any order that suits their uses and guards of the macro" +
         (macros.size() == 1 ? " " : "s ") + conjunctionText(macros) + ".";
}

std::string ProjectLayout::IncludedSource::message(const fs::path& projectFolder) const {
  const auto name = [&](const fs::path& path) { return path.lexically_proximate(projectFolder).generic_string(); };
  return name(file) + " is a source and is also included by " + name(includer) +
         ", so its modules would be read twice; leave it out of the sources.";
}

std::vector<fs::path> ProjectLayout::includeFolders(const Files& files, const fs::path& projectFolder) {
  std::vector<fs::path> folders;
  for (const auto& folder : files.includeDirectories) folders.push_back((projectFolder / folder).lexically_normal());
  return folders;
}

std::vector<std::string> ProjectLayout::includedNames(std::string_view text) {
  std::vector<std::string> names;
  for (auto at = text.find(includeDirective); at != std::string_view::npos; at = text.find(includeDirective, at + 1)) {
    const auto lineStart = text.rfind('\n', at);
    const auto from = lineStart == std::string_view::npos ? 0 : lineStart + 1;
    // Looks at the part of the line before the directive, so one that has been commented out with
    // "//" isn't taken for an include.
    if (text.substr(from, at - from).find("//") != std::string_view::npos) continue;
    const auto open = text.find_first_not_of(" \t", at + includeDirective.size());
    if (open == std::string_view::npos || text[open] != '"') continue;
    // Stopping at a line feed as well as a quote keeps an unclosed name from running on into the
    // following lines; such a directive is skipped.
    const auto close = text.find_first_of("\"\n", open + 1);
    if (close == std::string_view::npos || text[close] != '"') continue;
    names.emplace_back(text.substr(open + 1, close - open - 1));
  }
  return names;
}

std::vector<ProjectLayout::IncludedSource> ProjectLayout::includedSources(const std::vector<fs::path>& sources,
                                                                         const std::vector<std::string>& includeDirectories,
                                                                         const fs::path& projectFolder) {
  std::vector<IncludedSource> found;
  std::unordered_set<std::string> known;
  // Normalised on both sides of the comparison, so "src/../src/a.v" and "src/a.v" count as the
  // same file.
  for (const auto& source : sources) known.insert(source.lexically_normal().string());
  for (const auto& source : sources) {
    const auto text = sourceText(source);
    if (!text || text->find(includeDirective) == std::string::npos) continue;
    for (const auto& name : includedNames(*text)) {
      // The including file's own folder comes first, then the include folders in their order. For
      // rtl/a.v including "b.v" with the include folder "inc", rtl/b.v is tried before inc/b.v.
      // The first place that is a listed source is reported, once for each directive that reaches
      // it.
      std::vector<fs::path> places{source.parent_path() / name};
      for (const auto& folder : includeDirectories) places.push_back(projectFolder / folder / name);
      for (const auto& place : places) {
        const auto normal = place.lexically_normal();
        if (normal == source.lexically_normal() || !known.contains(normal.string())) continue;
        found.push_back({normal, source});
        break;
      }
    }
  }
  return found;
}

fs::path ProjectLayout::stateFolder(const fs::path& projectFolder) {
  const fs::path current = projectFolder / stateFolderName;
  const fs::path older = projectFolder / olderStateFolderName;
  std::error_code error;
  const auto exists = [&](const fs::path& path) { return fs::symlink_status(path, error).type() != fs::file_type::not_found; };
  // The older folder is chosen only while it exists and the current one doesn't; with both or
  // neither, the current name is used. Links aren't followed, so even a link to nothing counts as
  // existing.
  return exists(older) && !exists(current) ? older : current;
}

ProjectLayout::PastTheScan ProjectLayout::namedPastTheScan(const Project& project, const fs::path& projectFolder,
                                                          const std::vector<std::string>& scanned, int budget) {
  // Starts with the paths already in hand, so the result holds additions alone, each of them once
  // even when several entries lead to it.
  std::unordered_set<std::string> known(scanned.begin(), scanned.end());
  PastTheScan found;
  const auto add = [&](std::string path) {
    if (known.insert(path).second) found.paths.push_back(std::move(path));
  };
  std::vector<const std::vector<std::string>*> lists{&project.sources, &project.constraints};
  if (project.simulation) lists.insert(lists.end(), {&project.simulation->testbenches, &project.simulation->sources});
  for (const auto* list : lists)
    for (const auto& entry : *list)
      if (!addNamed(entry, projectFolder, budget, add) && !found.stoppedFor) found.stoppedFor = entry;
  return found;
}

std::vector<std::string> ProjectLayout::filePaths(const FileNode& root) {
  std::vector<std::string> paths;
  collectFiles(root, "", true, paths);
  return paths;
}

std::vector<fs::path> ProjectLayout::expand(const std::vector<std::string>& entries,
                                            const std::vector<std::string>& paths, const fs::path& projectFolder,
                                            std::vector<std::string>& missing) {
  // Splits the paths for this one call. `files` expands up to four lists against the same paths
  // and therefore shares one split among them.
  return expandSplit(entries, paths, SplitPaths(paths), projectFolder, missing);
}

std::expected<ProjectLayout::Files, FileError> ProjectLayout::files(const Project& project,
                                                                   const fs::path& projectFolder) {
  const auto scan = FolderScanner::scan(projectFolder);
  if (!scan) return std::unexpected(scan.error());
  return files(project, projectFolder, *scan);
}

bool ProjectLayout::isApartFromOutputs(std::string_view path, std::string_view top) {
  const auto parts = splitPathViews(path);
  if (parts.size() < 2 || parts.front() != buildFolderName) return false;
  if (std::ranges::any_of(parts, [](std::string_view part) { return part.starts_with('.') || part == ".."; })) return false;
  // Deeper files are judged by the folder directly inside the build folder, whatever their own
  // names are.
  if (parts.size() > 2) return std::ranges::find(ownBuildFolders, parts[1]) == ownBuildFolders.end();
  const auto stem = stemOf(parts[1]);
  // For the top module "top", the files top.json (stem "top") and top.a.json (stem "top.a") count
  // as outputs, while topper.v doesn't: the dot after the name is part of the test.
  return stem != top && !stem.starts_with(std::string(top) + ".") && std::ranges::find(ownBuildStems, stem) == ownBuildStems.end();
}

namespace {

// The scan leaves the build folder out, Quarnel's outputs; a file the
// folder's own build made there that the project names by itself, apart
// from those outputs, is looked up where it lies.
void addMadeInBuildFolder(const Project& project, const fs::path& projectFolder, std::vector<std::string>& paths) {
  std::vector<const std::vector<std::string>*> lists{&project.sources, &project.constraints};
  if (project.simulation) lists.insert(lists.end(), {&project.simulation->testbenches, &project.simulation->sources});
  for (const auto* list : lists)
    for (const auto& entry : *list) {
      const auto glob = PathGlob::make(entry);
      // An entry with an escape names its file otherwise than as written: left to the scan's rules.
      if (!glob || !glob->isLiteral() || entry.find('\\') != std::string::npos ||
          !ProjectLayout::isApartFromOutputs(entry, project.top))
        continue;
      const auto file = safeJoin(projectFolder, entry);
      std::error_code error;
      // Existence is enough here; a link or a folder is added too and judged by the later refusal
      // check. The duplicate test keeps an entry that stands in two lists from adding its path
      // twice.
      if (file && fs::symlink_status(*file, error).type() != fs::file_type::not_found &&
          std::ranges::find(paths, entry) == paths.end())
        paths.push_back(entry);
    }
}

}  // namespace

std::expected<ProjectLayout::Files, FileError> ProjectLayout::files(const Project& project,
                                                                   const fs::path& projectFolder,
                                                                   const FolderScanner::Result& scan) {
  auto paths = filePaths(scan.root);
  // Comes before the search past the scan, which then treats these paths as known and doesn't add
  // them again.
  addMadeInBuildFolder(project, projectFolder, paths);
  Files files;
  if (scan.isTruncated) {
    auto past = namedPastTheScan(project, projectFolder, paths);
    std::ranges::move(past.paths, std::back_inserter(paths));
    files.pastScanStoppedFor = std::move(past.stoppedFor);
  }
  // Built only once `paths` is complete: its views point into those strings, and a list that grew
  // afterwards could move them.
  const SplitPaths split(paths);
  files.isTruncated = scan.isTruncated;
  if (scan.stoppedIn) files.scanStoppedIn = scan.stoppedIn->lexically_relative(projectFolder).generic_string();
  using Role = RefusedFile::Role;
  std::vector<bool> fromPattern;
  FileChecker checker(projectFolder);
  files.sources = expandSplit(project.sources, paths, split, projectFolder, files.missingFiles, &fromPattern);
  // Runs before the ordering, so the macro reader opens none of the refused files. The flags are
  // thinned out along with the sources; otherwise they would describe the wrong files from the
  // first refusal on.
  checker.check(files.sources, Role::source, files.refusedFiles, &fromPattern);
  files.macroConflicts = orderByMacros(files.sources, fromPattern);
  files.constraints = expandSplit(project.constraints, paths, split, projectFolder, files.missingFiles);
  checker.check(files.constraints, Role::constraints, files.refusedFiles);
  if (project.simulation) {
    files.testbenches = expandSplit(project.simulation->testbenches, paths, split, projectFolder, files.missingFiles);
    checker.check(files.testbenches, Role::testbench, files.refusedFiles);
    files.simulationSources = expandSplit(project.simulation->sources, paths, split, projectFolder, files.missingFiles);
    // These share the role of the design sources, so a caller that asks for refusals of that role
    // hears about both lists.
    checker.check(files.simulationSources, Role::source, files.refusedFiles);
  }
  // A header is read by whichever tool meets its `include.
  std::vector<fs::path> headers;
  for (const auto& path : paths)
    if (isHeaderPath(path))
      if (auto url = safeJoin(projectFolder, path)) headers.push_back(std::move(*url));
  // The list of headers is built for this check alone, to record the refused ones, and then
  // dropped. The include folders below are worked out from `paths`.
  checker.check(headers, Role::header, files.refusedFiles);
  auto folders = includeDirectories(paths, files.sources, projectFolder);
  if (!folders) return std::unexpected(folders.error());
  files.includeDirectories = std::move(*folders);
  return files;
}

std::expected<std::vector<std::string>, FileError> ProjectLayout::includeDirectories(
    const std::vector<std::string>& paths,
                                                           const std::vector<fs::path>& sources,
                                                           const fs::path& projectFolder) {
  std::vector<std::string> candidates;
  for (const auto& path : paths)
    if (isHeaderPath(path)) candidates.push_back(path);
  // The sources are read only when no header was found. If none of them includes anything either,
  // the tools need no include folders and the result is an empty list, not an error.
  if (candidates.empty()) {
    const auto includes = anyIncludes(sources);
    if (!includes) return std::unexpected(includes.error());
    if (!*includes) return {};
  }

  SourceRelativizer relativizer(projectFolder);
  // Added after the headers, so the folders that hold headers come first in the result.
  for (const auto& source : sources) candidates.push_back(relativizer.relative(source));

  std::vector<std::string> folders;
  std::unordered_set<std::string> seen;
  for (const auto& path : candidates) {
    const auto slash = path.rfind('/');
    // "rtl/a.v" gives "rtl" and "top.v" gives ".". A source outside the project has a full path,
    // where "/x.v" leaves an empty parent that has to become "/".
    std::string parent = slash == std::string::npos ? "." : path.substr(0, slash);
    if (parent.empty()) parent = "/";
    if (seen.insert(parent).second) folders.push_back(std::move(parent));
  }
  return folders;
}

std::vector<ProjectLayout::MacroConflict> ProjectLayout::orderByMacroUse(std::span<fs::path> sources) {
  std::vector<MacroConflict> conflicts;
  // Treats the whole span as one run and reorders it in place, with no regard to which entry named
  // a file. A single source has nothing to be ordered against and isn't read.
  if (sources.size() >= 2) orderRun(sources, conflicts);
  return conflicts;
}

bool ProjectLayout::isFolder(const fs::path& projectFolder, std::string_view relative) {
  const auto path = safeJoin(projectFolder, relative);
  std::error_code error;
  return path && fs::is_directory(*path, error);
}

std::expected<void, FileError> ProjectLayout::writeSkeleton(const fs::path& projectFolder) {
  const FolderBoundary boundary(projectFolder);
  // Stops at the first folder that can't be made; those made before it stay.
  for (const char* name : {"src", "constraints", "sim"})
    if (auto made = boundary.createFolders(name); !made) return std::unexpected(made.error());
  auto written = boundary.createFile(".gitignore", gitignoreText);
  // A .gitignore that is already there is kept as it is and doesn't count as a failure.
  if (!written && written.error().code != std::errc::file_exists) return std::unexpected(written.error());
  return {};
}

Project ProjectLayout::removingPath(std::string_view path, Project project) {
  return mapLists(std::move(project), [&](const std::string& entry) -> std::optional<std::string> {
    if (isAtOrBelow(entry, path)) return std::nullopt;
    return entry;
  });
}

Project ProjectLayout::renamingPath(std::string_view oldPath, std::string_view newPath, Project project) {
  return mapLists(std::move(project), [&](const std::string& entry) -> std::optional<std::string> {
    if (!isAtOrBelow(entry, oldPath)) return entry;
    // What follows the old path is kept, slash included: renaming "src" to "rtl" turns "src/a.v"
    // into "rtl" plus "/a.v". An entry equal to the old path leaves nothing over and becomes the
    // new path.
    return std::string(newPath) + entry.substr(oldPath.size());
  });
}

std::string ProjectLayout::lowerExtension(std::string_view path) { return lowercase(extensionOf(lastComponent(path))); }

bool ProjectLayout::isTestbench(std::string_view path) {
  auto parts = splitPathViews(path);
  if (parts.empty()) return false;
  const std::string stem = lowercase(stemOf(parts.back()));
  // Takes the file's own name off, so the folder test below sees folders alone.
  parts.pop_back();
  // Whole name parts are asked for: "uart_TB.v" and "tb_uart.v" match, "mytb.v" doesn't. A file
  // that fails here can still count through a folder, as "tests/uart.v" does.
  if (stem.ends_with("_tb") || stem.starts_with("tb_") || stem == "tb" || stem.starts_with("testbench")) return true;
  return std::ranges::any_of(parts, [](std::string_view folder) {
    const std::string name = lowercase(folder);
    return name == "tb" || name == "test" || name == "tests";
  });
}

std::expected<Project, FileError> ProjectLayout::inferredProject(const fs::path& folder, const DeviceTarget& target,
                                                                 std::string top, ConstraintFormat format) {
  const auto survey = FolderSurvey::make(folder);
  if (!survey) return std::unexpected(survey.error());
  return survey->project(target, std::move(top), format, std::nullopt);
}

}  // namespace quarnel
