#include "shell/SingleInstance.hpp"

#include "mcp/MCPEndpointLocation.hpp"

#include "support/HandOverWait.hpp"
#include "support/LockHolder.hpp"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSocketNotifier>
#include <QThread>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

constexpr const char* socketName = "instance.socket";
// A launch's line of paths; a longer one is no launch of ours.
constexpr std::size_t longestLine = 1 << 20;

// The socket's address; a folder too deep for sun_path is reached through
// a descriptor of it, which the caller keeps open while it binds or
// connects.
std::optional<sockaddr_un> socketAddress(const fs::path& folder, Descriptor& reach) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::string path = (folder / socketName).string();
  if (path.size() >= sizeof(address.sun_path)) {
    // writes: the launch socket's folder in the user's runtime folder, reached by descriptor
    reach = Descriptor(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!reach.valid()) return std::nullopt;
    path = "/proc/self/fd/" + std::to_string(reach.get()) + "/" + socketName;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

Descriptor unixSocket(int flags) { return Descriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | flags, 0)); }

// A folder of our own that no one else may enter.
bool isPrivateFolder(const fs::path& folder) {
  ::mkdir(folder.c_str(), 0700);  // writes: the launch socket's folder in the user's runtime folder
  struct stat info;
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) return false;
  // writes: the launch socket's folder in the user's runtime folder
  if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return false;
  return true;
}

}  // namespace

// Beside the MCP endpoint, found by the same rule (the login's runtime folder, else the passwd home), so
// windows started with another XDG_RUNTIME_DIR or HOME still find the one that serves the endpoint.
std::optional<fs::path> SingleInstance::runtimeFolder() {
  const fs::path folder = mcpEndpointFolder(::getuid(), "/run/user", homeFromPasswordDatabase());
  std::error_code ignored;
  fs::create_directories(folder.parent_path(), ignored);  // writes: the user's data folder, when it is the fallback
  if (isPrivateFolder(folder)) return folder;
  const fs::path fallback = fs::path("/tmp") / ("quarnel-" + std::to_string(::getuid()));
  if (isPrivateFolder(fallback)) return fallback;
  return std::nullopt;
}

SingleInstance::SingleInstance(fs::path folder) : folder_(std::move(folder)) {}

SingleInstance::~SingleInstance() {
  delete serverNotifier_;  // before its socket closes
  if (server_.valid()) {
    Descriptor reach;
    // writes: the launch socket in the user's runtime folder
    if (const auto address = socketAddress(folder_, reach)) ::unlink(address->sun_path);
  }
  if (lock_ >= 0) ::close(lock_);
}

