// A lambda of ours queued to the main thread starts a task on Qt's thread
// pool, which writes a block that we allocated and goes on to other work,
// long enough that ThreadSanitizer no longer holds the write's stack; Qt
// then copies the block on the main thread. The lost stack is on a thread
// that Qt made, but the memory is ours.
#include "Finished.hpp"

#include <QByteArray>
#include <QCoreApplication>
#include <QThreadPool>

#include <cstdio>

namespace {
volatile long sink;

__attribute__((noinline)) void step(long i) { sink = sink + i; }
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  Finished written(argc, argv);
  std::atomic<bool> copied = false;
  char* block = new char[64]();
  QMetaObject::invokeMethod(&application, [&] {
    QThreadPool::globalInstance()->start([&] {
      for (int i = 0; i < 64; ++i) block[i] = 'w';
      // Enough calls and accesses to wrap the thread's history of events.
      for (long i = 0; i < 20'000'000; ++i) step(i);
      written.set();
      while (!copied.load(std::memory_order_relaxed)) std::this_thread::yield();
    });
  }, Qt::QueuedConnection);
  while (!written.isSet()) QCoreApplication::processEvents();
  const QByteArray copy(block, 64);
  copied.store(true, std::memory_order_relaxed);
  QThreadPool::globalInstance()->waitForDone();
  delete[] block;
  std::printf("copied %lld bytes\n", static_cast<long long>(copy.size()));
}
