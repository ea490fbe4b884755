// Fuzz target: any bytes read as a value-change dump are a waveform or a
// failure, never a crash or a hang, and reading them from a file in small
// chunks on one to four threads gives what reading them whole gives. The
// first byte picks the threads (its low two bits) and the chunk size (the
// rest); the dump is what follows it.

#include "simulation/VCDParser.hpp"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace quarnel;

namespace {

constexpr std::int64_t limit = std::int64_t(1) << 30;

// The dump as a file without touching the disk: a memory file, named
// through this process's descriptors.
class MemoryFile {
 public:
  explicit MemoryFile(std::string_view bytes) : descriptor_(memfd_create("vcd", 0)) {
    for (std::size_t written = 0; descriptor_ >= 0 && written < bytes.size();) {
      const auto n = write(descriptor_, bytes.data() + written, bytes.size() - written);
      if (n <= 0) std::abort();
      written += std::size_t(n);
    }
  }
  ~MemoryFile() {
    if (descriptor_ >= 0) close(descriptor_);
  }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;
  bool opened() const { return descriptor_ >= 0; }
  std::string path() const { return "/proc/self/fd/" + std::to_string(descriptor_); }

 private:
  int descriptor_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::size_t threads = 1 + (data[0] & 3);
  const std::size_t chunkBytes = 16 + std::size_t(data[0] >> 2) * 7;
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto whole = VCDParser::parse(text, limit);
  if (!whole) (void)whole.error().message();
  const MemoryFile file(text);
  if (!file.opened()) return 0;
  const auto chunked = VCDParser::load(file.path(), limit, chunkBytes, threads);
  if (whole.has_value() != chunked.has_value()) std::abort();
  if (whole ? !(*whole == *chunked) || whole->skippedLines != chunked->skippedLines : !(whole.error() == chunked.error()))
    std::abort();
  return 0;
}
