// A program of the address build that a test starts as its child, with one
// fault for a sanitizer to report: "overflow" writes past a heap block,
// "undefined" overflows a signed integer, "leak" loses a block.
#include <climits>
#include <cstdio>
#include <cstring>

namespace {
volatile int offset = 4;
char* volatile lost;

// Out of line, so that it is AddressSanitizer that sees the write, not the
// undefined behaviour checks of an object whose size the caller knows.
[[gnu::noinline]] void write(char* at) { *at = 'x'; }
}  // namespace

int main(int argc, char** argv) {
  const char* fault = argc > 1 ? argv[1] : "";
  if (std::strcmp(fault, "overflow") == 0) {
    char* block = new char[4];
    write(block + offset);
    delete[] block;
  } else if (std::strcmp(fault, "undefined") == 0) {
    int sum = INT_MAX;
    sum += offset;
    std::printf("%d\n", sum);
  } else if (std::strcmp(fault, "leak") == 0) {
    lost = new char[64];
    lost = nullptr;
  } else {
    return 2;
  }
  return 0;
}
