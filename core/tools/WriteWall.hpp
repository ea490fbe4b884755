#pragma once
// The wall the kernel keeps around a tool run for a project: before its
// program starts, the child gives up writing anywhere but what the run is
// for (Landlock), so that no argument, hook, testbench or link inside the
// project leads a write elsewhere; where this process may, it runs in a
// sandbox of its own (ReadOnlyView), where it sees only its own processes
// and every other file read-only, so that their metadata stays too; it
// holds no capability; and a seccomp filter takes away its sockets, its
// device nodes, the calls on the machine and the truncations an older
// Landlock lets through. Reads, runs and pipes stay as they were.

#include "support/Failure.hpp"
#include "support/FolderDescriptor.hpp"

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarnel {

struct WriteWall {
  /// Whether what the user trusted lets the run write in the project's
  /// folders: a build's when they trusted a build setting that runs a
  /// script (a hook), a simulation's only when the project lets its
  /// testbenches write there (RunTrust decides it). Such a run writes
  /// the folders of the project's root through a layer of its own
  /// (ProjectLayer), whose files come back by `widenedRule`; any other (a clone whose settings ask for no trust, one whose trust
  /// waits, a testbench of a project trusted for its hook) writes only its
  /// outputs: the build folder and, for a simulation, the files its
  /// testbench names that hold a simulation's data. Each caller decides.
  enum class Trusted : bool { no, yes };
  /// Who a run is: the tools of a build, a lint or a generator, or a
  /// simulation's compiler and testbench, whose refusals say how the
  /// project lets its testbenches write in its folders.
  enum class Run : bool { tools, testbench };

  /// The project's real folder. A run never keeps an entry whose name
  /// begins with a dot, at any depth but in the build folder (.git,
  /// .quarnel, .claude, .mcp.json, .vscode, .envrc, a nested repository's
  /// .git: what git, Quarnel, editors and agents read as what to run), nor
  /// a project file; at the root it writes only the data files a testbench
  /// names. What else it writes, `trusted` says.
  std::filesystem::path project;
  Trusted trusted = Trusted::no;
  Run run = Run::tools;
  /// The project's trust would have widened the run, but this system can
  /// give it no layer of its own over the project (no namespaces): it
  /// writes only its outputs, and its refusals say why.
  bool unlayered = false;
  /// Further folders, links resolved, beneath which the child may write:
  /// a scratch folder that Quarnel made for the run alone, and the run's
  /// own temporary folder, which the runner adds.
  std::vector<std::filesystem::path> folders;
  /// The single files of the project, real paths, that a run of one not
  /// trusted may write besides its build folder: the outputs its testbench
  /// names (`prepareOutputs`).
  std::vector<std::filesystem::path> files;
  /// The files of the build folder, real paths, that a script the user
  /// trusted names literally (SettingFiles), which the trust covers
  /// however the script uses them: only the trusted build that made them
  /// writes them. Any other run's sandbox holds them read-only, and a
  /// testbench that names one as its output is refused it; where the
  /// system gives no sandbox, nothing holds them.
  std::vector<std::filesystem::path> trustedInputs;
  /// Whether this run is kept from `trustedInputs`: any but a trusted build.
  bool keepsTrustedInputs() const { return !((trusted == Trusted::yes || unlayered) && run == Run::tools); }
  /// Whether the file at the real path `real` is one this run is kept from.
  bool holdsTrustedInput(const std::filesystem::path& real) const;
  /// Why a run other than the trusted build may not write such a file.
  static constexpr std::string_view trustedInputNote =
      "a script of the project that you trusted reads it, so only the trusted build that made it may write it";

  /// The character devices a run may write: those tools open themselves.
  static constexpr std::array<std::string_view, 6> devices{"/dev/null",   "/dev/zero",    "/dev/full",
                                                           "/dev/random", "/dev/urandom", "/dev/tty"};

  /// The wall of a run for the project in `folder` (links resolved); its
  /// build folder is made, since a run makes nothing at the root. A run
  /// so trusted where no layer can be made has the outputs' wall
  /// (`unlayered`).
  static WriteWall around(const std::filesystem::path& folder, Trusted trusted);
  /// The wall of a run in a folder that Quarnel made for it alone (a
  /// scratch folder, no project's): the folder whole.
  static WriteWall within(const std::filesystem::path& scratchFolder);

  /// The Landlock version this kernel offers; 0 where it has none.
  static int kernelVersion();
  /// Whether a run given a wall is kept inside it here.
  static bool enforced() { return kernelVersion() > 0; }
  /// For tests: the kernel's answer replaced (0: no Landlock) until it is
  /// given none again.
  static void pretendKernelVersion(std::optional<int> version);
  /// Whether the seccomp filter can be raised here.
  static bool filtered();

  /// What an agent is told about the walls around the runs of a project
  /// whose builds and testbenches are so trusted: what they may write, and
  /// what this kernel keeps from a run and what it doesn't, kind by kind.
  /// `testbenchesWait`: the project lets its testbenches write in its
  /// folders, but the user hasn't trusted it yet.
  static std::string note(Trusted builds, Trusted testbenches, bool testbenchesWait = false);
  /// The same for a kernel of that Landlock version (0: none).
  static std::string note(int version, Trusted builds, Trusted testbenches, bool testbenchesWait = false);
  /// The sentence a build's log and a simulation give where the kernel
  /// keeps no wall.
  static constexpr std::string_view missingNote =
      "This system's kernel has no Landlock, so the tools run for this project can write outside its folder.";
  /// The kinds of file that hold a simulation's data, which a testbench
  /// may write where it names them, in the words every text of them uses.
  static constexpr std::string_view dataKinds =
      "waveforms such as .vcd, .fst, .lxt and .ghw, logs, text, tables and results such as .csv, .tsv and .json, "
      "memory images such as .hex, .mem and .bin";
  /// What a widened run writes, in the words every text of it uses.
  static inline const std::string widenedRule =
      "in the project's folders, any file but an entry whose name begins with a dot (.git, .quarnel, .vscode, at "
      "any depth) and the project file; at its root, only what a testbench the project doesn't trust may (the data "
      "files it names literally: " + std::string(dataKinds) + "; never a file the project holds)";
  /// Where a testbench that the project doesn't let write in its folders
  /// writes, in the words every text of it uses.
  static inline const std::string testbenchPlaces =
      "a testbench writes only in the project's build folder, in the files it names that hold a simulation's data (" +
      std::string(dataKinds) + ") and are missing or a simulation's own, and in a temporary folder of its own";
  /// Why a widened run writes only its outputs where the system gives no layer.
  static constexpr std::string_view unlayeredNote =
      "This system lets Quarnel make no namespaces, so a run can't be given a layer of its own over the project: "
      "a run that the project's trust would let write in its folders writes only its outputs.";
  /// Where a run so trusted may write, as a refusal says it.
  static std::string whereRunsWrite(Trusted trusted, Run run = Run::tools, bool unlayered = false);
  /// The rights a layer is granted in a run's Landlock ruleset: a folder's.
  static std::uint64_t layerRights();
  /// Whether no run keeps an entry of this name: a dot-entry or a project file.
  static bool guardedName(std::string_view name);
  /// The sandbox of a run (ReadOnlyView::Form): none, where this process
  /// can make none; process and mount namespaces by this process's own
  /// rights (root); or those in a user namespace of the run's own.
  enum class Sandbox { none, mountNamespace, userNamespace };
  /// What kept a run in: its sandbox, Landlock's version (0: none) and
  /// whether the seccomp filter was raised.
  struct Hold {
    Sandbox sandbox = Sandbox::none;
    int landlock = 0;
    bool filtered = false;
    /// What keeps a run started now.
    static Hold now();
    /// "held by a sandbox of its own (a user namespace), Landlock 6 and the
    /// system-call filter"
    std::string text() const;
    friend bool operator==(const Hold&, const Hold&) = default;
  };
  /// The line a run's log begins with: where its tools may write, and what
  /// held the run (`held`, as the runner tells; none: what holds one now).
  std::string logLine(const std::optional<Hold>& held = std::nullopt) const;

  struct SetupFailure {
    std::string path;  ///< the folder the rule failed on, empty for the ruleset itself
    int code = 0;
    friend bool operator==(const SetupFailure&, const SetupFailure&) = default;
  };
  /// A place the wall lets a run write: a folder whole, or a single file.
  struct Grant {
    std::filesystem::path path;
    bool folder = false;
    friend bool operator==(const Grant&, const Grant&) = default;
  };
  /// Every place a run may write, as things stand on the disk now: its
  /// build folder and the files granted it (a trusted run's folders of the
  /// project are its layer's, granted once the layer is placed); then the
  /// further folders, a sanitized build's report folder, and the devices.
  /// The Landlock ruleset and the read-only view are made from it.
  std::vector<Grant> grants() const;
  /// In a sanitized build, the options of the sanitizers in `environment`
  /// for a run behind the wall, each absolute log_path given a name of the
  /// run's own in the same folder: a walled run is a process namespace of
  /// its own, where its program is 2 in every run, and a sanitizer names
  /// its report after the process id, so that a later run's report would
  /// replace an earlier one's. Only the variables changed; none elsewhere.
  static std::map<std::string, std::string> sanitizerOptions(const std::map<std::string, std::string>& environment);
  /// The grant opened as a path (O_PATH), not through a link where it lies
  /// in the project; an invalid descriptor where it is missing or is no
  /// longer what it was granted as (a folder, a file with one name, a
  /// character device).
  std::expected<Descriptor, SetupFailure> openGrant(const Grant& grant) const;
  /// Whether the grant lies in the project: an entry of its root, or a
  /// single file deeper that a run of a project not trusted is granted.
  bool liesInProject(const Grant& grant) const;

  /// The Landlock ruleset for a child to restrict itself with before its
  /// program starts: the rights the running kernel knows (writes, TCP,
  /// signals and abstract sockets) are handled, and the write rights
  /// allowed at each of the grants, but the making of a block or
  /// character device, which no rule grants. An invalid descriptor where
  /// the kernel has none; a grant that is gone, or is no longer what it
  /// was, is left out.
  std::expected<Descriptor, SetupFailure> ruleset() const;
  /// The same from grants listed before.
  std::expected<Descriptor, SetupFailure> ruleset(const std::vector<Grant>& grants) const;

  /// A temporary folder of a run's own, made empty beneath the temporary
  /// folder (TMPDIR or /tmp), for the runner to add to the wall and hand
  /// over as TMPDIR; removed with `removeRunFolder` once the run ended.
  /// Never inside `awayFrom` (the run's project): where TMPDIR lies there,
  /// beneath the runtime folder, /tmp or /var/tmp. Named for this process
  /// (`RunLeftovers::folderPrefix`, `kind` "run" or a layer's "layer"), so
  /// that a start after a crash finds it.
  static std::expected<std::filesystem::path, SetupFailure> makeRunFolder(const std::filesystem::path& awayFrom = {},
                                                                          std::string_view kind = "run");
  static void removeRunFolder(const std::filesystem::path& folder);

  /// Before a run: each file with another name (a hard link) in the build
  /// folder is removed, as tools make their outputs anew, so that a write
  /// in place reaches no file elsewhere. `grants` is what grants() gave.
  std::expected<void, SetupFailure> separateSharedFiles(const std::vector<Grant>& grants) const;

  /// A file a testbench names that a run of a project not trusted may not
  /// write, and why.
  struct RefusedOutput {
    enum class Reason {
      dotEntry,      ///< a part of its path begins with a dot
      link,          ///< a part of its path is a link
      instructions,  ///< no kind of data a simulation writes: what another program runs or reads
      program,       ///< a program: it may be run
      notAFile,      ///< there, but no regular file
      tooMany,       ///< past the number of files one run is granted
      readByProject, ///< there, and the design, a build or a project setting reads it
      heldByProject, ///< there, and the project holds it: no simulation made it
      trustedInput,  ///< a file of the build folder that a trusted script reads (`trustedInputs`)
    };
    std::string path;  ///< as the testbench names it
    Reason reason = Reason::instructions;
    /// Why, as a clause: "it is no waveform, log, text, table, result or memory
    /// image".
    std::string message() const;
    friend bool operator==(const RefusedOutput&, const RefusedOutput&) = default;
  };
  /// The most files a run of a project not trusted is granted.
  static constexpr std::size_t grantedFiles = 64;
  /// A file that a simulation was granted, by where it lies in the project
  /// and which file it is there: one put in its place since is none of it.
  struct MadeOutput {
    std::string path;  ///< relative to the project, "/"-separated
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    /// Its birth time in nanoseconds, where the file system keeps one: a
    /// file made later with the same inode is another.
    std::int64_t born = 0;
    /// The file at `path` in `project` as it is now, unless it is no
    /// regular file there.
    static std::optional<MadeOutput> of(const std::filesystem::path& project, const std::filesystem::path& path);
    friend bool operator==(const MadeOutput&, const MadeOutput&) = default;
  };
  /// What a testbench's data output may replace: only a file an earlier
  /// simulation made, and never one the project reads.
  struct KeptFiles {
    /// The files the design, a build or a project setting reads (sources,
    /// constraints, testbenches, memory images, flash data), real paths.
    std::vector<std::filesystem::path> read;
    std::vector<MadeOutput> made;
    friend bool operator==(const KeptFiles&, const KeptFiles&) = default;
  };
  /// Makes the project's files at `paths` (relative ones from the
  /// project) ready for a tool that opens them in place: one that has
  /// another name is removed first, so that the write reaches no other
  /// file. A trusted run's paths in its layer need nothing; at the root,
  /// and for a run not trusted, each
  /// that holds a simulation's data is granted as a single file (made empty
  /// when missing) and the others are given back with why; a path outside
  /// the project, in its build folder or in a folder that isn't there has
  /// nothing to be granted. Beside the build folder such a run makes a
  /// file, or replaces one that `kept` says a simulation made, never one
  /// the project reads or holds.
  std::expected<std::vector<RefusedOutput>, FileError> prepareOutputs(const std::vector<std::string>& paths,
                                                                      const KeptFiles& kept = {});
  /// The files granted one by one that are there now, as a simulation's
  /// record of what it made keeps them.
  std::vector<MadeOutput> grantedOutputs() const;

  /// Whether `path` (a relative one from `from`) is a place the wall lets
  /// a run write once its links are resolved.
  bool allows(const std::filesystem::path& path, const std::filesystem::path& from) const;

  /// A write that the wall stopped, as a tool or a file named it.
  struct Stopped {
    std::string path;      ///< as the tool wrote it
    std::string resolved;  ///< where it leads, links followed; `path` itself when no link turns it
    /// The run wrote it in its layer, and no run keeps it (a dot-entry, a
    /// project file): it never reached the project.
    bool keptBack = false;
    /// The run wrote it in its layer while it changed in the project too:
    /// the project kept its change, and the run's copy lies at `copy`
    /// (empty: the run deleted it).
    bool changedOutside = false;
    std::string copy;
    /// It is one of the wall's `trustedInputs`, held read-only for this run.
    bool trustedInput = false;
    /// Why a kept entry was kept: the rule, a link that leads outside the
    /// project, a FIFO, socket or device.
    enum class KeptFor { rule, linkOut, special };
    KeptFor keptFor = KeptFor::rule;
    /// Changed outside by another run, which this names, that brought its
    /// own back; or a file with several names that the run wrote through
    /// this one and `throughName`, whose write every name holds.
    std::string byRun;
    std::string throughName;
    /// Nothing the run wrote outside the build folder came back, for
    /// `reason`: its files are at `copy` (empty: dropped).
    bool heldApart = false;
    std::string reason;
    friend bool operator==(const Stopped&, const Stopped&) = default;
  };
  /// Where paths through a run's own process entries led in the run, as
  /// the runner resolved them while it ran (Runner::Result::ownPaths).
  using OwnPaths = std::map<std::string, std::string>;
  /// The write to `path` that the wall, and not the file's own permissions,
  /// stops: it lies outside the wall while its user may write there. A path
  /// through the run's own process entries (/proc/self/fd/6, /dev/stdout)
  /// is judged where it led in the run, never in this process; one the run
  /// didn't resolve is named as it was written, and one of its standard
  /// streams is the run's own.
  std::optional<Stopped> stopsWrite(const std::filesystem::path& path, const std::filesystem::path& from,
                                    const OwnPaths& ownPaths = {}) const;
  /// The writes that the lines of a run's output say were refused and that
  /// the wall stops, each once, in order; a refusal that names no path
  /// stands for the run's `arguments` that a link leads outside. None where
  /// the kernel keeps no wall.
  std::vector<Stopped> stoppedIn(std::string_view output, const std::filesystem::path& from,
                                 const std::vector<std::string>& arguments = {}, const OwnPaths& ownPaths = {}) const;

  /// Whether `path` leads through a process's own entries (/proc/self,
  /// /proc/thread-self, /dev/fd, /dev/stdin, /dev/stdout, /dev/stderr),
  /// which lead elsewhere in every process.
  static bool throughOwnProcess(std::string_view path);
  /// Such a path as it leads in the process `pid` now: a file's real path,
  /// or the kernel's name of a descriptor that is none ("pipe:[…]"); none
  /// where it leads nowhere there.
  static std::optional<std::string> resolvedIn(std::string_view path, int pid);
  /// The paths through a process's own entries that a line of output names.
  static std::vector<std::string> ownPathsIn(std::string_view line);

  friend bool operator==(const WriteWall&, const WriteWall&) = default;
};

/// How records and answers name the wall a run had.
constexpr auto jsonNames(WriteWall::Trusted) {
  using T = WriteWall::Trusted;
  return std::array{std::pair{T::no, std::string_view("outputs")}, std::pair{T::yes, std::string_view("projectFolders")}};
}

}  // namespace quarnel
