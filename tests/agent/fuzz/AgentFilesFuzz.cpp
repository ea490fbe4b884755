// Fuzz target: what `claude auth status` and the sign-in run print, and a
// checkpoint manifest that came with a cloned project, read as values or
// nothing, never a crash; a manifest that reads names only paths inside the
// project and objects by their digest. The first byte picks which.

#include "agent/CheckpointStore.hpp"
#include "agent/ClaudeAuthStatus.hpp"
#include "common/FuzzInput.hpp"
#include "support/Sha256.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace quarnel;

namespace {

void authStatus(std::string_view bytes) {
  for (const int exitStatus : {0, 1, 2}) (void)ClaudeAuthStatus::parse(bytes, exitStatus);
}

void signInLines(std::string_view bytes) {
  for (std::size_t start = 0; start <= bytes.size();) {
    const auto end = std::min(bytes.find('\n', start), bytes.size());
    (void)ClaudeAuthStatus::parseLoginLine(bytes.substr(start, end - start));
    start = end + 1;
  }
}

void checkpoint(std::string_view bytes) {
  const auto manifest = CheckpointStore::readManifest(bytes, 1);
  if (!manifest) return (void)manifest.error().message();
  for (const auto& [path, entry] : manifest->files)
    if (!CheckpointStore::isSafeRelativePath(path) || !Sha256::isDigestText(entry.sha256)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::dispatch(data, size, std::array<fuzz::Parser, 3>{authStatus, signInLines, checkpoint});
}
