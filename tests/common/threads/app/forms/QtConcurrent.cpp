// QtConcurrent runs on Qt's pool, and its QFuture comes from there.
#include <QtConcurrent>

int qtConcurrent() {
  QFuture<int> future = QtConcurrent::run([] { return 1; });  // flagged: QtConcurrent runs our code
  QFutureWatcher<int> watcher;  // flagged: QFutureWatcher runs our code
  QPromise<int> promise;  // flagged: QPromise runs our code
  return future.result();
}
