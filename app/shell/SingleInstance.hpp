#pragma once
// One running Quarnel per user: the first instance holds an flock on a
// lock file in a 0700 runtime folder and listens on a Unix socket beside
// it; a later launch hands its paths to it over the socket, as one line of
// JSON answered by "ok", and exits. The line waits in the socket until the
// first's thread is free to take it, so a busy first still opens it.

#include "support/FolderDescriptor.hpp"

#include <QObject>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

class QSocketNotifier;

namespace quarnel {

class SingleInstance final : public QObject {
  Q_OBJECT
 public:
  /// The runtime folder: $XDG_RUNTIME_DIR/quarnel when that is the user's
  /// own, else /tmp/quarnel-<uid>; made 0700 and refused when another user
  /// owns it or others may enter it.
  static std::optional<std::filesystem::path> runtimeFolder();

  explicit SingleInstance(std::filesystem::path folder);
  ~SingleInstance() override;

  /// True when this process is the first: it then listens and calls
  /// `onPaths` with every later launch's paths. False when another instance
  /// runs; then `handOver` sends it the paths.
  bool becomePrimary(std::function<void(const QStringList& paths)> onPaths);
  enum class HandOver {
    taken,    ///< the running instance answered that it opened them
    waiting,  ///< it listens but is busy: it opens them when it is free
    refused,  ///< nothing that answers as a Quarnel would holds the lock
  };
  /// Sends the paths to the running instance and says what became of them.
  /// `onBusy` is called, once, as soon as the instance's silence says it is
  /// busy; the wait for its answer goes on after that.
  HandOver handOver(const QStringList& paths, const std::function<void()>& onBusy = {});
  /// What a launch whose paths wait for a busy instance tells the user.
  static std::string waitingSentence(const QStringList& paths);
  /// Why this launch can neither run nor hand over, naming the lock file
  /// and the process that holds it: one sentence for the user.
  std::string handOverFailure() const;

 private:
  /// Takes the launches waiting on the socket.
  void acceptLaunches();
  /// Waits on `socket` for the running instance's "ok" by HandOverWait's rule.
  static HandOver awaitAnswer(int socket, const std::function<void()>& onBusy);
  /// Reads what a launch sends on `connection` as it arrives.
  void readLaunch(Descriptor connection);

  std::filesystem::path folder_;
  int lock_ = -1;
  Descriptor server_;
  QSocketNotifier* serverNotifier_ = nullptr;
  std::function<void(const QStringList& paths)> onPaths_;
};

}  // namespace quarnel
