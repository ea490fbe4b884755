/*
 * Gives tests temporary folders, checks for installed programs, shell runs and answers about
 * running processes. The process queries take the ids listed in /proc and then read each process's
 * files; one that ends in between reads as empty text and drops out of the result. The program
 * checks search PATH and turn what is absent into a message naming the Debian packages to install.
 * Failures while setting up a folder or FIFO throw, while most lookups report absence through an
 * empty or negative result.
 */
#include "common/TestSupport.hpp"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <map>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace quarnel::test {

namespace fs = std::filesystem;

TempFolder::TempFolder() {
  std::string pattern = (fs::temp_directory_path() / "quarnel-test-XXXXXX").string();
  // mkdtemp replaces the XXXXXX in place, so the string must be writable and afterwards holds the
  // folder's real name.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  // Symbolic links are resolved here, so that paths built from this one compare equal to those a
  // program reports after resolving them itself.
  path_ = fs::canonical(pattern);
}

TempFolder::~TempFolder() {
  std::error_code error;
  // A test may have taken away access to the folder, which would stop its removal. The error_code
  // overloads keep the destructor from throwing.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, error);
  fs::remove_all(path_, error);
}

fs::path TempFolder::write(std::string_view relative, std::string_view contents) const {
  const fs::path file = path_ / relative;
  writeFile(file, contents);
  return file;
}

