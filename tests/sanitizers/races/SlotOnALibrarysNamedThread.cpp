// A slot of ours, connected directly to a signal of Qt's, runs on a thread
// that another library made and named after its work, as GLib makes
// GStreamer's streaming thread of a camera ("v4l2src0:src") where Qt
// Multimedia gives out a frame: it appends to a QByteArray of ours that
// the main thread made and then copies through Qt. Both accesses are Qt's
// copies, and the thread's stack shows only the libraries' frames (the
// slot calls Qt directly), but the memory is ours and so is the race,
// whatever the thread is called. The control ("--handed-over", Finished)
// hands the bytes back through an atomic the sanitizer sees.
#include "Finished.hpp"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdio>

// GLib's threads, as its header declares them (Qt Core links the library;
// its headers aren't needed).
extern "C" {
struct GThread;
GThread* g_thread_new(const char* name, void* (*run)(void*), void* data);
void* g_thread_join(GThread* thread);
}

namespace {
struct Stream {
  Stream(int argc, char** argv) : finished(argc, argv) {}
  QObject sink;
  QByteArray frames;
  Finished finished;
};

// The library's streaming thread giving out a frame.
void* giveOutAFrame(void* data) {
  static_cast<Stream*>(data)->sink.setObjectName(QStringLiteral("frame"));
  return nullptr;
}
}  // namespace

int main(int argc, char** argv) {
  Stream stream(argc, argv);
  stream.frames.reserve(8192);
  const QByteArray frame(4096, 'f');
  QObject::connect(
      &stream.sink, &QObject::objectNameChanged, &stream.sink,
      [&stream, &frame](const QString&) {
        stream.frames.append(frame);
        stream.finished.set();
      },
      Qt::DirectConnection);
  GThread* thread = g_thread_new("v4l2src0:src", giveOutAFrame, &stream);
  stream.finished.wait();
  const QByteArray copy(stream.frames.constData(), stream.frames.size());
  g_thread_join(thread);
  std::printf("copied %lld bytes\n", static_cast<long long>(copy.size()));
}
