// GLib's threads, as its header declares them, for the race programs that
// run work on a thread another library made (Qt Core links the library;
// its headers aren't needed).
#pragma once

extern "C" {
struct GThread;
GThread* g_thread_new(const char* name, void* (*run)(void*), void* data);
void* g_thread_join(GThread* thread);
}
