#include "support/QtMainExecutor.hpp"

#include <QCoreApplication>
#include <QTimer>

namespace quarnel {

QtMainExecutor& QtMainExecutor::shared() {
  static QtMainExecutor* executor = [] {
    auto* made = new QtMainExecutor;
    made->moveToThread(QCoreApplication::instance()->thread());
    return made;
  }();
  return *executor;
}

#if defined(__SANITIZE_THREAD__)
extern "C" void __tsan_ignore_thread_begin();
extern "C" void __tsan_ignore_thread_end();
#endif

namespace {
// Out of line, so that where ThreadSanitizer reports Qt's handing of the
// call to the GUI thread (Qt's own functions mostly have no names in
// Debian's build) the frame beneath Qt's is this executor's post: the
// filter of reports tells Qt's hand-over from a race of ours by it.
//
// Under ThreadSanitizer Qt's accesses here are not recorded at all: they
// are only Qt's (the call goes by name and carries nothing of ours), and
// a thread that posts and then works on (the runner's reader feeding a
// run's lines) loses the stack of its post from the sanitizer's history,
// while the GUI thread's own post (a widget's update) meets its entry in
// Qt's list of posted events: a race against a lost stack, which counts
// as ours. The locks and the wake-up that order the hand-over stay seen.
[[gnu::noinline]] void queueRunNext(QObject* executor) {
#if defined(__SANITIZE_THREAD__)
  __tsan_ignore_thread_begin();
#endif
  QMetaObject::invokeMethod(executor, "runNext", Qt::QueuedConnection);
#if defined(__SANITIZE_THREAD__)
  __tsan_ignore_thread_end();
#endif
}
}  // namespace

void QtMainExecutor::post(Work work) {
  // The work waits in a queue of ours, under a lock that ThreadSanitizer
  // sees: Qt's own lock over its posted events is a futex it doesn't, so a
  // result handed over by a worker would read as a race with its reader.
  // The queued call, safe from any thread and one per item to keep the
  // posting order, goes by name, so that the event Qt makes of it carries
  // nothing of the worker's that our code reads.
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
  }
  queueRunNext(this);
}

void QtMainExecutor::runNext() {
  Work work;
  {
    std::lock_guard lock(mutex_);
    if (queue_.empty()) return;
    work = std::move(queue_.front());
    queue_.pop_front();
  }
  work();
}

void QtMainExecutor::postAfter(std::chrono::milliseconds delay, Work work) {
  // The timer must start on the GUI thread: a worker has no event loop.
  post([this, delay, work = std::move(work)]() mutable { QTimer::singleShot(delay, this, std::move(work)); });
}

}  // namespace quarnel
