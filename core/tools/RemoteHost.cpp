/*
 * Holds the settings of a build machine reached over ssh, builds the requests that Runner executes
 * for it, and learns which tools it has. `probe` checks the host name, sends `probeScript` through
 * `sshRequest`, and hands both output streams to `parseProbe`, which yields a Status or a Failure.
 * The marker lines the script prints are what `parseProbe` looks for, so the two must change
 * together. Failures leave the parser without a host name, and `probe` adds it before `message` is
 * shown.
 */
#include "tools/RemoteHost.hpp"

#include "support/Failure.hpp"
#include "support/Regex.hpp"
#include "support/SettingsStore.hpp"
#include "support/ShellQuoted.hpp"
#include "support/TextCompare.hpp"
#include "support/Utf8.hpp"

#include <fmt/format.h>
#include <unicode/uchar.h>

#include <cstdint>

namespace quarnel {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The result points into `text`, which must outlive it. Only spaces and tabs count, and a text of
// nothing else gives an empty view.
std::string_view trimBlanks(std::string_view text) {
  auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  auto last = text.find_last_not_of(" \t");
  return text.substr(first, last - first + 1);
}

// Takes off one slash at most: "/opt/x/" becomes "/opt/x", and "/" becomes empty, so that
// appending "/bin/..." still gives a path from the root.
std::string withoutTrailingSlash(std::string_view folder) {
  if (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
  return std::string(folder);
}

bool hasControlCharacter(std::string_view text) {
  // Read as unsigned, since with a signed char the bytes of UTF-8 text from 0x80 up would be
  // negative and count as control characters.
  for (unsigned char c : text)
    if (c < 0x20 || c == 0x7f) return true;
  return false;
}

/// Splits at every line break character, dropping empty lines.
std::vector<std::string> outputLines(std::string_view text) {
  std::vector<std::string> lines;
  std::u32string current;
  auto flush = [&] {
    if (!current.empty()) lines.push_back(Utf8::encode(current));
    current.clear();
  };
  // Decoded first, because U+0085, U+2028 and U+2029 take several bytes in UTF-8, and a lone byte
  // 0x85 may be part of another character. "a\r\nb" gives two lines: the empty one between the two
  // breaks is dropped.
  for (char32_t c : Utf8::decode(text)) {
    if (c == U'\n' || c == U'\r' || c == U'\v' || c == U'\f' || c == 0x85 || c == 0x2028 || c == 0x2029)
      flush();
    else
      current.push_back(c);
  }
  // The last line may end without a break.
  flush();
  return lines;
}

// FNV-1a in 64 bits. Unlike std::hash, its result is the same in each run and build, so a folder
// named by it is found again. The digits aren't padded with zeros.
std::string fnv1aHex(std::string_view bytes) {
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  for (unsigned char c : bytes) {
    hash ^= c;
    hash *= 0x100000001b3ULL;
  }
  return fmt::format("{:x}", hash);
}

// Letters, marks and numbers of any script pass. Marks are included so that an accent stored as a
// character of its own stays with its letter.
bool isNameScalar(char32_t c) {
  if (c == U'-' || c == U'_') return true;
  auto mask = U_GET_GC_MASK(static_cast<UChar32>(c));
  return (mask & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

// Used only when the probe's first marker is missing. The tests run from the most telling text to
// the least, and the first hit wins; with nothing on standard error and status 255, the result is
// Failed with "ssh exited with status 255".
RemoteHost::Failure classifyFailedLogin(int exitStatus, std::string_view standardError) {
  auto errorLines = outputLines(standardError);
  std::string detail = errorLines.empty() ? fmt::format("ssh exited with status {}", exitStatus) : errorLines.front();
  auto has = [&](std::string_view text) { return standardError.find(text) != std::string_view::npos; };
  using F = RemoteHost::Failure;
  // ssh ends a changed key with the same line as an unknown one.
  if (has("REMOTE HOST IDENTIFICATION HAS CHANGED")) return F{F::ChangedHostKey{}, {}};
  if (has("Host key verification failed") || has("No ED25519 host key") || has("host key for"))
    return F{F::UnknownHostKey{}, {}};
  if (has("Permission denied")) return F{F::NotAuthorized{}, {}};
  if (has("Could not resolve hostname")) return F{F::UnknownHost{detail}, {}};
  if (has("timed out") || has("Connection refused") || has("No route to host") || has("Network is unreachable"))
    return F{F::Unreachable{detail}, {}};
  return F{F::Failed{detail}, {}};
}

}  // namespace

std::string RemoteHost::Issue::InvalidHost::message() const {
  return "\u201C" + text + "\u201D isn't a host name ssh can use.";
}
std::string RemoteHost::Issue::NoHost::message() const { return "Enter the host's name, as you'd use it with ssh."; }
std::string RemoteHost::Issue::VivadoFolderNotAbsolute::message() const {
  return "The Vivado folder must be a full path, starting with /.";
}
std::string RemoteHost::Issue::QuartusFolderNotAbsolute::message() const {
  return "The Quartus folder must be a full path, starting with /.";
}
std::string RemoteHost::Issue::InvalidWorkRoot::message() const {
  return "\u201C" + text +
         "\u201D can't be the build folder on the host: it must not be empty, start with - or hold control characters.";
}
std::string RemoteHost::Issue::message() const { return messageOf(value); }

// `host` must be filled in by then, as most texts name it. The visitor has no catch-all, so a new
// kind of failure doesn't compile until it has a text here.
std::string RemoteHost::Failure::message() const {
  return std::visit(
      Overloaded{
          [&](const UnknownHost&) {
            return "The name " + host + " can't be found. Check the spelling, or use the host's IP address.";
          },
          [&](const Unreachable& c) { return host + " doesn't answer: " + c.detail; },
          [&](const NoTools& c) {
            return "There is neither a Vivado (" + c.vivado + ") nor a Quartus (" + c.quartus + ") on " + host +
                   ". Enter the folders they are installed in.";
          },
          [&](const Failed& c) { return "The check failed: " + c.detail; },
          [&](const UnknownHostKey&) {
            return "ssh doesn't know " + host + "'s key yet. Connect once in Terminal (ssh " + host +
                   ") and accept it, then check again.";
          },
          [&](const ChangedHostKey&) {
            return host + "'s key has changed since you last connected. It may have been reinstalled, or someone may "
                   "be intercepting the connection: check the key with the host's administrator before you remove "
                   "the old one from known_hosts (ssh-keygen -R " + host + ").";
          },
          [&](const NotAuthorized&) {
            return host + " refused the login. Quarnel uses your ssh key: check that ssh " + host +
                   " works in Terminal without a password.";
          },
      },
      value);
}

const fs::path& RemoteHost::sshExecutable() {
  static const fs::path path = "/usr/bin/ssh";
  return path;
}
const fs::path& RemoteHost::rsyncExecutable() {
  static const fs::path path = "/usr/bin/rsync";
  return path;
}
// BatchMode keeps ssh from asking for a password or a key's confirmation, which nobody could
// answer here; it fails instead, with a message `classifyFailedLogin` reads. A connection gone
// silent is given up after about 15 s x 4 = 60 s.
const std::vector<std::string>& RemoteHost::sshOptions() {
  static const std::vector<std::string> options{"-o", "BatchMode=yes",         "-o", "ConnectTimeout=10",
                                                "-o", "ServerAliveInterval=15", "-o", "ServerAliveCountMax=4"};
  return options;
}

std::string RemoteHost::trimmedHost() const { return std::string(trimBlanks(host)); }

// Collects every issue rather than stopping at the first, so that all can be shown together.
std::vector<RemoteHost::Issue> RemoteHost::validate() const {
  static const Regex hostPattern("[A-Za-z0-9._@:\\[\\]-]+");
  std::vector<Issue> issues;
  auto trimmed = trimmedHost();
  // The empty case comes first because `front()` needs a character. A leading "-" is refused
  // although the pattern allows it, since ssh could take such a name for an option; brackets and
  // colons are there for IPv6 addresses, "@" for a user name.
  if (trimmed.empty())
    issues.push_back({Issue::NoHost{}});
  else if (!hostPattern.matchWhole(trimmed) || trimmed.front() == '-')
    issues.push_back({Issue::InvalidHost{trimmed}});
  if (!vivadoFolder.starts_with('/')) issues.push_back({Issue::VivadoFolderNotAbsolute{}});
  if (!quartusFolder.starts_with('/')) issues.push_back({Issue::QuartusFolderNotAbsolute{}});
  // `empty()` must be tested before `front()`. A relative folder passes and then starts from the
  // login's home folder on the host.
  if (workRoot.empty() || workRoot.front() == '-' || hasControlCharacter(workRoot) || !Utf8::isValid(workRoot))
    issues.push_back({Issue::InvalidWorkRoot{workRoot}});
  return issues;
}

std::string RemoteHost::remoteFolder(std::string_view projectName, const fs::path& projectFolder) const {
  std::u32string safe;
  // Slashes and dots become "-" too, so the name stays a single path component: "../x" gives
  // "---x".
  for (char32_t c : Utf8::decode(projectName)) safe.push_back(isNameScalar(c) ? c : U'-');
  std::string name = safe.empty() ? "project" : Utf8::encode(safe);
  // Held without a trailing "/" so one folder always hashes the same.
  auto standard = projectFolder.lexically_normal().string();
  while (standard.size() > 1 && standard.back() == '/') standard.pop_back();
  // The hash of the local folder keeps projects of the same name apart. The path was normalized as
  // text only, so a project reached through a symbolic link gets a different remote folder than by
  // its real path.
  return workRoot + "/" + name + "-" + fnv1aHex(standard).substr(0, 8);
}

Runner::Request RemoteHost::sshRequest(const fs::path& ssh, std::string command,
                                       std::chrono::milliseconds timeout) const {
  Runner::Request request;
  request.executable = ssh;
  request.arguments = sshOptions();
  // Ends the options, so what follows is read as the host. ssh hands the command to the login
  // shell there as one string, which is why whoever builds it must quote each path.
  request.arguments.push_back("--");
  request.arguments.push_back(trimmedHost());
  request.arguments.push_back(std::move(command));
  request.timeout = timeout;
  return request;
}

Runner::Request RemoteHost::remoteCommand(std::string_view remoteFolder, const std::vector<std::string>& staleFiles,
                                          const fs::path& ssh) const {
  // `mkdir -p` succeeds when the folder already exists, so the command can be repeated for each
  // transfer.
  auto command = "mkdir -p " + shellSingleQuoted(remoteFolder);
  if (!staleFiles.empty()) {
    // The names are relative to the remote folder. Joined by "&&", `rm` runs only once `cd` has
    // succeeded; otherwise it would delete files of the same names in the login's home folder.
    // `-f` lets a file already gone pass.
    command += " && cd " + shellSingleQuoted(remoteFolder) + " && rm -f";
    for (const auto& file : staleFiles) command += " " + shellSingleQuoted(file);
  }
  return sshRequest(ssh, std::move(command), 30s);
}

std::string RemoteHost::vivadoExecutable() const { return withoutTrailingSlash(vivadoFolder) + "/bin/vivado"; }
std::string RemoteHost::quartusExecutable() const { return withoutTrailingSlash(quartusFolder) + "/bin/quartus_sh"; }

// The first marker proves that the login worked and a shell ran. Parts are joined by ";", so a
// tool that fails doesn't keep the next from being checked. The first tool is also started on a
// temporary script holding only "exit", to make it print its license line, and the second tool's
// version gets a prefix by which the parser tells it from other output.
std::string RemoteHost::probeScript() const {
  return "printf 'QUARNEL-SSH-OK\\n'; v=" + shellSingleQuoted(vivadoExecutable()) +
         "; if [ -x \"$v\" ]; then \"$v\" -version | head -1; t=$(mktemp); echo exit > \"$t\"; \"$v\" -mode batch "
         "-nolog -nojournal -notrace -source \"$t\" 2>&1 | grep -i -m1 'license'; rm -f \"$t\"; else printf "
         "'QUARNEL-NO-VIVADO\\n'; fi; q=" +
         shellSingleQuoted(quartusExecutable()) +
         "; if [ -x \"$q\" ]; then \"$q\" --version | grep -m1 '^Version' | sed 's/^/QUARNEL-QUARTUS: /'; else printf "
         "'QUARNEL-NO-QUARTUS\\n'; fi";
}

std::expected<RemoteHost::Status, RemoteHost::Failure> RemoteHost::probe(const fs::path& ssh, std::stop_token stop,
                                                                         std::chrono::milliseconds timeout) const {
  // Only a missing or invalid host ends the probe here; issues with the folders don't, since one
  // installed tool is enough for a Status.
  for (const auto& issue : validate())
    if (std::holds_alternative<Issue::InvalidHost>(issue.value) || std::holds_alternative<Issue::NoHost>(issue.value))
      return std::unexpected(Failure{Failure::Failed{issue.message()}, trimmedHost()});
  Collector collector;
  auto result = Runner::run(sshRequest(ssh, probeScript(), timeout), collector.handler(), stop);
  if (!result) return std::unexpected(Failure{Failure::Failed{result.error().message()}, trimmedHost()});
  if (result->timedOut)
    return std::unexpected(Failure{Failure::Unreachable{"no answer within a minute"}, trimmedHost()});
  // Stays -1 when ssh didn't exit by itself, for instance when a signal ended it.
  int status = -1;
  if (auto* exited = std::get_if<Runner::Exited>(&result->termination)) status = exited->status;
  auto parsed = parseProbe(status, collector.text(Runner::Stream::standardOutput),
                           collector.text(Runner::Stream::standardError));
  if (parsed) return parsed;
  // The parser sees only ssh's output, so the host and the two paths that were tried are added
  // here for the failure's message.
  auto failure = parsed.error();
  failure.host = trimmedHost();
  if (auto* noTools = std::get_if<Failure::NoTools>(&failure.value)) *noTools = {vivadoExecutable(), quartusExecutable()};
  return std::unexpected(failure);
}

std::expected<RemoteHost::Status, RemoteHost::Failure> RemoteHost::parseProbe(int exitStatus,
                                                                              std::string_view standardOutput,
                                                                              std::string_view standardError) {
  std::vector<std::string> lines;
  for (auto& line : outputLines(standardOutput)) {
    auto trimmed = trimBlanks(line);
    if (!trimmed.empty()) lines.emplace_back(trimmed);
  }
  // The marker decides whether the login worked, not the exit status, which comes from the
  // script's last command. It may stand after other lines, such as a greeting printed by the
  // host's login scripts.
  if (std::find(lines.begin(), lines.end(), "QUARNEL-SSH-OK") == lines.end())
    return std::unexpected(classifyFailedLogin(exitStatus, standardError));

  static const Regex messageTag("^INFO: \\[[^\\]]+\\]\\s*");
  static const std::string quartusPrefix = "QUARNEL-QUARTUS: ";
  Status status;
  for (const auto& line : lines)
    if (asciiLower(line).starts_with("vivado v")) {
      status.vivadoVersion = line;
      break;
    }
  if (status.vivadoVersion)
    for (const auto& line : lines)
      if (asciiLower(line).find("license") != std::string::npos) {
        // Drops the message tag in front: "INFO: [A 1] Got license" becomes "Got license".
        status.license = messageTag.replaceAll(line, "");
        break;
      }
  for (const auto& line : lines)
    if (line.starts_with(quartusPrefix)) {
      status.quartusVersion = quartusVersionText(std::string_view(line).substr(quartusPrefix.size()));
      break;
    }
  // One tool is enough; the other's version then stays empty.
  if (status.vivadoVersion || status.quartusVersion) return status;
  auto contains = [&](std::string_view marker) { return std::find(lines.begin(), lines.end(), marker) != lines.end(); };
  if (contains("QUARNEL-NO-VIVADO") && contains("QUARNEL-NO-QUARTUS")) return std::unexpected(Failure{Failure::NoTools{}, {}});
  // Reached when a tool is there but printed no version line that was recognized. `lines` holds at
  // least the marker, so `back()` is valid.
  return std::unexpected(Failure{Failure::Failed{lines.back()}, {}});
}

// "Version 1.2 Build 34 x Lite Edition" keeps "1.2 Build 34 Lite Edition", without what stands
// between build and edition. A line of another shape loses only its leading "Version", so "Version
// 1.2" keeps "1.2".
std::string RemoteHost::quartusVersionText(std::string_view line) {
  static const Regex full("Version\\s+(\\S+)\\s+Build\\s+(\\d+)\\s+.*?(\\w+\\s+Edition)");
  static const Regex leading("^Version\\s+");
  if (auto match = full.matchWhole(line))
    return fmt::format("Quartus Prime {} Build {} {}", *match->group(1), *match->group(2), *match->group(3));
  return "Quartus Prime " + leading.replaceAll(line, "");
}

std::optional<RemoteHost> RemoteHost::load(const SettingsStore& store) {
  return store.get<RemoteHost>(std::string(settingsKey));
}

bool RemoteHost::save(SettingsStore& store) const { return store.set(std::string(settingsKey), *this); }

void readJson(JsonIn& in, RemoteHost& host) {
  in.required("host", host.host);
  in.fallback("vivadoFolder", host.vivadoFolder);
  in.fallback("quartusFolder", host.quartusFolder);
  in.fallback("workRoot", host.workRoot);
}

// The keys must stay those `readJson` asks for, or saved settings aren't found again.
void writeJson(JsonOut& out, const RemoteHost& host) {
  out.put("host", host.host);
  out.put("vivadoFolder", host.vivadoFolder);
  out.put("quartusFolder", host.quartusFolder);
  out.put("workRoot", host.workRoot);
}

std::string stripTerminalCodes(std::string_view line) {
  static const Regex sequence("\\x{1B}\\[[0-9;]*[A-Za-z]");
  // Lines without an escape character skip the regex. Color and cursor sequences go, so
  // "\x1b[1;31mError\x1b[0m" becomes "Error"; escape sequences of other shapes stay. Carriage
  // returns are cut afterwards, so one that stood before a closing color code is at the end by
  // then and goes too.
  std::string out = line.find('\x1b') != std::string_view::npos ? sequence.replaceAll(line, "") : std::string(line);
  while (!out.empty() && out.back() == '\r') out.pop_back();
  return out;
}

}  // namespace quarnel
