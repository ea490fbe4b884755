// A worker posts through our executor and goes on to other work, long
// enough that ThreadSanitizer no longer holds the post's stack; the main
// thread then posts an event of its own ahead of the worker's queued call,
// which moves the worker's entry in Qt's list of posted events. That is
// Qt's hand-over, under a lock of Qt's that the sanitizer doesn't see, and
// no report may come of it.
#include "support/QtMainExecutor.hpp"

#include <QCoreApplication>
#include <QEvent>

#include <atomic>
#include <cstdio>
#include <thread>

namespace {
std::atomic<bool> posted = false;
volatile long sink;

__attribute__((noinline)) void step(long i) { sink = sink + i; }
}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  auto& executor = quarnel::QtMainExecutor::shared();
  bool ran = false;
  std::thread worker([&] {
    executor.post([&] { ran = true; });
    // Enough calls and accesses to wrap the thread's history of events.
    for (long i = 0; i < 20'000'000; ++i) step(i);
    posted.store(true, std::memory_order_relaxed);
  });
  while (!posted.load(std::memory_order_relaxed)) std::this_thread::yield();
  // Of a higher priority than the queued call: Qt puts it in front.
  QCoreApplication::postEvent(&application, new QEvent(QEvent::User), Qt::HighEventPriority);
  worker.join();
  QCoreApplication::processEvents();
  std::printf("the worker's call %s\n", ran ? "ran" : "never ran");
  return ran ? 0 : 1;
}
