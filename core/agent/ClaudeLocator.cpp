/*
 * Finds the copies of claude on this machine, asks them for their versions and picks the one to
 * run. Probing lists the managed copies and the executable candidates from known folders, runs
 * "--version" on them in parallel, and sorts the list newest first. The choice then relies on that
 * order: it takes the front entry when neither the user's pick nor a managed copy settles it. A
 * copy that gives no version stays in the list, behind those that do.
 */
#include "agent/ClaudeLocator.hpp"

#include "support/Files.hpp"
#include "tools/Runner.hpp"
#include "tools/ToolResolver.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <set>
#include <thread>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

// "--version" of one copy: standard output of a clean exit only.
std::optional<ClaudeVersion> askVersion(const fs::path& executable, const std::map<std::string, std::string>& environment,
                                        std::chrono::milliseconds limit, std::stop_token stop) {
  Runner::Request request;
  request.executable = executable;
  request.arguments = {"--version"};
  request.environment = environment;
  request.timeout = limit;
  Collector output;
  const auto ran = Runner::run(request, output.handler(), stop);
  if (!ran || !ran->succeeded()) return std::nullopt;
  return ClaudeVersion::parse(output.text(Runner::Stream::standardOutput));
}

// The environment variable wins over .npmrc, and an empty variable counts as unset. With neither,
// the caller supplies its own default.
std::optional<fs::path> npmPrefix(const fs::path& home) {
  if (const char* prefix = std::getenv("NPM_CONFIG_PREFIX"); prefix && *prefix) return fs::path(prefix);
  if (auto npmrc = readFileLimited(home / ".npmrc", 1 << 16)) {
    std::string_view rest = *npmrc;
    while (!rest.empty()) {
      const auto end = rest.find('\n');
      std::string_view line = rest.substr(0, end);
      // A last line without a newline leaves nothing behind it, which ends the loop.
      rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
      if (!line.starts_with("prefix")) continue;
      const auto equals = line.find('=');
      if (equals == std::string_view::npos) continue;
      auto value = line.substr(equals + 1);
      // For a value of blanks alone the search gives npos; min turns that into the value's length,
      // as removing more than the length is undefined.
      value.remove_prefix(std::min(value.find_first_not_of(" \t"), value.size()));
      while (!value.empty() && (value.back() == ' ' || value.back() == '\r' || value.back() == '\t')) value.remove_suffix(1);
      // "prefix = ~/npm" becomes "npm" below home. An empty value is passed over and the next
      // lines are still read.
      if (value.starts_with("~/")) return home / value.substr(2);
      if (!value.empty()) return fs::path(value);
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<ClaudeVersion> ClaudeVersion::parse(std::string_view text) {
  const auto isDigit = [&](std::size_t at) { return at < text.size() && text[at] >= '0' && text[at] <= '9'; };
  for (std::size_t start = 0; start < text.size(); ++start) {
    // A match may begin only at the first digit of a run, so "12.3.4" cannot also be read as
    // 2.3.4. In "1.2 3.4.5" the tries at 1 and 2 break off at the space, and the one at 3 gives
    // 3.4.5.
    if (!isDigit(start) || (start > 0 && isDigit(start - 1))) continue;
    // Three runs of digits joined by single full stops, found first ...
    std::string_view runs[3];
    std::size_t at = start;
    int found = 0;
    for (; found < 3; ++found) {
      if (found > 0) {
        // The digit after the full stop is checked before stepping over it, so "1..2" ends the try
        // and no run is empty.
        if (at >= text.size() || text[at] != '.' || !isDigit(at + 1)) break;
        ++at;
      }
      const std::size_t first = at;
      while (isDigit(at)) ++at;
      runs[found] = text.substr(first, at - first);
    }
    if (found < 3) continue;
    // ... then read: the leftmost match decides, a number beyond 64 bits
    // gives nothing.
    std::int64_t numbers[3] = {};
    for (int i = 0; i < 3; ++i) {
      const auto [end, error] = std::from_chars(runs[i].data(), runs[i].data() + runs[i].size(), numbers[i]);
      if (error != std::errc{} || end != runs[i].data() + runs[i].size()) return std::nullopt;
    }
    return ClaudeVersion{numbers[0], numbers[1], numbers[2]};
  }
  return std::nullopt;
}

std::string ClaudeVersion::text() const { return fmt::format("{}.{}.{}", major, minor, patch); }

// The order counts: when two candidates lead to the same file, probe keeps the first.
std::vector<fs::path> ClaudeLocator::candidates(const fs::path& home, const std::vector<fs::path>& first,
                                                const std::vector<fs::path>& second) {
  std::vector<fs::path> result{home / ".local/bin/claude", home / ".claude/local/claude"};
  for (const auto* folders : {&first, &second})
    for (const auto& folder : *folders) result.push_back(folder / "claude");
  return result;
}

std::vector<fs::path> ClaudeLocator::extraDirectories(const fs::path& home) {
  return {npmPrefix(home).value_or(home / ".npm-global") / "bin", "/usr/local/bin"};
}

std::map<std::string, std::string> ClaudeLocator::pathEnvironment(const std::vector<fs::path>& folders) {
  // No folders means no PATH entry at all, not an empty PATH.
  if (folders.empty()) return {};
  std::string path;
  for (const auto& folder : folders) path += (path.empty() ? "" : ":") + folder.string();
  return {{"PATH", path}};
}

// Expects the path with links resolved, as probe passes it: a link in ~/.local/bin shows how it
// was installed only through its target, such as one below ".local/share/claude/versions/". The
// npm test comes first and wins if several match.
ClaudeLocator::Kind ClaudeLocator::classify(std::string_view path) {
  if (path.find("/node_modules/@anthropic-ai/claude-code") != std::string_view::npos) return Kind::npm;
  if (path.find("/.local/share/claude/versions/") != std::string_view::npos) return Kind::native;
  if (path.ends_with("/.claude/local/claude")) return Kind::native;
  return Kind::other;
}

std::string_view ClaudeLocator::kindName(Kind kind) {
  switch (kind) {
    case Kind::native: return "native installer";
    case Kind::npm: return "npm package";
    case Kind::managed: return "installed by Quarnel";
    case Kind::other: break;
  }
  return "other";
}

std::vector<ClaudeLocator::Install> ClaudeLocator::probe(const fs::path& home, const std::vector<fs::path>& extra,
                                                         const std::vector<fs::path>& search,
                                                         const std::vector<AgentInstaller::Installed>& managed,
                                                         std::stop_token stop, std::chrono::milliseconds limit) {
  std::vector<Install> installs;
  // Managed copies go in first, so the stable sort keeps them ahead of others with an equal
  // version.
  for (const auto& copy : managed) installs.push_back({copy.executable, copy.executable.string(), Kind::managed, {}});
  std::set<std::string> seen;
  for (const auto& candidate : candidates(home, extra, search)) {
    if (!ToolResolver::isExecutableFile(candidate)) continue;
    std::error_code error;
    const auto real = fs::canonical(candidate, error);
    // Two links to one file are listed once, and a candidate that cannot be resolved is dropped.
    if (error || !seen.insert(real.string()).second) continue;
    installs.push_back({candidate, real.string(), classify(real.string()), {}});
  }
  const auto environment = pathEnvironment(search);
  {
    // The threads are joined at the end of this block, so the versions are in place before the
    // list is moved out. Each thread writes to its own element; the list must not grow meanwhile,
    // or their references would dangle. The captured token is the caller's: the stop a jthread
    // requests on destruction does not reach the run, which therefore finishes or meets its limit.
    std::vector<std::jthread> asking;
    for (auto& install : installs)
      asking.emplace_back([&install, &environment, limit, stop] {
        install.version = askVersion(install.url, environment, limit, stop);
      });
  }
  return newestFirst(std::move(installs));
}

std::vector<ClaudeLocator::Install> ClaudeLocator::newestFirst(std::vector<Install> installs) {
  std::ranges::stable_sort(installs, [](const Install& a, const Install& b) {
    // Copies with a version go before those without: 2.0.1, none, 2.1.0 becomes 2.1.0, 2.0.1,
    // none. Past this test both have a version or neither has, so reading b's is valid whenever
    // a's is there.
    if (a.version.has_value() != b.version.has_value()) return a.version.has_value();
    return a.version && *a.version > *b.version;
  });
  return installs;
}

std::optional<ClaudeLocator::Install> ClaudeLocator::install(const std::vector<Install>& installs,
                                                             const std::optional<std::string>& chosen) {
  // The pick is compared with the path as found, not the resolved one. If it is no longer listed,
  // the choice goes on as if none had been made.
  if (chosen)
    if (const auto found = std::ranges::find(installs, *chosen, [](const Install& i) { return i.url.string(); });
        found != installs.end())
      return *found;
  // A managed copy of at least the minimum version beats a newer one from elsewhere; one whose
  // version is unknown does not qualify here.
  if (const auto managed = std::ranges::find_if(installs, [](const Install& i) {
        return i.kind == Kind::managed && i.version && *i.version >= minimumSupported;
      });
      managed != installs.end())
    return *managed;
  if (installs.empty()) return std::nullopt;
  return installs.front();
}

}  // namespace quarnel
