// Linked into a copy of the bridge: a block lost before its main, which
// LeakSanitizer must report however the bridge ends, its relay's
// std::_Exit among the ways.
#include <cstring>

namespace {

char* volatile lost;

__attribute__((noipa)) void loseABlockOnPurpose() {
  lost = new char[48];
  std::memset(lost, 'x', 48);
  lost = nullptr;
}

// Leaves no copy of the pointer on the stack.
__attribute__((noipa)) void overwriteTheStack() {
  volatile char junk[8192];
  std::memset(const_cast<char*>(junk), 0, sizeof junk);
}

[[maybe_unused]] const bool losing = (loseABlockOnPurpose(), overwriteTheStack(), true);

}  // namespace
