// The records of openocd children: a registry of this instance's running
// children and one pid file per child in the user's cache folder, so an
// openocd left behind by a crash is ended at the next start.
//
// A pid file holds "child owner childStart ownerStart": the start times
// (clock ticks since boot, from procfs) make sure a pid the system has
// reused for another process is never taken for ours. Files with only the
// two pids are still read.

#include "jtag/JTAGSession.hpp"

#include "support/Files.hpp"
#include "support/ProcessStart.hpp"
#include "support/StoppableThreads.hpp"
#include "support/UserFolders.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <thread>
#include <utility>

namespace quarnel {
namespace {

struct Registry {
  std::mutex mutex;
  std::map<int, Runner::Process> children;
  std::unique_ptr<StoppableThreads> watchers = std::make_unique<StoppableThreads>();
};

// Never destroyed: a watcher thread left behind at the end may still
// forget its child while the process exits.
Registry& registry() {
  static auto* instance = new Registry;
  return *instance;
}

struct PidRecord {
  int child = 0;
  int owner = 0;
  std::optional<std::uint64_t> childStart;
  std::optional<std::uint64_t> ownerStart;
};

std::optional<PidRecord> readRecord(const std::string& text) {
  std::istringstream words(text);
  std::vector<std::int64_t> numbers;
  for (std::string word; words >> word;)
    if (auto number = strictDecimal(word)) numbers.push_back(*number);
  if (numbers.size() != 2 && numbers.size() != 4) return std::nullopt;
  auto isPid = [](std::int64_t n) { return n > 0 && n <= INT32_MAX; };
  // The child leads a group of its own, which reaping signals: a group of 1 would be every process.
  if (!isPid(numbers[0]) || numbers[0] == 1 || !isPid(numbers[1])) return std::nullopt;
  PidRecord record{static_cast<int>(numbers[0]), static_cast<int>(numbers[1]), std::nullopt, std::nullopt};
  if (numbers.size() == 4) {
    record.childStart = static_cast<std::uint64_t>(numbers[2]);
    record.ownerStart = static_cast<std::uint64_t>(numbers[3]);
  }
  return record;
}

bool answers(int pid) { return ::kill(pid, 0) == 0 || errno == EPERM; }

// The process `pid` still is the one started at `start` (when known).
bool isSameProcess(int pid, std::optional<std::uint64_t> start) {
  return !start || processStartTime(pid) == start;
}

std::filesystem::path pidFile(int pid) { return JTAGSession::pidFolder() / (std::to_string(pid) + ".pid"); }

}  // namespace

std::filesystem::path JTAGSession::pidFolder() {
  return UserFolders::fromEnvironment().cache / "openocd";
}

std::optional<std::int64_t> JTAGSession::freeLocalPort() {
  int socket = ::socket(AF_INET, SOCK_STREAM, 0);
  if (socket < 0) return std::nullopt;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  std::optional<std::int64_t> port;
  if (::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  ::close(socket);
  return port;
}

void JTAGSession::recordPID(const Runner::Process& child) {
  {
    std::lock_guard lock(registry().mutex);
    registry().children.insert_or_assign(child.pid(), child);
  }
  std::error_code error;
  // writes: the records of programmer runs in the user's runtime folder
  std::filesystem::create_directories(pidFolder(), error);
  auto childStart = processStartTime(child.pid());
  auto ownerStart = processStartTime(::getpid());
  // writes: the records of programmer runs in the user's runtime folder
  std::ofstream file(pidFile(child.pid()), std::ios::trunc);
  file << child.pid() << ' ' << ::getpid();
  if (childStart && ownerStart) file << ' ' << *childStart << ' ' << *ownerStart;
  file << '\n';
}

void JTAGSession::forget(int pid) {
  {
    std::lock_guard lock(registry().mutex);
    registry().children.erase(pid);
  }
  std::error_code error;
  std::filesystem::remove(pidFile(pid), error);  // writes: the records of programmer runs in the user's runtime folder
}

bool JTAGSession::isOpenOCDProcess(int pid) {
  std::error_code error;
  auto target = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
  return !error && target.filename() == "openocd";
}

std::int64_t JTAGSession::reapStaleOpenOCD() {
  std::error_code error;
  std::filesystem::directory_iterator entries(pidFolder(), error);
  if (error) return 0;
  std::int64_t count = 0;
  for (const auto& entry : entries) {
    if (entry.path().extension() != ".pid") continue;
    std::ifstream file(entry.path());
    if (!file) continue;
    std::string text((std::istreambuf_iterator<char>(file)), {});
    auto record = readRecord(text);
    if (record) {
      const bool ours = record->owner == ::getpid() && isSameProcess(record->owner, record->ownerStart);
      if (!ours && answers(record->owner) && isSameProcess(record->owner, record->ownerStart)) continue;
      if (ours) {
        std::lock_guard lock(registry().mutex);
        if (registry().children.contains(record->child)) continue;
      }
      if (isOpenOCDProcess(record->child) && isSameProcess(record->child, record->childStart)) {
        ::kill(-record->child, SIGTERM);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        if (::kill(record->child, 0) == 0) ::kill(-record->child, SIGKILL);
        ++count;
      }
    }
    // writes: the records of programmer runs in the user's runtime folder
    std::filesystem::remove(entry.path(), error);
  }
  return count;
}

JTAGSession::Watcher JTAGSession::watch(std::function<void(std::stop_token)> watcher) {
  std::lock_guard lock(registry().mutex);
  return registry().watchers->start(std::move(watcher));
}

// Called once the child has ended: the watcher no longer takes the lock.
void JTAGSession::joinWatcher(const Watcher& watcher) {
  std::lock_guard lock(registry().mutex);
  registry().watchers->join(watcher);
}

void JTAGSession::detachWatcher(const Watcher& watcher) {
  std::lock_guard lock(registry().mutex);
  registry().watchers->detach(watcher);
}

std::size_t JTAGSession::watcherCount() {
  std::lock_guard lock(registry().mutex);
  return registry().watchers->size();
}

bool JTAGSession::stopWatchers(std::chrono::milliseconds limit) {
  std::unique_ptr<StoppableThreads> watchers;
  {
    // Stopped outside the lock, which a watcher takes to forget its child.
    std::lock_guard lock(registry().mutex);
    watchers = std::exchange(registry().watchers, std::make_unique<StoppableThreads>());
  }
  return watchers->stop(limit);
}

void JTAGSession::terminateAll() {
  std::map<int, Runner::Process> children;
  {
    std::lock_guard lock(registry().mutex);
    children.swap(registry().children);
  }
  for (const auto& [pid, child] : children) child.stop();
  for (const auto& [pid, child] : children) {
    if (::kill(pid, 0) == 0) ::kill(-pid, SIGKILL);
    std::error_code error;
    // writes: the records of programmer runs in the user's runtime folder
    std::filesystem::remove(pidFile(pid), error);
  }
}

}  // namespace quarnel
