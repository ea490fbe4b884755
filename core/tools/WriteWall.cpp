#include "tools/WriteWall.hpp"

#include "support/FileContainment.hpp"
#include "support/Regex.hpp"
#include "support/TextLines.hpp"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <linux/landlock.h>
#include <sys/syscall.h>
#include <unistd.h>

// Older kernel headers stop before these rights; the running kernel's
// version says whether it knows them.
#ifndef LANDLOCK_ACCESS_FS_REFER
#define LANDLOCK_ACCESS_FS_REFER (1ULL << 13)
#endif
#ifndef LANDLOCK_ACCESS_FS_TRUNCATE
#define LANDLOCK_ACCESS_FS_TRUNCATE (1ULL << 14)
#endif

namespace quarnel {

namespace fs = std::filesystem;

namespace {

std::atomic<int> pretendedVersion{-1};

std::uint64_t writeRights(int version) {
  std::uint64_t rights = LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR | LANDLOCK_ACCESS_FS_REMOVE_FILE |
                         LANDLOCK_ACCESS_FS_MAKE_CHAR | LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG |
                         LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO | LANDLOCK_ACCESS_FS_MAKE_BLOCK |
                         LANDLOCK_ACCESS_FS_MAKE_SYM;
  if (version >= 2) rights |= LANDLOCK_ACCESS_FS_REFER;
  if (version >= 3) rights |= LANDLOCK_ACCESS_FS_TRUNCATE;
  return rights;
}

fs::path realPath(const fs::path& path) {
  std::error_code error;
  const fs::path absolute = fs::absolute(path, error);
  if (error) return path.lexically_normal();
  const fs::path real = fs::weakly_canonical(absolute, error);
  return error ? absolute.lexically_normal() : real;
}

std::optional<std::string> environmentValue(const char* name) {
  const char* value = std::getenv(name);
  if (!value || !*value) return std::nullopt;
  return std::string(value);
}

bool liesBeneath(const fs::path& path, const fs::path& folder) { return relativeInside(path, folder).has_value(); }

// TMPDIR or /tmp; a TMPDIR holding the home folder is no temporary folder.
fs::path temporaryFolder() {
  const fs::path fallback = realPath("/tmp");
  const auto named = environmentValue("TMPDIR");
  if (!named || !fs::path(*named).is_absolute()) return fallback;
  const fs::path folder = realPath(*named);
  const auto home = environmentValue("HOME");
  if (folder == folder.root_path() || (home && liesBeneath(realPath(*home), folder))) return fallback;
  return folder;
}

std::vector<std::string> spaceSeparated(std::string_view text) {
  std::vector<std::string> list;
  static const Regex word(R"(\S+)");
  for (auto match = word.search(text); match; match = word.search(text, match->end())) list.emplace_back(*match->group(0));
  return list;
}

// Whether the user's environment has compilers run through ccache: a
// compiler variable naming it, or its folder of compiler links on PATH.
bool compilesThroughCcache() {
  for (const char* name : {"OBJCACHE", "CC", "CXX"})
    if (const auto value = environmentValue(name))
      for (const auto& word : spaceSeparated(*value))
        if (fs::path(word).filename() == "ccache") return true;
  const auto path = environmentValue("PATH");
  if (!path) return false;
  std::string_view rest = *path;
  while (!rest.empty()) {
    const auto colon = rest.find(':');
    if (fs::path(std::string(rest.substr(0, colon))).filename() == "ccache") return true;
    rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
  }
  return false;
}

// The folder ccache keeps its cache in, as ccache itself chooses it.
std::optional<fs::path> compilerCache() {
  if (const auto named = environmentValue("CCACHE_DIR")) return fs::path(*named);
  if (!compilesThroughCcache()) return std::nullopt;
  const auto home = environmentValue("HOME");
  std::error_code error;
  if (home && fs::is_directory(fs::path(*home) / ".ccache", error)) return fs::path(*home) / ".ccache";
  if (const auto cache = environmentValue("XDG_CACHE_HOME")) return fs::path(*cache) / "ccache";
  if (home) return fs::path(*home) / ".cache" / "ccache";
  return std::nullopt;
}

// The user may write `path` (or make it, in the nearest folder there is)
// by the file's own permissions.
bool userMayWrite(const fs::path& path) {
  std::error_code error;
  fs::path existing = path;
  while (!fs::exists(fs::symlink_status(existing, error)) && existing.has_relative_path())
    existing = existing.parent_path();
  if (existing == path) return ::access(path.c_str(), W_OK) == 0;
  return ::access(existing.c_str(), W_OK | X_OK) == 0;
}

struct RefusalWords {
  // The errors a wall's refusal reads as, whatever the tool.
  Regex refused{R"((?i)permission denied|operation not permitted|cross-device link)"};
  // A failed open for writing whose tool doesn't say why.
  Regex failedWrite{R"((?i)\b(unable to|can'?t|cannot|could ?n[o']t|failed to) (open|create|write|make)\b)"};
  Regex otherCause{R"((?i)no such file|not a directory|is a directory|no space|file exists|read-only file system|too long)"};
  // A read that failed: the wall stops no read.
  Regex reading{R"((?i)for reading|\binput\b)"};
};

const RefusalWords& refusalWords() {
  static const RefusalWords words;
  return words;
}

bool saysRefused(std::string_view line) {
  const auto& words = refusalWords();
  if (words.reading.contains(line)) return false;
  if (words.refused.contains(line)) return true;
  return words.failedWrite.contains(line) && !words.otherCause.contains(line);
}

// The line without the program that says it ("/bin/sh: 1: cannot create
// …"), when it begins with one.
std::string_view withoutSpeaker(std::string_view line) {
  const auto colon = line.find(": ");
  if (colon == std::string_view::npos || line.substr(0, colon).find_first_of(" \t") != std::string_view::npos)
    return line;
  const std::string speaker(line.substr(0, colon));
  std::error_code error;
  if (!fs::is_regular_file(speaker, error) || ::access(speaker.c_str(), X_OK) != 0) return line;
  return line.substr(colon + 2);
}

// The pieces of a line that may be paths: those quoted, then the words,
// each without the punctuation around it, and only those with a slash.
std::vector<std::string> namedPaths(std::string_view line) {
  line = withoutSpeaker(line);
  std::vector<std::string> paths;
  const auto add = [&](std::string_view piece) {
    if (piece.find('/') != std::string_view::npos && std::ranges::find(paths, piece) == paths.end())
      paths.emplace_back(piece);
  };
  static const Regex quoted(R"re('([^']+)'|"([^"]+)"|`([^'`]+)'|“([^”]+)”|‘([^’]+)’)re");
  for (auto match = quoted.search(line); match; match = quoted.search(line, match->end()))
    for (std::size_t group = 1; group < match->groupCount(); ++group)
      if (const auto text = match->group(group)) add(*text);
  static const Regex word(R"re([^\s'"`“”‘’()\[\]{}<>]+)re");
  for (auto match = word.search(line); match; match = word.search(line, match->end())) {
    std::string_view text = *match->group(0);
    while (!text.empty() && std::string_view(":;,.!?").find(text.back()) != std::string_view::npos)
      text.remove_suffix(1);
    add(text);
  }
  return paths;
}

// An argument naming a file of the project the way its settings do:
// relative and not climbing out, no option.
bool isProjectPath(std::string_view argument) {
  if (argument.empty() || argument.starts_with('-')) return false;
  const fs::path path = fs::path(std::string(argument)).lexically_normal();
  return path.is_relative() && !path.empty() && *path.begin() != "..";
}

}  // namespace

WriteWall WriteWall::around(const fs::path& folder) {
  WriteWall wall;
  const auto add = [&](const fs::path& path) {
    if (std::ranges::find(wall.folders, path) == wall.folders.end()) wall.folders.push_back(path);
  };
  add(realPath(folder));
  add(temporaryFolder());
  add(realPath("/dev"));
  if (const auto cache = compilerCache()) {
    // Made here as ccache would make it: its parent lies outside the wall.
    std::error_code ignored;
    fs::create_directories(*cache, ignored);
    add(realPath(*cache));
  }
  return wall;
}

int WriteWall::kernelVersion() {
  if (const int pretended = pretendedVersion.load(); pretended >= 0) return pretended;
  static const int version = [] {
    const long answer = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    return answer > 0 ? int(answer) : 0;
  }();
  return version;
}

void WriteWall::pretendKernelVersion(std::optional<int> version) { pretendedVersion = version ? std::max(*version, 0) : -1; }

std::string_view WriteWall::note(bool enforced) {
  if (!enforced) return missingNote;
  return "The tools run for this project (synthesis, place and route, simulation, lint) write only inside its folder, "
         "the temporary folder and devices: the kernel stops any other write, whatever the project's files, links "
         "and settings say.";
}

std::expected<Descriptor, WriteWall::SetupFailure> WriteWall::ruleset() const {
  const int version = kernelVersion();
  if (version <= 0) return Descriptor{};
  const std::uint64_t rights = writeRights(version);
  landlock_ruleset_attr attributes{};
  attributes.handled_access_fs = rights;
  Descriptor ruleset(int(::syscall(SYS_landlock_create_ruleset, &attributes, sizeof attributes, 0)));
  if (!ruleset.valid()) {
    if (errno == ENOSYS || errno == EOPNOTSUPP) return Descriptor{};
    return std::unexpected(SetupFailure{"", errno});
  }
  for (const auto& folder : folders) {
    const Descriptor beneath(::open(folder.c_str(), O_PATH | O_CLOEXEC | O_DIRECTORY));
    if (!beneath.valid()) {
      if (errno == ENOENT || errno == ENOTDIR) continue;
      return std::unexpected(SetupFailure{folder.string(), errno});
    }
    landlock_path_beneath_attr rule{};
    rule.allowed_access = rights;
    rule.parent_fd = beneath.get();
    if (::syscall(SYS_landlock_add_rule, ruleset.get(), LANDLOCK_RULE_PATH_BENEATH, &rule, 0) != 0)
      return std::unexpected(SetupFailure{folder.string(), errno});
  }
  return ruleset;
}

bool WriteWall::allows(const fs::path& path, const fs::path& from) const {
  const fs::path real = realPath(path.is_absolute() ? path : from / path);
  return std::ranges::any_of(folders, [&](const fs::path& folder) { return liesBeneath(real, folder); });
}

std::optional<WriteWall::Stopped> WriteWall::stopsWrite(const fs::path& path, const fs::path& from) const {
  const fs::path real = realPath(path.is_absolute() ? path : from / path);
  if (allows(path, from) || !userMayWrite(real)) return std::nullopt;
  return Stopped{path.string(), real.string()};
}

std::vector<WriteWall::Stopped> WriteWall::stoppedIn(std::string_view output, const fs::path& from,
                                                     const std::vector<std::string>& arguments) const {
  std::vector<Stopped> stopped;
  if (!enforced()) return stopped;
  const auto add = [&](const std::string& path) {
    auto write = stopsWrite(path, from);
    if (!write) return false;
    if (std::ranges::none_of(stopped, [&](const Stopped& s) { return s.path == path; })) stopped.push_back(std::move(*write));
    return true;
  };
  for (const auto line : splitTextLines(output, false)) {
    if (!saysRefused(line)) continue;
    bool named = false;
    for (const auto& path : namedPaths(line)) named = add(path) || named;
    // A tool that says only that it couldn't write: the project's own paths
    // among its arguments that a link leads out of the wall.
    if (!named)
      for (const auto& argument : arguments)
        if (isProjectPath(argument)) add(argument);
  }
  return stopped;
}

}  // namespace quarnel
