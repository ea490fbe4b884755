// A timer's call given a context that lives on another thread, beside one
// that lives on the GUI thread.
#include <QObject>
#include <QThread>
#include <QTimer>

void singleShotToAWorker(QObject* worker, QThread* elsewhere, QObject* widget) {
  worker->moveToThread(elsewhere);  // flagged: moveToThread()
  QTimer::singleShot(0, worker, [] {});  // flagged: singleShot() to an object that lives on another thread
  QTimer::singleShot(0, widget, [] {});
  QTimer::singleShot(10, [] {});
}
