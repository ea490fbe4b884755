#include "answers/FlashDataAnswer.hpp"

#include "programming/FlashData.hpp"
#include "support/FileContainment.hpp"
#include "support/Files.hpp"
#include "support/TextCompare.hpp"

namespace quarnel::AgentSummary {

namespace fs = std::filesystem;

namespace {

// Far beyond any bitstream text; guards the read against a hostile file.
constexpr std::int64_t bitstreamReadLimit = std::int64_t{512} << 20;

std::optional<fs::path> projectFile(const fs::path& projectRoot, std::string_view path) {
  auto joined = safeJoin(projectRoot, path);
  if (!joined || !isInsideOnDisk(joined->parent_path(), projectRoot)) return std::nullopt;
  return *joined;
}

std::string imageName(const FlashDataImage& image) {
  if (image.label) return *image.label;
  const auto slash = image.file.rfind('/');
  return slash == std::string::npos ? image.file : image.file.substr(slash + 1);
}

std::vector<FlashData::Issue> problems(const ProgrammerSettings& settings, const std::optional<std::string>& family,
                                       const std::vector<FlashDataEntry>& entries,
                                       std::optional<std::int64_t> bitstreamLength) {
  using Issue = FlashData::Issue;
  if (settings.flashUnavailable) return {{Issue::FlashUnavailable{*settings.flashUnavailable}}};
  if (!family || !FlashData::supportsFamily(*family)) return {{Issue::UnsupportedFamily{family}}};
  if (settings.tool != "openFPGALoader") return {{Issue::UnsupportedTool{settings.tool}}};
  std::vector<Issue> issues;
  std::vector<FlashData::Region> regions;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& image = settings.flashData[i];
    if (!entries[i].bytes) issues.push_back({Issue::MissingFile{image.file}});
    else if (*entries[i].bytes == 0) issues.push_back({Issue::EmptyFile{image.file}});
    else regions.push_back({entries[i].name, image.offset, *entries[i].bytes});
  }
  for (auto& issue : FlashData::placementIssues(regions, bitstreamLength, std::nullopt)) issues.push_back(std::move(issue));
  return issues;
}

}  // namespace

std::optional<std::int64_t> regularFileSize(const fs::path& projectRoot, std::string_view path) {
  const auto file = projectFile(projectRoot, path);
  std::error_code error;
  if (!file || !fs::is_regular_file(fs::symlink_status(*file, error))) return std::nullopt;
  const auto size = fs::file_size(*file, error);
  if (error) return std::nullopt;
  return static_cast<std::int64_t>(size);
}

std::optional<std::int64_t> bitstreamByteCount(std::string_view path, const fs::path& projectRoot) {
  const auto size = regularFileSize(projectRoot, path);
  if (!size || !asciiLower(path).ends_with(".fs")) return size;
  const auto text = readFileLimited(*projectFile(projectRoot, path), bitstreamReadLimit);
  if (!text) return std::nullopt;
  return FlashData::fsByteCount(*text);
}

std::optional<FlashDataInfo> flashDataInfo(const ProgrammerSettings* settings, const std::optional<std::string>& family,
                                           const fs::path& projectRoot,
                                           const std::optional<std::string>& bitstreamPath) {
  if (!settings || settings->flashData.empty()) return std::nullopt;
  const auto bitstreamLength = bitstreamPath ? bitstreamByteCount(*bitstreamPath, projectRoot) : std::nullopt;
  FlashDataInfo info{{}, settings->writesFlashData, std::nullopt, std::nullopt};
  for (const auto& image : settings->flashData) {
    FlashDataEntry entry{imageName(image), image.file, FlashData::address(image.offset), std::nullopt, std::nullopt};
    if (const auto size = regularFileSize(projectRoot, image.file)) {
      entry.bytes = *size;
      const auto first = image.offset / FlashData::blockSize * FlashData::blockSize;
      entry.blocks = FlashData::address(first) + "\u2013" + FlashData::address(FlashData::blockEnd(image.offset, *size) - 1);
    }
    info.images.push_back(std::move(entry));
  }
  if (bitstreamLength) info.bitstreamEnd = FlashData::address(FlashData::blockEnd(0, *bitstreamLength));
  std::vector<std::string> sentences;
  for (const auto& issue : problems(*settings, family, info.images, bitstreamLength)) sentences.push_back(issue.message());
  if (!sentences.empty()) info.problems = std::move(sentences);
  return info;
}

void readJson(JsonIn& in, FlashDataEntry& value) {
  in.required("name", value.name);
  in.required("file", value.file);
  in.required("offset", value.offset);
  in.optional("bytes", value.bytes);
  in.optional("blocks", value.blocks);
}

void writeJson(JsonOut& out, const FlashDataEntry& value) {
  out.put("name", value.name);
  out.put("file", value.file);
  out.put("offset", value.offset);
  out.put("bytes", value.bytes);
  out.put("blocks", value.blocks);
}

void readJson(JsonIn& in, FlashDataInfo& value) {
  in.required("images", value.images);
  in.required("withProgramFlash", value.withProgramFlash);
  in.optional("bitstreamEnd", value.bitstreamEnd);
  in.optional("problems", value.problems);
}

void writeJson(JsonOut& out, const FlashDataInfo& value) {
  out.put("images", value.images);
  out.put("withProgramFlash", value.withProgramFlash);
  out.put("bitstreamEnd", value.bitstreamEnd);
  out.put("problems", value.problems);
}

}  // namespace quarnel::AgentSummary