bool SingleInstance::becomePrimary(std::function<void(const QStringList&)> onPaths) {
  // writes: the launch lock in the user's runtime folder
  lock_ = ::open((folder_ / "instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_ < 0 || ::flock(lock_, LOCK_EX | LOCK_NB) != 0) return false;
  onPaths_ = std::move(onPaths);
  Descriptor reach;
  const auto address = socketAddress(folder_, reach);
  if (!address) return true;  // the first still; later launches then can't reach it
  // writes: the launch socket in the user's runtime folder
  ::unlink(address->sun_path);  // left by an instance that crashed; we hold the lock
  server_ = unixSocket(SOCK_NONBLOCK);
  if (!server_.valid() || ::bind(server_.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
      // writes: the launch socket in the user's runtime folder
      ::chmod(address->sun_path, 0600) != 0 || ::listen(server_.get(), 16) != 0) {
    server_ = Descriptor();
    return true;
  }
  serverNotifier_ = new QSocketNotifier(server_.get(), QSocketNotifier::Read, this);
  connect(serverNotifier_, &QSocketNotifier::activated, this, &SingleInstance::acceptLaunches);
  return true;
}

void SingleInstance::acceptLaunches() {
  for (int fd; (fd = ::accept4(server_.get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;)
    readLaunch(Descriptor(fd));
}

void SingleInstance::readLaunch(Descriptor connection) {
  auto* notifier = new QSocketNotifier(connection.get(), QSocketNotifier::Read, this);
  auto line = std::make_shared<std::string>();
  auto owned = std::make_shared<Descriptor>(std::move(connection));
  connect(notifier, &QSocketNotifier::activated, this, [this, notifier, line, owned] {
    char buffer[4096];
    ssize_t got;
    while ((got = ::read(owned->get(), buffer, sizeof buffer)) > 0) line->append(buffer, std::size_t(got));
    const auto end = line->find('\n');
    const bool waiting = end == std::string::npos && got < 0 && errno == EAGAIN && line->size() <= longestLine;
    if (waiting) return;
    notifier->setEnabled(false);
    notifier->deleteLater();
    if (end == std::string::npos) return;  // closed early or too long: nothing handed over
    // The launch may have stopped waiting for the answer, and a write to its
    // closed end must not end this process.
    ::send(owned->get(), "ok\n", 3, MSG_NOSIGNAL);
    const auto document = QJsonDocument::fromJson(QByteArray(line->data(), qsizetype(end)));
    QStringList paths;
    for (const auto& value : document.array()) paths << value.toString();
    onPaths_(paths);
  });
}

std::string SingleInstance::waitingSentence(const QStringList& paths) {
  if (paths.isEmpty()) return "Quarnel is already running and busy; its windows answer when it is free.";
  const auto what = paths.size() == 1 ? QFileInfo(paths.front()).fileName().toStdString() : std::string("the files");
  return "Quarnel is already running and busy; it opens " + what + " when it is free.";
}

std::string SingleInstance::handOverFailure() const {
  const auto lock = folder_ / "instance.lock";
  if (lock_ < 0) return "Quarnel can't start: its lock file " + lock.string() + " can't be opened.";
  const auto holder = LockHolder::of(lock);
  return "Quarnel can't start: " + (holder ? holder->description() : std::string("another process")) + " holds " +
         lock.string() + " but doesn't answer as a running Quarnel would; quit it and start Quarnel again.";
}

SingleInstance::HandOver SingleInstance::awaitAnswer(int socket, const std::function<void()>& onBusy) {
  const auto start = std::chrono::steady_clock::now();
  HandOverWait wait;
  std::string answer;
  pollfd readable{socket, POLLIN, 0};
  char buffer[16];
  for (;;) {
    const auto step =
        wait.at(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start));
    if (step.sayBusy && onBusy) onBusy();
    // Only the instance that holds the lock listens in this private
    // folder: connected and unanswered, its thread is busy, and the line
    // stays in the socket for it after this launch ends.
    if (step.stop) return answer.empty() ? HandOver::waiting : HandOver::refused;
    const int ready = ::poll(&readable, 1, int(step.waitFor.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) continue;
    const ssize_t got = ready == 1 ? ::read(socket, buffer, sizeof buffer) : -1;
    if (got <= 0) return HandOver::refused;
    answer.append(buffer, std::size_t(got));
    if (answer.find('\n') != std::string::npos) return answer == "ok\n" ? HandOver::taken : HandOver::refused;
  }
}

SingleInstance::HandOver SingleInstance::handOver(const QStringList& paths, const std::function<void()>& onBusy) {
  const auto line = QJsonDocument(QJsonArray::fromStringList(paths)).toJson(QJsonDocument::Compact) + "\n";
  // The first instance may still be starting: it holds the lock before it listens.
  for (int attempt = 0; attempt < 50; ++attempt) {
    Descriptor reach;
    const auto address = socketAddress(folder_, reach);
    const auto socket = unixSocket(0);
    if (address && socket.valid() &&
        ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0) {
      if (!writeAllBytes(socket.get(), std::string_view(line.constData(), std::size_t(line.size()))))
        return HandOver::refused;
      return awaitAnswer(socket.get(), onBusy);
    }
    QThread::msleep(100);
  }
  return HandOver::refused;
}

}  // namespace quarnel
