// Queued calls into another thread through Qt: to an object moved away,
// from a worker of ours, and blocking; beside a queued call that stays on
// the GUI thread and a worker that posts to the executor.
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <stop_token>
#include <thread>

#include "support/QtMainExecutor.hpp"

void queuedCallAcrossThreads(QObject* worker, QThread* elsewhere, QObject* widget) {
  worker->moveToThread(elsewhere);  // flagged: moveToThread()
  QMetaObject::invokeMethod(worker, [] {});  // flagged: invokeMethod() to an object that lives on another thread
  QObject::connect(worker, &QObject::objectNameChanged, widget, [] {},  // flagged: connect()
                   Qt::QueuedConnection);
  QObject::connect(widget, &QObject::destroyed, widget, [] {}, Qt::BlockingQueuedConnection);  // flagged: Blocking
  QMetaObject::invokeMethod(widget, [] {}, Qt::QueuedConnection);
}

void fromAWorker(QObject* widget) {
  std::jthread reader([widget] {
    QMetaObject::invokeMethod(widget, [] {});  // flagged: a queued call from a worker
  });
  std::jthread poster([widget](std::stop_token stop) {
    quarnel::QtMainExecutor::shared().post([] {});
  });
}

void longWork(std::stop_token stop, QObject* widget) {
  QMetaObject::invokeMethod(widget, [] {}, Qt::QueuedConnection);  // flagged: a queued call from a worker
}
