// A QThread made, derived from or started by us, beside QThread's helpers
// about the calling thread and a pointer to an object's own thread.
#include <QThread>

class Poller : public QThread {  // flagged: a QThread of ours
  void run() override {}
};

void qthreadOfOurs(QObject* object) {
  QThread thread;  // flagged: a QThread of ours
  auto* started = new QThread;  // flagged: a QThread of ours
  auto* made = QThread::create([] {});  // flagged: a QThread of ours
  QThread::msleep(10);
  QThread* gui = object->thread();
  const bool here = QThread::currentThread() == gui;
  (void)here;
}
