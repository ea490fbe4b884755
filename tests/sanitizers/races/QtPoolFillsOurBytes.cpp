// A lambda of ours that Qt's thread pool runs fills a QByteArray of ours
// while the main thread copies it. Both accesses are Qt's calls, and the
// pool's stack shows no frame of ours (the lambda calls Qt directly, and
// Qt made the thread), but the memory is ours.
#include "Finished.hpp"

#include <QByteArray>
#include <QThreadPool>

#include <cstdio>

int main(int argc, char** argv) {
  Finished filled(argc, argv);
  QByteArray bytes(64, 'a');
  QThreadPool::globalInstance()->start([&] {
    bytes.fill('w');
    filled.set();
  });
  filled.wait();
  const QByteArray copy(bytes.constData(), bytes.size());
  QThreadPool::globalInstance()->waitForDone();
  std::printf("copied %lld bytes\n", static_cast<long long>(copy.size()));
}
