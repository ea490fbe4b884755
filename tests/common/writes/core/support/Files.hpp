// The tree's own path writers, as core/support/Files.hpp declares them.
#pragma once
#include <expected>
#include <filesystem>
#include <string_view>

namespace quarnel {
std::expected<void, int> writeFileAtomically(const std::filesystem::path& path, std::string_view bytes);
std::expected<void, int> moveWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to);
}  // namespace quarnel
