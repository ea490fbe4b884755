// An object moved to a thread Qt made, beside one moved to the thread an
// object of ours lives on (the GUI thread), as QtMainExecutor and a
// document made on a worker of ours are.
#include <QCoreApplication>
#include <QObject>
#include <QThread>

void moveObjects(QObject* worker, QThread* elsewhere, QObject* view, QObject* made) {
  worker->moveToThread(elsewhere);  // flagged: moveToThread() to a thread other than
  made->moveToThread(QCoreApplication::instance()->thread());
  QThread* gui = view->thread();
  made->moveToThread(gui);
  made->moveToThread(view->thread());
}