void writeFile(const fs::path& path, std::string_view contents) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  out.write(contents.data(), std::streamsize(contents.size()));
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string TempFolder::read(std::string_view relative) const {
  std::ifstream in(path_ / relative, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::optional<fs::path> programPath(std::string_view name) {
  const char* path = std::getenv("PATH");
  if (!path) return std::nullopt;
  std::stringstream folders(path);
  std::string folder;
  // Folders are tried in PATH order, so the first match is the one a shell would run. Empty
  // entries are skipped.
  while (std::getline(folders, folder, ':'))
    if (!folder.empty() && ::access((fs::path(folder) / name).c_str(), X_OK) == 0) return fs::path(folder) / name;
  return std::nullopt;
}

bool glibcAllocates() {
  // RTLD_NOLOAD yields a handle only if the library is already in the process, so asking does not
  // change what is loaded.
  void* library = ::dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
  if (!library) return false;
  // The default lookup finds the malloc the program really uses. If a sanitizer or a preloaded
  // allocator supplies it, its address differs from glibc's own.
  const bool own = ::dlsym(RTLD_DEFAULT, "malloc") == ::dlsym(library, "malloc");
  ::dlclose(library);
  return own;
}

std::int64_t residentBytes() {
  // statm counts in pages, the total size first and the resident part second. With 4096-byte
  // pages, 2560 resident pages give 10485760 bytes; an unreadable file gives 0.
  std::ifstream statm("/proc/self/statm");
  std::int64_t size = 0, resident = 0;
  statm >> size >> resident;
  return resident * ::sysconf(_SC_PAGESIZE);
}

bool hasProgram(std::string_view name) { return programPath(name).has_value(); }
bool toolsRequired() {
  const char* value = std::getenv("QUARNEL_REQUIRE_TOOLS");
  // Unset, empty and "0" mean no; any other text, even "no", means yes.
  return value && *value && std::string_view(value) != "0";
}

// The result may be a view into `program`, so it must not outlive the caller's string. A program
// missing from the table is taken to have a package of its own name.
std::string_view debianPackage(std::string_view program) {
  static const std::map<std::string_view, std::string_view> packages{
      {"icepack", "fpga-icestorm"},  {"icetime", "fpga-icestorm"},  {"icepll", "fpga-icestorm"},
      {"vvp", "iverilog"},           {"tclsh", "tcl"},              {"ssh", "openssh-client"},
      {"ssh-keygen", "openssh-client"}, {"sshd", "openssh-server"}, {"setsid", "util-linux"},
      {"vcd2fst", "gtkwave"},        {"gnome-keyring-daemon", "gnome-keyring"}, {"node", "nodejs"},
      {"xvfb-run", "xvfb"},          {"xwininfo", "x11-utils"},     {"xz", "xz-utils"},
      {"convert", "imagemagick"},    {"openFPGALoader", "openfpgaloader"}, {"srec_cat", "srecord"},
      {"dbus-run-session", "dbus-daemon"}, {"readelf", "binutils"}};
  // A package's own documentation, such as its examples.
  constexpr std::string_view docs = "/usr/share/doc/";
  if (program.starts_with(docs)) {
    const auto rest = program.substr(docs.size());
    // "/usr/share/doc/fpga-icestorm/examples" gives "fpga-icestorm"; without a further slash the
    // whole rest is the package.
    return rest.substr(0, rest.find('/'));
  }
  const auto slash = program.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? program : program.substr(slash + 1);
  const auto it = packages.find(name);
  return it == packages.end() ? name : it->second;
}

// An empty list gives an empty string, so callers can test the message itself to see whether
// anything is missing.
std::string notInstalled(const std::vector<std::string_view>& programs) {
  std::string named;
  for (const auto program : programs)
    named += (named.empty() ? "Not installed: " : ", ") + std::string(program) + " (Debian package " +
             std::string(debianPackage(program)) + ")";
  return named.empty() ? named : named + ".";
}

std::string missingPrograms(std::initializer_list<std::string_view> programs) {
  std::vector<std::string_view> missing;
  for (const auto program : programs) {
    // An absolute path is checked as it stands, which also allows documentation folders; a bare
    // name is searched for in PATH.
    const bool present = program.starts_with('/') ? ::access(std::string(program).c_str(), X_OK) == 0
                                                  : hasProgram(program);
    if (!present) missing.push_back(program);
  }
  return notInstalled(missing);
}

bool hasProgramForPart(std::string_view name) {
  if (hasProgram(name)) return true;
  // ADD_FAILURE records the failure without leaving the function, so the caller still gets false
  // and can skip the part that needs the program.
  if (toolsRequired()) ADD_FAILURE() << notInstalled({name});
  return false;
}

namespace {

// The ids of the processes /proc lists now.
std::vector<int> processIds() {
  std::vector<int> ids;
  for (const auto& entry : std::filesystem::directory_iterator("/proc"))
    if (const auto name = entry.path().filename().string(); name.find_first_not_of("0123456789") == std::string::npos)
      ids.push_back(std::stoi(name));
  return ids;
}

// A file of the process's /proc folder, or what of it could be read: a
// process that ends while it is read fails the read with ESRCH, which a
// file stream throws for.
std::string procFile(int pid, std::string_view name) {
  std::string text;
  const int fd = ::open(("/proc/" + std::to_string(pid) + "/" + std::string(name)).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  std::array<char, 4096> buffer{};
  // Both the end of the file and a read error end the loop, keeping what was read before.
  for (ssize_t got; (got = ::read(fd, buffer.data(), buffer.size())) > 0;) text.append(buffer.data(), std::size_t(got));
  ::close(fd);
  return text;
}

}  // namespace

std::vector<int> liveProcessesInGroup(int group) {
  std::vector<int> members;
  for (const int pid : processIds()) {
    const std::string text = procFile(pid, "stat");
    // After the command's closing parenthesis: state, parent, group.
    const auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    // The command may itself hold spaces and parentheses, hence the search from the end: "42 (a)
    // b) S 1 42" leaves "S 1 42", which is state S, parent 1, group 42.
    std::istringstream fields(text.substr(close + 1));
    std::string state;
    int parent = 0, pgrp = 0;
    fields >> state >> parent >> pgrp;
    // A zombie keeps its group until it is reaped but runs no more, so it does not count as live.
    if (pgrp == group && state != "Z") members.push_back(pid);
  }
  return members;
}

std::vector<int> processesRunning(const std::vector<std::string>& arguments) {
  std::string wanted;
  // The kernel ends each argument with a null byte: "sleep" and "5" become 8 bytes. The comparison
  // is exact, so the first argument must be spelled as the process was started. Pass at least one
  // argument, since kernel threads have an empty command line.
  for (const auto& argument : arguments) wanted += argument + '\0';
  std::vector<int> found;
  for (const int pid : processIds()) {
    if (procFile(pid, "cmdline") == wanted && !processGone(pid)) found.push_back(pid);
  }
  return found;
}

namespace {

// A line "<name>:\t<values>" of the process's status.
std::string statusValues(int pid, std::string_view name) {
  std::istringstream status(procFile(pid, "status"));
  for (std::string line; std::getline(status, line);)
    if (line.starts_with(name) && line.size() > name.size() && line[name.size()] == ':') return line.substr(name.size() + 1);
  return "";
}

bool descendsFromThisProcess(int pid) {
  // Each step replaces pid with its parent before comparing, so this process is not its own
  // descendant. The walk ends at process 1 or after 64 steps.
  for (int step = 0; pid > 1 && step < 64; ++step) {
    std::istringstream parent(statusValues(pid, "PPid"));
    if (!(parent >> pid)) return false;
    if (pid == ::getpid()) return true;
  }
  return false;
}

}  // namespace

int idOutside(int id) {
  for (const int pid : processIds()) {
    // The process's ids from this namespace down to its own.
    std::istringstream ids(statusValues(pid, "NSpid"));
    int own = -1;
    // The last number is the id in the innermost namespace: for "4711 5" a search for 5 returns
    // 4711.
    for (int next; ids >> next;) own = next;
    // Processes in unrelated namespaces can have the same inner id, so only descendants of the
    // test qualify.
    if (own == id && !processGone(pid) && descendsFromThisProcess(pid)) return pid;
  }
  return -1;
}

ShellRun runShell(const std::string& command, ShellErrors errors) {
  ShellRun run;
  FILE* pipe = popen((errors == ShellErrors::merged ? command + " 2>&1" : command).c_str(), "r");
  if (!pipe) return run;
  std::array<char, 4096> buffer{};
  while (std::fgets(buffer.data(), buffer.size(), pipe)) run.output += buffer.data();
  const int status = pclose(pipe);
  // A shell that exits normally gives its exit code; one ended by a signal gives -1.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

fs::path writeTool(const TempFolder& folder, const std::string& name, const std::string& body) {
  auto path = folder.write("tools/" + name, "#!/bin/sh\n" + body);
  // Replaces the file's mode with full access for the owner alone, which makes the script
  // executable.
  fs::permissions(path, fs::perms::owner_all);
  return path;
}

bool processGone(int pid) {
  // A process reaped between the open and the read reads as nothing: it is
  // gone all the same.
  const std::string text = procFile(pid, "stat");
  const auto name = text.rfind(')');
  // The state letter stands two characters after the parenthesis, as in "42 (sh) Z 1". A zombie
  // counts as gone although its id still exists.
  return name == std::string::npos || (name + 2 < text.size() && text[name + 2] == 'Z');
}

std::map<std::string, std::string> folderContents(const fs::path& folder) {
  std::map<std::string, std::string> contents;
  std::error_code error;
  // Errors end the walk instead of throwing, so a folder that does not exist gives an empty map.
  for (auto entry = fs::recursive_directory_iterator(folder, error); !error && entry != fs::recursive_directory_iterator();
       entry.increment(error)) {
    const auto relative = entry->path().lexically_relative(folder).generic_string();
    // Links are tested first because is_directory follows them: a link to a folder is recorded by
    // its target, not as a folder.
    if (entry->is_symlink(error)) contents[relative] = "-> " + fs::read_symlink(entry->path(), error).string();
    else if (entry->is_directory(error)) contents[relative] = "/";
    else {
      std::ifstream in(entry->path(), std::ios::binary);
      contents[relative] = std::string(std::istreambuf_iterator<char>(in), {});
    }
  }
  return contents;
}

fs::path makeFifo(const TempFolder& folder, std::string_view relative) {
  const fs::path path = folder.path() / relative;
  fs::create_directories(path.parent_path());
  if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("mkfifo failed");
  return path;
}

bool returnsWithoutWaitingOn(const fs::path& fifo, const std::function<void()>& work,
                             std::chrono::milliseconds limit) {
  // The work needs a thread of its own, so that this one can time it and later release it. An
  // exception from the work counts as returning and stays in the future.
  auto done = std::async(std::launch::async, work);
  if (done.wait_for(limit) == std::future_status::ready) return true;
  // A reader blocked in open() is released by a writer; one blocked in
  // read() by the writer's close.
  for (int attempt = 0; attempt < 100 && done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready;
       ++attempt) {
    // Without a reader, a non-blocking open for writing fails at once instead of hanging, and the
    // loop tries again, up to 100 times 50 ms apart.
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
  }
  // The work may use the caller's variables, so it must have ended before this function returns.
  done.wait();
  return false;
}

}  // namespace quarnel::test
