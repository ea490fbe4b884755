// Our thread writes a global buffer and goes on to other work, long enough
// that ThreadSanitizer no longer holds the write's stack; Qt then copies
// the buffer on the main thread. The report has one access of Qt's and one
// "[failed to restore the stack]", and names our global as the location.
#include <QByteArray>

#include <atomic>
#include <cstdio>
#include <thread>

namespace {
char buffer[64];
std::atomic<bool> written = false;
std::atomic<bool> copied = false;
volatile long sink;

__attribute__((noinline)) void step(long i) { sink = sink + i; }

void writeThenWork() {
  for (char& byte : buffer) byte = 'w';
  // Enough calls and accesses to wrap the thread's history of events.
  for (long i = 0; i < 20'000'000; ++i) step(i);
  written.store(true, std::memory_order_relaxed);
  while (!copied.load(std::memory_order_relaxed)) std::this_thread::yield();
}
}  // namespace

int main() {
  std::thread writer(writeThenWork);
  while (!written.load(std::memory_order_relaxed)) std::this_thread::yield();
  const QByteArray copy(buffer, sizeof buffer);
  copied.store(true, std::memory_order_relaxed);
  writer.join();
  std::printf("copied %lld bytes\n", static_cast<long long>(copy.size()));
}
