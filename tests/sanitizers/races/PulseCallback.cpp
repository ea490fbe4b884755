// A callback of ours that PulseAudio's threaded main loop runs on its own
// thread has libpulse format text into a buffer that the main thread reads:
// the race is ours, though the write is the library's. Needs no sound
// server: the loop runs without a context.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <thread>

// libpulse's threaded main loop and sample formats, as its headers declare
// them (the program links the library the window already links; its
// headers aren't needed).
extern "C" {
struct pa_threaded_mainloop;
struct pa_sample_spec {
  int format;
  std::uint32_t rate;
  std::uint8_t channels;
};
pa_threaded_mainloop* pa_threaded_mainloop_new();
int pa_threaded_mainloop_start(pa_threaded_mainloop* loop);
void pa_threaded_mainloop_once_unlocked(pa_threaded_mainloop* loop, void (*callback)(pa_threaded_mainloop*, void*),
                                        void* data);
void pa_threaded_mainloop_stop(pa_threaded_mainloop* loop);
void pa_threaded_mainloop_free(pa_threaded_mainloop* loop);
char* pa_sample_spec_snprint(char* text, std::size_t size, const pa_sample_spec* spec);
}

namespace {
char text[64];
// Relaxed, so that the main thread's wait makes no order ThreadSanitizer
// would see between the write and the read.
std::atomic<bool> called = false;

void formatFromCallback(pa_threaded_mainloop*, void*) {
  const pa_sample_spec spec{3, 48000, 2};  // 16-bit little-endian stereo
  pa_sample_spec_snprint(text, sizeof text, &spec);
  called.store(true, std::memory_order_relaxed);
}
}  // namespace

int main() {
  auto* loop = pa_threaded_mainloop_new();
  if (!loop) return 2;
  // Asked before the loop starts, so that its first pass runs it: one
  // asked later waits for the loop to wake.
  pa_threaded_mainloop_once_unlocked(loop, formatFromCallback, nullptr);
  if (pa_threaded_mainloop_start(loop) < 0) {
    std::fputs("PulseAudio's threaded main loop didn't start\n", stderr);
    return 2;
  }
  for (int i = 0; i < 500 && !called.load(std::memory_order_relaxed); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  int length = 0;
  while (length < int(sizeof text) && text[length]) ++length;
  pa_threaded_mainloop_stop(loop);
  pa_threaded_mainloop_free(loop);
  std::printf("formatted %d characters\n", length);
}
