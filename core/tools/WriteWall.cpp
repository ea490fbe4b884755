#include "tools/WriteWall.hpp"

#include "support/FileContainment.hpp"
#include "support/FolderBoundary.hpp"
#include "support/ListText.hpp"
#include "support/Regex.hpp"
#include "support/TextLines.hpp"
#include "tools/ProjectLayer.hpp"
#include "tools/ReadOnlyView.hpp"
#include "tools/RunLeftovers.hpp"
#include "tools/SignalSupervisor.hpp"
#include "tools/SyscallFilter.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <memory>
#include <linux/landlock.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

// Older kernel headers stop before these rights; the running kernel's
// version says whether it knows them.
#ifndef LANDLOCK_ACCESS_FS_REFER
#define LANDLOCK_ACCESS_FS_REFER (1ULL << 13)
#endif
#ifndef LANDLOCK_ACCESS_FS_TRUNCATE
#define LANDLOCK_ACCESS_FS_TRUNCATE (1ULL << 14)
#endif
#ifndef LANDLOCK_ACCESS_FS_IOCTL_DEV
#define LANDLOCK_ACCESS_FS_IOCTL_DEV (1ULL << 15)
#endif
#ifndef LANDLOCK_ACCESS_NET_BIND_TCP
#define LANDLOCK_ACCESS_NET_BIND_TCP (1ULL << 0)
#define LANDLOCK_ACCESS_NET_CONNECT_TCP (1ULL << 1)
#endif
#ifndef LANDLOCK_SCOPE_ABSTRACT_UNIX_SOCKET
#define LANDLOCK_SCOPE_ABSTRACT_UNIX_SOCKET (1ULL << 0)
#define LANDLOCK_SCOPE_SIGNAL (1ULL << 1)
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
  if (version >= 5) rights |= LANDLOCK_ACCESS_FS_IOCTL_DEV;
  return rights;
}

// The rights a folder's rule grants: all that the ruleset handles but the
// making of a device, since a node made inside would be writable inside
// and lead its writes to the disk or the device behind it.
std::uint64_t folderRights(int version) {
  return writeRights(version) & ~(LANDLOCK_ACCESS_FS_MAKE_BLOCK | LANDLOCK_ACCESS_FS_MAKE_CHAR);
}

// The rights a rule on a single file may hold.
std::uint64_t fileRights(int version) {
  return writeRights(version) & (LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_TRUNCATE | LANDLOCK_ACCESS_FS_IOCTL_DEV);
}

// The ruleset's attributes as the newest kernels read them; an older one
// takes the longer record as long as what it doesn't know is zero.
struct RulesetAttributes {
  std::uint64_t handledFiles = 0;
  std::uint64_t handledNetwork = 0;
  std::uint64_t scoped = 0;
};

RulesetAttributes handled(int version) {
  RulesetAttributes attributes{.handledFiles = writeRights(version)};
  if (version >= 4) attributes.handledNetwork = LANDLOCK_ACCESS_NET_BIND_TCP | LANDLOCK_ACCESS_NET_CONNECT_TCP;
  if (version >= 6) attributes.scoped = LANDLOCK_SCOPE_ABSTRACT_UNIX_SOCKET | LANDLOCK_SCOPE_SIGNAL;
  return attributes;
}

// An entry of the project that no run may write, at any depth but in its
// build folder: where git, Quarnel, editors, shells and agents keep what
// they read or run (.git, .envrc, .vscode, at the root or in a nested
// repository), and the project files.
bool isGuardedName(std::string_view name) { return WriteWall::guardedName(name); }

constexpr std::string_view buildFolder = "build";

// Whether a project-relative path names a guarded entry or one beneath
// it; the build folder's are the runs' own.
bool holdsGuardedPart(const fs::path& relative) {
  if (relative.empty() || *relative.begin() == buildFolder) return false;
  return std::ranges::any_of(relative, [](const fs::path& part) {
    const auto name = part.string();
    return name != "." && name != ".." && isGuardedName(name);
  });
}

