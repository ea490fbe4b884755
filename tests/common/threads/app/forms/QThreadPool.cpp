// Qt's pool of threads runs what it is given on a thread of its own.
#include <QThreadPool>
#include <thread>

void qthreadPool() {
  QThreadPool::globalInstance()->start([] {});  // flagged: QThreadPool runs our code
  // A comment that names QThreadPool and a text that does are no use of it.
  const char* named = "QThreadPool";
  std::jthread ours([] {});
  (void)named;
}
