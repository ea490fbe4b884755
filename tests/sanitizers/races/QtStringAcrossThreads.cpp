// A QString appended on one thread while another reads it: the append
// moves the text to a larger block and frees the one being read.
#include <QString>

#include <chrono>
#include <cstdio>
#include <thread>

namespace {
QString text(1000, QChar('a'));

int readText() {
  int sum = 0;
  const QChar* characters = text.constData();
  for (int i = 0; i < 1000; ++i) sum += characters[i].unicode();
  return sum;
}
}  // namespace

int main() {
  int sum = 0;
  std::thread reader([&sum] { sum = readText(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  for (int i = 0; i < 64; ++i) text.append(QString(1000, QChar('b')));
  reader.join();
  std::printf("read %d, length %lld\n", sum, static_cast<long long>(text.size()));
}