bool isRealFolder(const fs::path& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Whether `path` (a relative one from the project) lies beneath a folder
// of the project's root that a widened run writes through its layer: any
// but the build folder, a dot-entry and a link.
bool liesInLayer(const fs::path& project, const fs::path& path) {
  const auto relative = relativeInside(path.is_absolute() ? path : project / path, project);
  if (!relative || std::distance(relative->begin(), relative->end()) < 2) return false;
  const auto first = relative->begin()->string();
  return first != buildFolder && first != "." && first != ".." && !isGuardedName(first) && isRealFolder(project / first);
}

// A process's own entries, as a path names them: where they lead is the
// process's to say.
constexpr std::array<std::string_view, 6> ownEntries{"/proc/self/", "/proc/thread-self/", "/dev/fd/",
                                                     "/dev/stdin",  "/dev/stdout",        "/dev/stderr"};

// Links resolved in this process, but never through its own entries, which
// would name its own files rather than the run's.
fs::path realPath(const fs::path& path) {
  if (WriteWall::throughOwnProcess(path.string())) return path.lexically_normal();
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
// A place inside `awayFrom` (a project a TMPDIR lies in) is none either: a
// layer over the project can't hold its own folders, and a run's own
// folder there would be the project's. The runtime folder, /tmp or /var/tmp
// is then, the first outside it.
fs::path temporaryFolder(const fs::path& awayFrom) {
  const auto outside = [&](const fs::path& folder) {
    return awayFrom.empty() || !liesBeneath(folder, awayFrom);
  };
  std::vector<fs::path> places;
  const auto named = environmentValue("TMPDIR");
  const auto home = environmentValue("HOME");
  if (named && fs::path(*named).is_absolute()) {
    const fs::path folder = realPath(*named);
    if (folder != folder.root_path() && !(home && liesBeneath(realPath(*home), folder))) places.push_back(folder);
  }
  if (const auto runtime = environmentValue("XDG_RUNTIME_DIR"); runtime && !places.empty() && !outside(places.front()))
    if (fs::path(*runtime).is_absolute() && isRealFolder(*runtime)) places.push_back(realPath(*runtime));
  places.push_back(realPath("/tmp"));
  places.push_back(realPath("/var/tmp"));
  const auto found = std::ranges::find_if(places, outside);
  return found == places.end() ? places.front() : *found;
}

// The user may write `path` (or make it in its folder) by the file's own
// permissions. In a folder that isn't there, the missing folder stops the
// write, not the wall.
bool userMayWrite(const fs::path& path) {
  std::error_code error;
  if (fs::exists(fs::symlink_status(path, error))) return ::access(path.c_str(), W_OK) == 0;
  return fs::is_directory(path.parent_path(), error) && ::access(path.parent_path().c_str(), W_OK | X_OK) == 0;
}

struct RefusalWords {
  // The errors a wall's refusal reads as, whatever the tool.
  // A read-only file system is the read-only view's, unless the user
  // couldn't write there either (stopsWrite asks).
  // A file bound read-only over its place can't be renamed over either: busy.
  Regex refused{
      R"((?i)permission denied|operation not permitted|cross-device link|read-only file system|device or resource busy)"};
  // A failed open for writing whose tool doesn't say why.
  Regex failedWrite{R"((?i)\b(unable to|can'?t|cannot|could ?n[o']t|failed to) (open|create|write|make)\b)"};
  Regex otherCause{R"((?i)no such file|not a directory|is a directory|no space|file exists|too long)"};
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

WriteWall WriteWall::around(const fs::path& folder, Trusted trusted) {
  WriteWall wall{.project = realPath(folder), .trusted = trusted};
  if (trusted == Trusted::yes && !ProjectLayer::available()) wall.trusted = Trusted::no, wall.unlayered = true;
  (void)FolderBoundary(wall.project).createFolders(buildFolder);
  return wall;
}

WriteWall WriteWall::within(const fs::path& scratchFolder) { return WriteWall{.folders = {realPath(scratchFolder)}}; }

int WriteWall::kernelVersion() {
  if (const int pretended = pretendedVersion.load(); pretended >= 0) return pretended;
  static const int version = [] {
    const long answer = ::syscall(SYS_landlock_create_ruleset, nullptr, 0, LANDLOCK_CREATE_RULESET_VERSION);
    return answer > 0 ? int(answer) : 0;
  }();
  return version;
}

void WriteWall::pretendKernelVersion(std::optional<int> version) { pretendedVersion = version ? std::max(*version, 0) : -1; }

bool WriteWall::filtered() { return SyscallFilter::available(); }

std::uint64_t WriteWall::layerRights() { return folderRights(kernelVersion()); }

bool WriteWall::guardedName(std::string_view name) {
  return name.starts_with('.') || name.ends_with(".quarnel") || name.ends_with(".vintrop");
}

namespace {

// What keeps a file's mode, owner, times and extended attributes, for
// which Landlock has no rights.
std::string metadataNote(int version) {
  if (ReadOnlyView::available())
    return version > 0
               ? " Nor can a run change the mode, owner, times or extended attributes of a file it may not write: "
                 "it sees every such file read-only."
               : " A run sees the files beyond its project's folders and files read-only all the same, which keeps "
                 "their bytes, mode, owner, times and extended attributes, and it has no other process's entry in "
                 "/proc to reach them through.";
  if (!WriteWall::filtered())
    return " Nothing keeps the mode, owner, times or extended attributes of a file a run can read: Landlock has no "
           "rights for them, and this system gives a run no read-only view of the files.";
  return " Landlock has no rights for a file's metadata, and this system gives a run no read-only view of the files "
         "(it lets this process make no mount namespace): so no run may change a file's owner or extended "
         "attributes, nor its times by its name, but a run may change the times of a file it has open, and the mode "
         "of one it can read, though never to let the group or others write it or to set its user or group id.";
}

// What keeps the user's other processes and the machine from a run.
std::string processNote(int version) {
  const std::string capabilities =
      " A run holds no capability, root's included: it gives up every one for good before its program starts, so "
      "it can load no kernel module, reboot, set the clock, reach the I/O ports or gain one back by running a "
      "program.";
  const bool filtered = WriteWall::filtered();
  // Before Landlock 6 the signals of a terminal's input go to its foreground group, whatever the session.
  const bool sandboxed = ReadOnlyView::available();
  const std::string terminals =
      version >= 6 ? ""
      : filtered   ? " Nor may it turn on signal-driven I/O (O_ASYNC, by fcntl or FIOASYNC), whose signals on a terminal "
                     "go to the terminal's foreground group, in whatever session: this kernel's Landlock can't scope them."
      : sandboxed  ? " But on a terminal it opens (one of the user's) it can turn on signal-driven I/O (O_ASYNC), whose "
                     "signals go to the terminal's foreground group, in whatever session: this kernel's Landlock can't "
                     "scope them."
                   : "";
  if (sandboxed)
    return " A run sees only its own processes (a process namespace of its own, with its own /proc): it can't "
           "signal, reprioritize, pin to processors, reschedule, limit, trace or read any other process, and every "
           "process of a run, one it left running in the background included, ends with it and with Quarnel." +
           terminals +
           std::string(filtered ? " It makes no user namespace, in which it would hold capabilities again, and can't "
                                  "change the resource limits, scheduling, processors or memory placement of the first "
                                  "process of its sandbox, which reaps it."
                                : "") +
           capabilities;
  std::string text =
      filtered
          ? " This system lets a run make no namespaces, so it shares the user's processes: no run may change another "
            "process's priority, processors, scheduling or resource limits, nor read or write its memory "
            "(process_vm_readv, process_vm_writev), nor make a user namespace"
          : " This system lets a run make no namespaces, so it shares the user's processes: a run may change another "
            "process's priority, processors, scheduling or resource limits";
  if (version >= 1)
    text += ", and the kernel (Landlock) keeps it from tracing another or reading one through /proc";
  else if (filtered)
    text += ", nor attach to one (PTRACE_ATTACH, PTRACE_SEIZE; a debugger still traces a program it starts). While "
            "such a run goes on Quarnel is not dumpable, so no run reads or writes its memory, environment or "
            "descriptors through /proc either, but nothing keeps a run from reading or writing those of the user's "
            "other processes through /proc (/proc/<pid>/mem of the agent's bridge and client among them)";
  else
    text += ", but nothing keeps it from tracing another process or reading one through /proc";
  if (version >= 6)
    text += ". A run may send signals only to its own processes.";
  else if (filtered && SignalSupervisor::available())
    text += ". A run may send signals only to its own processes, those of its session: Quarnel answers each call by "
            "which a run has the kernel signal a process, and refuses one to any other process: kill, tkill, tgkill "
            "and sigqueue, a file's owner (F_SETOWN, whom a pipe's or socket's input, a folder's notification and a "
            "lease's break signal) and a process it profiles (perf_event_open); the filter refuses an owner given in "
            "memory (F_SETOWN_EX, FIOSETOWN, SIOCSPGRP), which it can't read. So it can't signal Quarnel, the agent's "
            "bridge and client or the user's other processes, nor all of them at once (kill -1), nor any process "
            "through a pidfd; a process it leaves in a session of its own signals only the processes of that session.";
  else if (filtered)
    text += ". A run can't signal Quarnel, its process group or all of the user's processes at once (kill -1), by kill "
            "or as the owner of a file's signals (F_SETOWN), nor a thread by its id alone (tkill), a process through a "
            "pidfd or an owner given in memory (F_SETOWN_EX, FIOSETOWN, SIOCSPGRP), but it can send signals to the "
            "user's other processes by their number, by kill or as a file's owner (the agent's bridge and client among "
            "them): this kernel's Landlock can't scope them.";
  else
    text += ". A run can send signals to the user's other processes: this kernel's Landlock can't scope them.";
  if (version >= 6) return text + " A process a run leaves in a session of its own can outlive it." + capabilities;
  // Without Landlock no wall keeps the files that end processes when written.
  const std::string_view unwalled =
      version == 0 ? " As nothing keeps its writes, a run may still end processes through the files that do so: the "
                     "cgroup.kill of a cgroup the user owns (as a systemd session gives them), and as root "
                     "/proc/sysrq-trigger."
                   : "";
  return text + terminals + std::string(unwalled) + " A process a run leaves in a session of its own can outlive it." +
         capabilities;
}

std::string deviceNote(int version) {
  if (WriteWall::filtered() || version > 0) return " No run may make a block or character device.";
  return " A run that has the right (root) may make a block or character device wherever it can write.";
}

}  // namespace

std::string WriteWall::note(Trusted builds, Trusted testbenches, bool testbenchesWait) {
  return note(kernelVersion(), builds, testbenches, testbenchesWait);
}

std::string WriteWall::note(int version, Trusted builds, Trusted testbenches, bool testbenchesWait) {
  const bool unlayered = version > 0 && (builds == Trusted::yes || testbenches == Trusted::yes) && !ProjectLayer::available();
  if (unlayered) builds = testbenches = Trusted::no;
  std::string text;
  if (version == 0) {
    text = std::string(missingNote) + " A testbench of a project the user hasn't trusted waits for their trust.";
  } else {
    // What a run let write in the project's folders keeps.
    const std::string guarded = fmt::format(
        "write {}, each through a layer of its own over the project whose files come back when it ended: "
        "what it wrote that no run keeps is named and never reaches the project, and a file that changed in the "
        "project meanwhile keeps that change, the run's copy put in {}",
        widenedRule, ProjectLayer::copiesFolder);
    const std::string built =
        builds == Trusted::yes
            ? fmt::format("The tools run for this project's builds (synthesis, place and route and the hooks they run), "
                          "whose settings the user trusted, {}", guarded)
            : "The tools run for this project's builds (synthesis, place and route, lint) write only in its build "
              "folder, as the user trusted no build setting of it that runs a script";
    const std::string simulated =
        testbenches == Trusted::yes
            ? fmt::format("its simulations (the compiler and the testbench), which the project lets write in its "
                          "folders, {}", guarded)
            : fmt::format("its simulations (the compiler and the testbench) write only in its build folder and in the "
                          "files a testbench names literally that hold a simulation's data ({}), where no part of the "
                          "path begins with a dot or is a link, each one that is missing or that a simulation made: "
                          "never a file another program runs or reads as instructions (the project file, Makefiles, "
                          "scripts, CLAUDE.md, package.json), one that the design, a build or a project setting reads "
                          "(sources, $readmemh images, constraints, flash data), one the project holds that no run "
                          "made (a README), nor anything else beneath the project, ",
                          dataKinds) +
                  (testbenchesWait ? "until the user trusts the project, whose settings let its testbenches write in "
                                     "its folders"
                                   : "as long as the project doesn't let its testbenches write in its folders "
                                     "(Project Settings)");
    // What a layer brings back replaces the project's name where another lies outside it.
    const std::string_view layered =
        builds == Trusted::yes || testbenches == Trusted::yes
            ? ", but for what a run through a layer changed in one, which comes back in place only where each of its "
              "names lies in the project's folders, and otherwise replaces the project's name alone, its other names "
              "keeping their bytes"
            : "";
    text = fmt::format(
        "{}; {}. Each writes besides in a temporary folder of its own and the devices null, zero, full, random, "
        "urandom and tty: the kernel (Landlock {}) stops any other write, whatever the project's files, links and "
        "settings say; before a run, a file in the build folder that has another name loses it there, and one "
        "elsewhere keeps every name, a run's change written into it in place{}.",
        built, simulated, version, layered);
    if (version < 3)
      text += filtered() ? " This kernel's Landlock can't stop a truncation, so truncate(2) and an open that truncates "
                           "a file it doesn't open for writing (O_TRUNC with O_RDONLY or access mode 3) are refused to "
                           "every run, of its own files too; an open for writing that truncates, creat(2) among them, "
                           "reaches only what a run may write."
                         : " This kernel's Landlock can't stop a truncation: a run may empty a file it can't write.";
  }
  if (filtered())
    text += " No run may open a socket of any kind (TCP, UDP, Unix), so none reaches Quarnel's endpoint or another "
            "program's server";
  else
    text += " Nothing stops a run's sockets on this system: a run can reach Quarnel's endpoint";
  text += version >= 4 ? "; the kernel also refuses their TCP connections and binds." : ".";
  if (unlayered) text = std::string(unlayeredNote) + " " + text;
  return text + processNote(version) + metadataNote(version) + deviceNote(version);
}

std::string WriteWall::whereRunsWrite(Trusted trusted, Run run, bool unlayered) {
  if (trusted == Trusted::yes)
    return fmt::format("a run that the project's trust lets write in its folders writes {}, besides its build folder "
                       "and a temporary folder of its own",
                       widenedRule);
  if (unlayered)
    return fmt::format("{} writes only in the project's build folder{}, and in a temporary folder of its own: {}",
                       run == Run::testbench ? "a testbench" : "a run of the project's tools",
                       run == Run::testbench ? " and in the data files it names that are missing or a simulation's own"
                                             : "",
                       unlayeredNote);
  if (run == Run::testbench)
    return std::string(testbenchPlaces) +
           ", unless the project lets its testbenches write in its folders (turn on "
           "\u201CLet Testbenches Write in the Project's Folders\u201D in Project Settings)";
  return "a run of the project's tools writes only in its build folder and in a temporary folder of its own, unless "
         "you trusted a build setting of the project that runs a script";
}

WriteWall::Hold WriteWall::Hold::now() { return Hold{ReadOnlyView::form(), kernelVersion(), WriteWall::filtered()}; }

std::string WriteWall::Hold::text() const {
  std::vector<std::string> parts;
  if (sandbox != Sandbox::none)
    parts.push_back(fmt::format("a sandbox of its own ({})",
                                sandbox == Sandbox::userNamespace ? "a user namespace" : "a mount namespace"));
  if (landlock > 0) parts.push_back(fmt::format("Landlock {}", landlock));
  if (filtered) parts.push_back("the system-call filter");
  if (parts.empty()) return "held by nothing: this system gives a run no namespace, no Landlock and no system-call filter";
  const std::string holders = "held by " + conjunctionText(parts);
  return sandbox == Sandbox::none ? holders + " alone, without a sandbox of its own (no namespace could be made for it)"
                                  : holders;
}

std::string WriteWall::logLine(const std::optional<Hold>& held) const {
  const auto where = whereRunsWrite(trusted, run, unlayered);
  auto holders = held.value_or(Hold::now()).text();
  // A place that ends in a sentence of its own (why no layer) keeps it whole.
  if (!where.ends_with('.')) return fmt::format("Write wall: {}; {}.", where, holders);
  holders.front() = char(std::toupper(static_cast<unsigned char>(holders.front())));
  return fmt::format("Write wall: {} {}.", where, holders);
}

std::expected<void, WriteWall::SetupFailure> WriteWall::separateSharedFiles(const std::vector<Grant>& grants) const {
  if (project.empty()) return {};
  const FolderBoundary boundary(project);
  const auto separate = [&](const fs::path& folder) -> std::expected<void, SetupFailure> {
    auto done = boundary.unlinkSharedFiles(folder);
    if (done) return {};
    const auto& code = done.error().code;
    const bool numbered = code.category() == std::generic_category() || code.category() == std::system_category();
    return std::unexpected(SetupFailure{done.error().path, numbered ? code.value() : EXDEV});
  };
  for (const auto& grant : grants)
    if (const auto relative = grant.folder ? relativeInside(grant.path, project) : std::nullopt; relative && !relative->empty())
      if (auto done = separate(*relative); !done) return done;
  return {};
}

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr std::array<const char*, 4> sanitizerVariables{"ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"};

// Where a sanitizer's options name an absolute log_path, the prefix of its
// reports' names, to which it adds the process id: each value's offsets.
std::vector<std::pair<std::size_t, std::size_t>> absoluteLogPaths(std::string_view options) {
  static const Regex option(R"((?:^|[:,\s])log_path=([^:,\s]+))");
  std::vector<std::pair<std::size_t, std::size_t>> found;
  for (auto match = option.search(options); match; match = option.search(options, match->end()))
    if (match->group(1)->starts_with('/')) found.emplace_back(match->begin(1), match->end(1));
  return found;
}

// A name of its own for each run this process starts: a walled run is a
// process namespace of its own, where its program is 2 in every run. The
// process id and a random token part it from the runs of another process
// (one with the same id, later, or in a namespace of its own).
std::string ownReportSuffix() {
  static const std::uint32_t token = [] {
    std::uint32_t value = 0;
    if (::getrandom(&value, sizeof value, GRND_NONBLOCK) != ssize_t(sizeof value))
      value = std::uint32_t(std::chrono::steady_clock::now().time_since_epoch().count());
    return value;
  }();
  static std::atomic<std::uint64_t> runs{0};
  return fmt::format(".walled-{}-{:08x}-{}", ::getpid(), token, ++runs);
}
#endif

// The folder a sanitizer writes its reports to (log_path names a prefix
// there), so that a sanitized child behind the wall still leaves them
// where the test's wrapper looks.
std::vector<fs::path> sanitizerReportFolders() {
  std::vector<fs::path> folders;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  for (const char* variable : sanitizerVariables)
    if (const auto options = environmentValue(variable))
      for (const auto& [begin, end] : absoluteLogPaths(*options))
        if (const auto folder = realPath(fs::path(options->substr(begin, end - begin)).parent_path());
            std::ranges::find(folders, folder) == folders.end())
          folders.push_back(folder);
#endif
  return folders;
}

bool grantedKind(const WriteWall::Grant& grant, const struct stat& status) {
  if (grant.folder) return S_ISDIR(status.st_mode);
  if (std::ranges::find(WriteWall::devices, grant.path.string()) != WriteWall::devices.end())
    return S_ISCHR(status.st_mode);
  return S_ISREG(status.st_mode) && status.st_nlink == 1;
}

}  // namespace

std::vector<WriteWall::Grant> WriteWall::grants() const {
  std::vector<Grant> list;
  // A widened run writes the project's folders through its layer
  // (ProjectLayer), granted in the child once it is placed.
  if (!project.empty()) {
    if (isRealFolder(project / buildFolder)) list.push_back({project / buildFolder, true});
    for (const auto& file : files) list.push_back({file, false});
  }
  for (const auto& folder : folders) list.push_back({folder, true});
  for (const auto& folder : sanitizerReportFolders())
    if (std::ranges::find(folders, folder) == folders.end()) list.push_back({folder, true});
  for (const auto device : devices) list.push_back({fs::path(device), false});
  return list;
}

std::map<std::string, std::string> WriteWall::sanitizerOptions(const std::map<std::string, std::string>& environment) {
  std::map<std::string, std::string> changed;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  const std::string suffix = ownReportSuffix();
  for (const char* variable : sanitizerVariables) {
    const auto found = environment.find(variable);
    if (found == environment.end()) continue;
    const std::string& options = found->second;
    std::string named;
    std::size_t copied = 0;
    for (const auto& [begin, end] : absoluteLogPaths(options)) {
      named.append(options, copied, end - copied).append(suffix);
      copied = end;
    }
    if (copied > 0) changed[variable] = named.append(options, copied);
  }
#else
  (void)environment;
#endif
  return changed;
}

bool WriteWall::liesInProject(const Grant& grant) const {
  return !project.empty() && liesBeneath(grant.path, project);
}

std::expected<Descriptor, WriteWall::SetupFailure> WriteWall::openGrant(const Grant& grant) const {
  // A folder beyond the project is one whose links were resolved when it
  // was named; an entry of the root, or a device, is taken as it is now.
  const bool followed = grant.folder && !liesInProject(grant);
  // writes: opens a place the wall grants, to name it in its rules and in the run's read-only view
  Descriptor opened(::open(grant.path.c_str(), O_PATH | O_CLOEXEC | (followed ? O_DIRECTORY : O_NOFOLLOW)));
  if (!opened.valid()) {
    if (!followed || errno == ENOENT || errno == ENOTDIR) return Descriptor{};
    return std::unexpected(SetupFailure{grant.path.string(), errno});
  }
  struct stat status {};
  if (::fstat(opened.get(), &status) != 0 || !grantedKind(grant, status)) return Descriptor{};
  return opened;
}

std::expected<Descriptor, WriteWall::SetupFailure> WriteWall::ruleset() const { return ruleset(grants()); }

std::expected<Descriptor, WriteWall::SetupFailure> WriteWall::ruleset(const std::vector<Grant>& granted) const {
  const int version = kernelVersion();
  if (version <= 0) return Descriptor{};
  const RulesetAttributes attributes = handled(version);
  Descriptor ruleset(int(::syscall(SYS_landlock_create_ruleset, &attributes, sizeof attributes, 0)));
  if (!ruleset.valid()) {
    if (errno == ENOSYS || errno == EOPNOTSUPP) return Descriptor{};
    return std::unexpected(SetupFailure{"", errno});
  }
  for (const auto& grant : granted) {
    auto opened = openGrant(grant);
    if (!opened) return std::unexpected(opened.error());
    if (!opened->valid()) continue;
    landlock_path_beneath_attr rule{};
    rule.allowed_access = grant.folder ? folderRights(version) : fileRights(version);
    rule.parent_fd = opened->get();
    if (::syscall(SYS_landlock_add_rule, ruleset.get(), LANDLOCK_RULE_PATH_BENEATH, &rule, 0) != 0)
      return std::unexpected(SetupFailure{grant.path.string(), errno});
  }
  return ruleset;
}

std::expected<fs::path, WriteWall::SetupFailure> WriteWall::makeRunFolder(const fs::path& awayFrom, std::string_view kind) {
  std::string pattern =
      (temporaryFolder(awayFrom.empty() ? awayFrom : realPath(awayFrom)) / (RunLeftovers::folderPrefix(kind) + "XXXXXX"))
          .string();
  // writes: the run's own folder in the temporary folder
  if (!::mkdtemp(pattern.data())) return std::unexpected(SetupFailure{pattern, errno});
  return fs::path(pattern);
}

void WriteWall::removeRunFolder(const fs::path& folder) {
  // Never following a link the run left in it.
  (void)FolderBoundary(folder.parent_path()).removeAll(folder.filename());
}

std::string WriteWall::RefusedOutput::message() const {
  switch (reason) {
    case Reason::dotEntry: return "a part of its path begins with a dot";
    case Reason::link: return "a part of its path is a link";
    case Reason::instructions: return "it is no waveform, log, text, table, result or memory image";
    case Reason::program: return "it is a program";
    case Reason::notAFile: return "it is no regular file";
    case Reason::readByProject: return "the design, a build or a project setting reads it";
    case Reason::heldByProject: return "the project holds it and no simulation made it";
    case Reason::trustedInput: return std::string(trustedInputNote);
    case Reason::tooMany: break;
  }
  return fmt::format("a run is given no more than {} such files", grantedFiles);
}

namespace {

using Refused = WriteWall::RefusedOutput;

// What an untrusted run's output at `path` comes to: where it lies inside
// the project (none: outside, or no place a run could make a file, which
// the kernel settles), or why it is refused. A link anywhere on the way is
// refused before any ".." after it is read.
struct OutputPlace {
  std::optional<fs::path> relative;
  std::optional<Refused::Reason> refused;
};

OutputPlace placeOfOutput(const fs::path& path, const fs::path& project) {
  fs::path rest = path;
  if (path.is_absolute()) {
    auto inside = relativeInside(path, project);
    if (!inside) return {};
    rest = *inside;
  }
  std::vector<std::string> parts;
  const std::vector<fs::path> pieces(rest.begin(), rest.end());
  if (std::ranges::any_of(pieces, [](const fs::path& piece) {
        const auto name = piece.string();
        return name.starts_with('.') && name != "." && name != "..";
      }))
    return {{}, Refused::Reason::dotEntry};
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const std::string piece = pieces[i].string();
    if (piece.empty() || piece == ".") continue;
    if (piece == "..") {
      if (parts.empty()) return {};
      parts.pop_back();
      continue;
    }
    parts.push_back(piece);
    fs::path walked = project;
    for (const auto& part : parts) walked /= part;
    struct stat status {};
    const bool last = i + 1 == pieces.size();
    if (::lstat(walked.c_str(), &status) != 0) {
      if (last) break;
      return {};  // no folder there to make it in
    }
    if (S_ISLNK(status.st_mode)) return {{}, Refused::Reason::link};
    if (!last && !S_ISDIR(status.st_mode)) return {};
  }
  if (parts.empty()) return {};
  fs::path relative;
  for (const auto& part : parts) relative /= part;
  return {relative, std::nullopt};
}

// The kinds of file a simulation writes as data (WriteWall::dataKinds):
// waveforms, logs, text, tables and results, memory images; none that
// another program runs or reads as what to do.
constexpr std::array dataExtensions{".vcd", ".evcd", ".fst", ".lxt", ".lx2", ".ghw", ".vzt", ".log", ".txt", ".out",
                                    ".csv", ".tsv",  ".json", ".jsonl", ".hex", ".mem", ".bin", ".dat", ".mif", ".coe"};
// JSON that a program started in the project's folders reads as what to
// run, beside any named for configuration or settings: a package's
// manifest and lock (npm's and Composer's scripts, what npm installs,
// Deno's tasks), a task runner's (Nx, Turborepo, Lerna, nodemon, Lefthook's
// hooks, Devbox) and an agent's servers (opencode, Crush, an MCP client).
constexpr std::array runJson{"package", "package-lock", "npm-shrinkwrap", "composer", "deno", "project", "nx", "turbo",
                             "lerna", "nodemon", "lefthook", "devbox", "opencode", "crush", "mcp"};

bool holdsSimulationData(const fs::path& name) {
  std::string extension = name.extension().string(), stem = name.stem().string();
  for (auto* text : {&extension, &stem})
    std::ranges::transform(*text, text->begin(), [](unsigned char c) { return char(std::tolower(c)); });
  if (std::ranges::find(dataExtensions, extension) == dataExtensions.end()) return false;
  const auto holds = [&](std::string_view word) { return stem.find(word) != std::string::npos; };
  if (extension.starts_with(".json") &&
      (std::ranges::find(runJson, stem) != runJson.end() || holds("config") || holds("settings")))
    return false;
  // Text that a build or an installer reads as what to do.
  return stem != "cmakelists" && stem != "constraints" && !stem.starts_with("llms") && !holds("requirements");
}

// Why the output at `relative`, a place an untrusted run could make it in,
// is none it may write; none when it may.
std::optional<Refused::Reason> unfitOutput(const fs::path& project, const fs::path& relative) {
  if (!holdsSimulationData(relative.filename())) return Refused::Reason::instructions;
  struct stat status {};
  if (::lstat((project / relative).c_str(), &status) != 0) return std::nullopt;
  if (!S_ISREG(status.st_mode)) return Refused::Reason::notAFile;
  if (status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) return Refused::Reason::program;
  return std::nullopt;
}

// Why an existing file at `relative` is none a testbench may replace: one
// the project reads, or one no simulation made; none for a missing one.
std::optional<Refused::Reason> keptOutput(const fs::path& project, const fs::path& relative,
                                          const WriteWall::KeptFiles& kept) {
  // Missing or not: a file the project reads is never a testbench's to make.
  if (std::ranges::find(kept.read, realPath(project / relative)) != kept.read.end()) return Refused::Reason::readByProject;
  struct stat status {};
  if (::lstat((project / relative).c_str(), &status) != 0) return std::nullopt;
  const auto now = WriteWall::MadeOutput::of(project, relative);
  const auto made = [&](const WriteWall::MadeOutput& output) {
    return now && fs::path(output.path).lexically_normal() == relative && output.device == now->device &&
           output.inode == now->inode && output.born == now->born;
  };
  if (std::ranges::none_of(kept.made, made)) return Refused::Reason::heldByProject;
  return std::nullopt;
}

// A path that a link leads out of is the wall's to stop.
bool realFailure(const FileError& error) { return !FolderBoundary::leadsOut(error.code); }

// The file at `relative` loses its name there when it has another.
std::expected<void, FileError> removeSharedName(const FolderBoundary& boundary, const fs::path& relative) {
  struct stat status {};
  if (::lstat((boundary.folder() / relative).c_str(), &status) == 0 && S_ISREG(status.st_mode) && status.st_nlink > 1)
    if (auto removed = boundary.remove(relative); !removed && realFailure(removed.error()))
      return std::unexpected(removed.error());
  return {};
}

std::expected<void, FileError> makeEmptyFile(const FolderBoundary& boundary, const fs::path& relative) {
  struct stat status {};
  if (::lstat((boundary.folder() / relative).c_str(), &status) == 0) return {};
  if (auto made = boundary.createFile(relative, "");
      !made && made.error().code != std::errc::file_exists && realFailure(made.error()))
    return std::unexpected(made.error());
  return {};
}

}  // namespace

std::expected<std::vector<WriteWall::RefusedOutput>, FileError> WriteWall::prepareOutputs(
    const std::vector<std::string>& paths, const KeptFiles& kept) {
  std::vector<RefusedOutput> refused;
  if (project.empty()) return refused;
  const FolderBoundary boundary(project);
  for (const auto& path : paths) {
    // A widened run writes its folders through its layer; at the root and
    // in the build folder it writes what any testbench may.
    if (trusted == Trusted::yes && liesInLayer(project, path)) continue;
    const auto place = placeOfOutput(path, project);
    if (place.refused) refused.push_back({path, *place.refused});
    if (!place.relative) continue;
    const auto& relative = *place.relative;
    // The build folder is the run's whole; only a name it shares is its business here.
    const bool inBuild = *relative.begin() == buildFolder && std::next(relative.begin()) != relative.end();
    auto unfit = inBuild ? std::nullopt : unfitOutput(project, relative);
    if (inBuild && holdsTrustedInput(project / relative)) unfit = RefusedOutput::Reason::trustedInput;
    const fs::path real = project / relative;
    const bool known = inBuild || std::ranges::find(files, real) != files.end();
    if (!unfit && !known) unfit = keptOutput(project, relative, kept);
    if (!unfit && !known && files.size() >= grantedFiles) unfit = RefusedOutput::Reason::tooMany;
    if (unfit) {
      refused.push_back({path, *unfit});
      continue;
    }
    if (auto done = removeSharedName(boundary, relative); !done) return std::unexpected(done.error());
    if (known) continue;
    if (auto done = makeEmptyFile(boundary, relative); !done) return std::unexpected(done.error());
    files.push_back(real);
  }
  return refused;
}

namespace {

}  // namespace

bool WriteWall::holdsTrustedInput(const fs::path& real) const {
  // Only a sandbox holds them, read-only: without one the build folder is the run's whole.
  return keepsTrustedInputs() && ReadOnlyView::available() &&
         std::ranges::find(trustedInputs, realPath(real)) != trustedInputs.end();
}

bool WriteWall::allows(const fs::path& path, const fs::path& from) const {
  const fs::path real = realPath(path.is_absolute() ? path : from / path);
  if (std::ranges::any_of(folders, [&](const fs::path& folder) { return liesBeneath(real, folder); })) return true;
  struct stat status {};
  if (std::ranges::find(devices, real.string()) != devices.end())
    return ::stat(real.c_str(), &status) == 0 && S_ISCHR(status.st_mode);
  if (project.empty()) return false;
  const auto inside = relativeInside(real, project);
  if (!inside || inside->empty() || holdsGuardedPart(*inside)) return false;
  const bool inBuild = *inside->begin() == buildFolder && std::next(inside->begin()) != inside->end();
  if (inBuild) return isRealFolder(project / buildFolder) && !holdsTrustedInput(real);
  if (trusted == Trusted::yes && liesInLayer(project, real)) return true;
  return std::ranges::find(files, real) != files.end();
}

std::optional<WriteWall::MadeOutput> WriteWall::MadeOutput::of(const fs::path& project, const fs::path& path) {
  struct statx status {};
  const auto file = path.is_absolute() ? path : project / path;
  const auto relative = relativeInside(file, project);
  if (!relative || relative->empty() ||
      ::statx(AT_FDCWD, file.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO | STATX_BTIME, &status) != 0 ||
      !S_ISREG(status.stx_mode))
    return std::nullopt;
  const std::int64_t born =
      (status.stx_mask & STATX_BTIME) ? std::int64_t(status.stx_btime.tv_sec) * 1'000'000'000 + status.stx_btime.tv_nsec : 0;
  return MadeOutput{relative->generic_string(), ::makedev(status.stx_dev_major, status.stx_dev_minor), status.stx_ino, born};
}

std::vector<WriteWall::MadeOutput> WriteWall::grantedOutputs() const {
  std::vector<MadeOutput> outputs;
  for (const auto& file : files)
    if (auto made = MadeOutput::of(project, file)) outputs.push_back(std::move(*made));
  return outputs;
}

bool WriteWall::throughOwnProcess(std::string_view path) {
  return std::ranges::any_of(ownEntries, [&](std::string_view entry) {
    return path.starts_with(entry) || (!entry.ends_with('/') && path == entry) ||
           (entry.ends_with('/') && path == entry.substr(0, entry.size() - 1));
  });
}

namespace {

// A path through a process's own entries as the entries of the process
// `pid` name it; the main thread stands for the process's threads.
std::optional<std::string> inProcess(std::string_view path, int pid) {
  const std::string process = fmt::format("/proc/{}", pid);
  for (const std::string_view own : {"/proc/self", "/proc/thread-self"})
    if (path == own || path.starts_with(std::string(own) + "/")) return process + std::string(path.substr(own.size()));
  if (path.starts_with("/dev/fd/")) return process + "/fd/" + std::string(path.substr(8));
  for (const auto& [stream, fd] : {std::pair{"/dev/stdin", 0}, {"/dev/stdout", 1}, {"/dev/stderr", 2}})
    if (path == stream) return fmt::format("{}/fd/{}", process, fd);
  return std::nullopt;
}

// One of the standard streams the runner gives every run (pipes, or the
// null device): the run's own to write.
bool standardStream(std::string_view path) {
  static const Regex streams(R"(^/dev/std(in|out|err)$|^/(dev|proc/self|proc/thread-self)/fd/[012]$)");
  return streams.contains(path);
}

}  // namespace

std::optional<std::string> WriteWall::resolvedIn(std::string_view path, int pid) {
  const auto entry = inProcess(path, pid);
  if (!entry) return std::nullopt;
  std::error_code error;
  // A descriptor that leads to no file (a pipe, a socket) is named as the kernel names it.
  if (const auto target = fs::read_symlink(*entry, error); !error)
    return target.is_absolute() ? realPath(target).string() : target.string();
  const fs::path real = fs::weakly_canonical(*entry, error);
  if (error || real.string().starts_with(fmt::format("/proc/{}/", pid))) return std::nullopt;
  return real.string();
}

std::vector<std::string> WriteWall::ownPathsIn(std::string_view line) {
  std::vector<std::string> paths;
  if (line.find("/proc/") == std::string_view::npos && line.find("/dev/") == std::string_view::npos) return paths;
  for (auto& path : namedPaths(line))
    if (throughOwnProcess(path)) paths.push_back(std::move(path));
  return paths;
}

std::optional<WriteWall::Stopped> WriteWall::stopsWrite(const fs::path& path, const fs::path& from,
                                                        const OwnPaths& ownPaths) const {
  if (throughOwnProcess(path.string())) {
    const auto led = ownPaths.find(path.string());
    if (led == ownPaths.end()) return standardStream(path.string()) ? std::nullopt : std::optional(Stopped{path.string(), path.string()});
    // A pipe or socket of the run's own.
    if (!led->second.starts_with('/')) return std::nullopt;
    const auto stopped = stopsWrite(led->second, from);
    if (!stopped) return std::nullopt;
    return Stopped{path.string(), stopped->resolved};
  }
  const fs::path real = realPath(path.is_absolute() ? path : from / path);
  if (allows(path, from) || !userMayWrite(real)) return std::nullopt;
  // A path that no link turns elsewhere leads where it says.
  const bool plain = real == (path.is_absolute() ? path : from / path).lexically_normal();
  return Stopped{.path = path.string(), .resolved = plain ? path.string() : real.string(),
                 .trustedInput = holdsTrustedInput(real)};
}

std::vector<WriteWall::Stopped> WriteWall::stoppedIn(std::string_view output, const fs::path& from,
                                                     const std::vector<std::string>& arguments,
                                                     const OwnPaths& ownPaths) const {
  std::vector<Stopped> stopped;
  if (!enforced()) return stopped;
  const auto add = [&](const std::string& path) {
    auto write = stopsWrite(path, from, ownPaths);
    if (!write) return false;
    if (std::ranges::none_of(stopped, [&](const Stopped& s) { return s.path == path; })) stopped.push_back(std::move(*write));
    return true;
  };
  for (const auto line : splitTextLines(output, false)) {
    if (auto kept = ProjectLayer::keptBackIn(line)) {
      if (std::ranges::none_of(stopped, [&](const Stopped& s) { return s.path == kept->path; })) {
        stopped.push_back({.path = kept->path, .resolved = kept->path, .keptBack = true, .keptFor = kept->why});
      }
      continue;
    }
    if (auto copied = ProjectLayer::copiedIn(line)) {
      const auto& [path, copy] = *copied;
      stopped.push_back({.path = path, .resolved = path, .changedOutside = true, .copy = copy.copy, .byRun = copy.byRun,
                         .throughName = copy.throughName});
      continue;
    }
    if (auto held = ProjectLayer::heldApartIn(line)) {
      stopped.push_back({.copy = held->folder, .heldApart = true, .reason = held->reason});
      continue;
    }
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
