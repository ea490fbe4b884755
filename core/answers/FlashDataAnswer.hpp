#pragma once
// The flash data images a project writes beside its bitstream, as the
// project information answer shows them.

#include "devices/ProgrammerSettings.hpp"
#include "support/Json.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quarnel::AgentSummary {

struct FlashDataEntry {
  std::string name;
  std::string file;
  std::string offset;                 ///< "0x100000"
  std::optional<std::int64_t> bytes;
  std::optional<std::string> blocks;  ///< "0x100000–0x10FFFF"; present exactly with bytes
  friend bool operator==(const FlashDataEntry&, const FlashDataEntry&) = default;
};

struct FlashDataInfo {
  std::vector<FlashDataEntry> images;
  bool withProgramFlash = false;
  std::optional<std::string> bitstreamEnd;
  std::optional<std::vector<std::string>> problems;
  friend bool operator==(const FlashDataInfo&, const FlashDataInfo&) = default;
};

/// The size of a regular file of the project named by a project-relative
/// path; nothing for a link, a folder, a path leaving the project or a
/// file that can't be examined. Links are never followed: the answer
/// describes what programming would read from the project itself.
std::optional<std::int64_t> regularFileSize(const std::filesystem::path& projectRoot, std::string_view path);
/// The bytes a bitstream file holds (a Gowin ".fs" text counted by its
/// bits); nothing when it can't be read as above.
std::optional<std::int64_t> bitstreamByteCount(std::string_view path, const std::filesystem::path& projectRoot);

/// Nothing without programmer settings or without flash data images.
std::optional<FlashDataInfo> flashDataInfo(const ProgrammerSettings* settings, const std::optional<std::string>& family,
                                           const std::filesystem::path& projectRoot,
                                           const std::optional<std::string>& bitstreamPath);

void readJson(JsonIn& in, FlashDataEntry& value);
void writeJson(JsonOut& out, const FlashDataEntry& value);
void readJson(JsonIn& in, FlashDataInfo& value);
void writeJson(JsonOut& out, const FlashDataInfo& value);

}  // namespace quarnel::AgentSummary
