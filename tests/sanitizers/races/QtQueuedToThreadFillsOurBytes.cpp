// A lambda of ours queued with QMetaObject::invokeMethod to an object that
// lives in a QThread fills a QByteArray of ours there while the main thread
// copies it. The functor that carries the lambda is Qt's hand-over (made
// here, read and deleted by the thread under Qt's lock): no report of it
// may stay, in the control too.
#include "Finished.hpp"

#include <QByteArray>
#include <QCoreApplication>
#include <QThread>

#include <cstdio>

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  Finished filled(argc, argv);
  QByteArray bytes(64, 'a');
  QThread thread;
  QObject worker;
  worker.moveToThread(&thread);
  thread.start();
  QMetaObject::invokeMethod(&worker, [&] {
    bytes.fill('w');
    filled.set();
  }, Qt::QueuedConnection);
  filled.wait();
  const QByteArray copy(bytes.constData(), bytes.size());
  thread.quit();
  thread.wait();
  std::printf("copied %lld bytes\n", static_cast<long long>(copy.size()));
}
