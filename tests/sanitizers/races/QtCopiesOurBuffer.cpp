// Our thread writes a buffer while another copies it into a QByteArray:
// Qt's copy is the race's second access, and the race is ours.
#include <QByteArray>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {
char buffer[64];

void writeBuffer() {
  for (char& byte : buffer) byte = 'w';
}
}  // namespace

int main() {
  std::thread writer(writeBuffer);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const QByteArray copy(buffer, sizeof buffer);
  writer.join();
  std::printf("copied %lld bytes\n", static_cast<long long>(copy.size()));
}
