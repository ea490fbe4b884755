// A QByteArray of ours changed on two threads, each only through Qt's
// out-of-line calls: one thread inserts into it (Qt allocates the larger
// block and copies), then the main thread appends to it (Qt copies the
// bytes). Both accesses are in Qt's code, as in Qt's own hand-over of
// posted events, but the race is ours.
#include <QByteArray>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {
QByteArray bytes(4000, 'a');
const QByteArray more(4096, 'b');

void insertFromThread() { bytes.insert(0, "inserted", 8); }
}  // namespace

int main() {
  std::thread inserter(insertFromThread);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  bytes.append(more);
  inserter.join();
  std::printf("%lld bytes\n", static_cast<long long>(bytes.size()));
}
