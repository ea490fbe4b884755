// A lambda of ours connected to QThread::started fills a QByteArray of
// ours on the new thread while the main thread copies it: as in Qt's pool,
// the thread's stack shows only Qt's frames, but the memory is ours.
#include "Finished.hpp"

#include <QByteArray>
#include <QThread>

#include <cstdio>

int main(int argc, char** argv) {
  Finished filled(argc, argv);
  QByteArray bytes(64, 'a');
  QThread thread;
  QObject::connect(&thread, &QThread::started, [&] {
    bytes.fill('w');
    filled.set();
  });
  thread.start();
  filled.wait();
  const QByteArray copy(bytes.constData(), bytes.size());
  thread.quit();
  thread.wait();
  std::printf("copied %lld bytes\n", static_cast<long long>(copy.size()));
}
