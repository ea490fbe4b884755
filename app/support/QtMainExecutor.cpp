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

void QtMainExecutor::post(Work work) {
  // A queued call to an object of the GUI thread is safe from any thread
  // and keeps the posting order.
  QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

void QtMainExecutor::postAfter(std::chrono::milliseconds delay, Work work) {
  // The timer must start on the GUI thread: a worker has no event loop.
  post([this, delay, work = std::move(work)]() mutable { QTimer::singleShot(delay, this, std::move(work)); });
}

}  // namespace quarnel
