// A slot of ours, connected directly to a signal of Qt's, runs on a thread
// that another library made, as GLib makes GStreamer's streaming thread of
// a camera ("v4l2src0:src") where Qt Multimedia gives out a frame: it
// appends the frame to a QByteArray of ours, which the main thread then
// copies through Qt. Both accesses are Qt's copies, and the thread's stack
// shows only the libraries' frames (the slot calls Qt directly), but the
// memory is ours and so is the race, whatever the thread is called, and
// whether the array had room for the frame or Qt made its block on that
// thread, inside its own code (no frame of ours shows in the making
// either). The control ("--handed-over", Finished) hands the bytes back
// through an atomic the sanitizer sees.
//
//   race_SlotOnALibrarysThread roomy|empty|small NAME|- [--handed-over]
//
// roomy: the array made on the main thread with room for the frame; empty:
// none made; small: made there with too little, so that the thread grows
// it. NAME is the thread's name, "-" none.
#include "Finished.hpp"
#include "GLibThreads.hpp"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdio>
#include <string_view>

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
  const std::string_view before = argc > 2 ? argv[1] : "", name = argc > 2 ? argv[2] : "";
  if (before != "roomy" && before != "empty" && before != "small") {
    std::fputs("usage: race_SlotOnALibrarysThread roomy|empty|small NAME|- [--handed-over]\n", stderr);
    return 2;
  }
  Stream stream(argc, argv);
  if (before == "roomy") stream.frames.reserve(8192);
  if (before == "small") stream.frames = QByteArray(16, 's');
  const QByteArray frame(4096, 'f');
  QObject::connect(
      &stream.sink, &QObject::objectNameChanged, &stream.sink,
      [&stream, &frame](const QString&) {
        // Bytes, never the frame itself: appending one array to an empty
        // one shares its block rather than making one.
        stream.frames.append(frame.constData(), frame.size());
        stream.finished.set();
      },
      Qt::DirectConnection);
  GThread* thread = g_thread_new(name == "-" ? nullptr : argv[2], giveOutAFrame, &stream);
  stream.finished.wait();
  const QByteArray copy(stream.frames.constData(), stream.frames.size());
  g_thread_join(thread);
  std::printf("copied %lld bytes\n", static_cast<long long>(copy.size()));
}
