// A thread that another library made (GLib's, named as GStreamer's
// streaming thread of a camera) writes, through Qt, a buffer on the main
// thread's stack, which the main thread then reads through Qt. Both
// accesses are Qt's and the thread's stack shows only the libraries'
// frames (the function of ours that it runs calls Qt directly), but the
// stack is the main thread's, ours, and so is the race. The control
// ("--handed-over", Finished) hands the buffer back through an atomic the
// sanitizer sees.
#include "Finished.hpp"
#include "GLibThreads.hpp"

#include <QByteArray>

#include <cstdio>

namespace {
struct Buffer {
  char* bytes;
  std::size_t size;
  Finished& written;
};

void* writeBuffer(void* data) {
  auto* buffer = static_cast<Buffer*>(data);
  qstrncpy(buffer->bytes, "written on the library's thread", buffer->size);
  buffer->written.set();
  return nullptr;
}
}  // namespace

int main(int argc, char** argv) {
  Finished written(argc, argv);
  char bytes[64] = {};
  Buffer buffer{bytes, sizeof bytes, written};
  GThread* thread = g_thread_new("v4l2src0:src", writeBuffer, &buffer);
  written.wait();
  const QByteArray copy(bytes, qsizetype(sizeof bytes));
  g_thread_join(thread);
  std::printf("copied %lld bytes\n", static_cast<long long>(copy.size()));
}
