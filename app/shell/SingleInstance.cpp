#include "shell/SingleInstance.hpp"

#include "support/LockHolder.hpp"

#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalServer>
#include <QLocalSocket>
#include <QThread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

constexpr const char* socketName = "instance.socket";

// A folder of our own that no one else may enter.
bool isPrivateFolder(const fs::path& folder) {
  ::mkdir(folder.c_str(), 0700);
  struct stat info;
  if (::lstat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid()) return false;
  if ((info.st_mode & 077) != 0 && ::chmod(folder.c_str(), 0700) != 0) return false;
  return true;
}

}  // namespace

std::optional<fs::path> SingleInstance::runtimeFolder() {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) {
    const fs::path folder = fs::path(runtime) / "quarnel";
    if (isPrivateFolder(folder)) return folder;
  }
  const fs::path fallback = fs::path("/tmp") / ("quarnel-" + std::to_string(::getuid()));
  if (isPrivateFolder(fallback)) return fallback;
  return std::nullopt;
}

SingleInstance::SingleInstance(fs::path folder) : folder_(std::move(folder)) {}

SingleInstance::~SingleInstance() {
  if (server_) server_->close();
  if (lock_ >= 0) ::close(lock_);
}

bool SingleInstance::becomePrimary(std::function<void(const QStringList&)> onPaths) {
  lock_ = ::open((folder_ / "instance.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lock_ < 0 || ::flock(lock_, LOCK_EX | LOCK_NB) != 0) return false;
  const QString socketPath = QString::fromStdString((folder_ / socketName).string());
  QLocalServer::removeServer(socketPath);  // left by an instance that crashed; we hold the lock
  server_ = new QLocalServer(this);
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  server_->listen(socketPath);
  connect(server_, &QLocalServer::newConnection, this, [this, onPaths] {
    while (auto* socket = server_->nextPendingConnection()) {
      connect(socket, &QLocalSocket::readyRead, socket, [socket, onPaths] {
        if (!socket->canReadLine()) return;
        const auto document = QJsonDocument::fromJson(socket->readLine());
        socket->write("ok\n");
        socket->flush();
        socket->disconnectFromServer();
        QStringList paths;
        for (const auto& value : document.array()) paths << value.toString();
        onPaths(paths);
      });
      connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    }
  });
  return true;
}

std::string SingleInstance::handOverFailure() const {
  const auto lock = folder_ / "instance.lock";
  if (lock_ < 0) return "Quarnel can't start: its lock file " + lock.string() + " can't be opened.";
  const auto holder = LockHolder::of(lock);
  return "Quarnel can't start: " + (holder ? holder->description() : std::string("another process")) + " holds " +
         lock.string() + " but doesn't answer as a running Quarnel would; quit it and start Quarnel again.";
}

bool SingleInstance::handOver(const QStringList& paths) {
  const QString socketPath = QString::fromStdString((folder_ / socketName).string());
  // The first instance may still be starting: it holds the lock before it listens.
  for (int attempt = 0; attempt < 50; ++attempt) {
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (socket.waitForConnected(200)) {
      socket.write(QJsonDocument(QJsonArray::fromStringList(paths)).toJson(QJsonDocument::Compact) + "\n");
      socket.flush();
      return socket.waitForReadyRead(5000) && socket.readLine().trimmed() == "ok";
    }
    QThread::msleep(100);
  }
  return false;
}

}  // namespace quarnel
