// An object of ours held only by a block that a lsan.supp entry names (a
// stand-in for libdbus's connection, under the entry's name): with the
// suppressions LeakSanitizer reports neither, and `held` finds ours.
#include <cstdio>
#include <cstdlib>
#include <cstring>

struct Ours {
  int value[8];
};

// noipa: the compiler must not see that the block is never read again.
extern "C" __attribute__((noipa)) void** dbus_bus_get_private(int) {
  return static_cast<void**>(std::malloc(4 * sizeof(void*)));
}

__attribute__((noipa)) void keepOursInTheLibrarysBlock() {
  void** volatile block = dbus_bus_get_private(0);
  block[0] = new Ours{};
  block = nullptr;
}

// Leaves no copy of the pointers on the stack.
__attribute__((noipa)) void overwriteTheStack() {
  volatile char junk[8192];
  std::memset(const_cast<char*>(junk), 0, sizeof junk);
}

int main() {
  keepOursInTheLibrarysBlock();
  overwriteTheStack();
  std::puts("kept");
}
