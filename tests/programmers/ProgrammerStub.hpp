#pragma once
// Shell scripts standing in for a programmer with a board attached: they
// print what the hardware would make the tool print.

#include "common/TestSupport.hpp"

#include <filesystem>
#include <string>
#include <string_view>

namespace quarnel::test {

inline std::filesystem::path writeStub(const TempFolder& folder, std::string_view name, std::string_view body) {
  const auto path = folder.write(std::string("bin/") + std::string(name), "#!/bin/sh\n" + std::string(body) + "\n");
  std::filesystem::permissions(path, std::filesystem::perms::owner_all, std::filesystem::perm_options::add);
  return path;
}

}  // namespace quarnel::test
