// Fuzz target: any text of a project file decodes as a project or a
// failure, and a project that decodes is written and decoded again as the
// same project.

#include "project/ProjectFile.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace quarnel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto project = ProjectFile::decode(std::string_view(reinterpret_cast<const char*>(data), size));
  if (!project) return (void)project.error().message(), 0;
  const auto text = ProjectFile::encode(*project);
  if (!text) return (void)text.error().message(), 0;
  if (const auto again = ProjectFile::decode(*text); !again || *again != *project) std::abort();
  return 0;
}
