/*
 * Reports the flash data images of a project: where each lies, how large its file is, where the
 * bitstream ends and what is wrong with the arrangement. Sizes come from the disk through
 * regularFileSize, which accepts only regular files inside the project. flashDataInfo lists the
 * images first, then hands their sizes, in the same order, to FlashData::imageIssues together with
 * the bitstream length. A size that can't be found stays empty and doesn't stop the answer.
 */
#include "answers/FlashDataAnswer.hpp"

#include "project/FlashData.hpp"
#include "support/FileContainment.hpp"
#include "support/Files.hpp"
#include "support/TextCompare.hpp"

namespace quarnel::AgentSummary {

namespace fs = std::filesystem;

namespace {

// Far beyond any bitstream text; guards the read against a hostile file.
constexpr std::int64_t bitstreamReadLimit = std::int64_t{512} << 20;

// The folder is checked on disk, not the file itself, so a link in the last place still gets
// through here; regularFileSize turns it away.
std::optional<fs::path> projectFile(const fs::path& projectRoot, std::string_view path) {
  auto joined = safeJoin(projectRoot, path);
  if (!joined || !isInsideOnDisk(joined->parent_path(), projectRoot)) return std::nullopt;
  return *joined;
}

}  // namespace

std::optional<std::int64_t> regularFileSize(const fs::path& projectRoot, std::string_view path) {
  const auto file = projectFile(projectRoot, path);
  std::error_code error;
  // symlink_status reports on the link and not its target, so a link isn't a regular file here.
  // With the error code argument a missing file gives nothing instead of throwing.
  if (!file || !fs::is_regular_file(fs::symlink_status(*file, error))) return std::nullopt;
  const auto size = fs::file_size(*file, error);
  if (error) return std::nullopt;
  return static_cast<std::int64_t>(size);
}

std::optional<std::int64_t> bitstreamByteCount(std::string_view path, const fs::path& projectRoot) {
  const auto size = regularFileSize(projectRoot, path);
  // Other formats count as their file size. The extension is compared in lower case, so "TOP.FS"
  // is treated as text too.
  if (!size || !asciiLower(path).ends_with(".fs")) return size;
  const auto text = readFileLimited(*projectFile(projectRoot, path), bitstreamReadLimit);
  // The size of the text isn't used as a fallback: it counts characters, which would overstate the
  // bytes in flash.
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
    FlashDataEntry entry{FlashData::imageName(image), image.file, FlashData::address(image.offset), std::nullopt, std::nullopt};
    // bytes and blocks are set together or not at all. An image whose file is missing is still
    // listed with its offset.
    if (const auto size = regularFileSize(projectRoot, image.file)) {
      entry.bytes = *size;
      entry.blocks = FlashData::blocksText(image.offset, *size);
    }
    info.images.push_back(std::move(entry));
  }
  // The bitstream is taken to start at address 0, and the end shown is that of a block rather than
  // of the data.
  if (bitstreamLength) info.bitstreamEnd = FlashData::address(FlashData::blockEnd(0, *bitstreamLength));
  std::vector<std::string> sentences;
  std::vector<std::optional<std::int64_t>> sizes;
  // sizes[i] must belong to flashData[i], so images without a size keep an empty place.
  for (const auto& entry : info.images) sizes.push_back(entry.bytes);
  const FlashData::Writer writer{settings->flashUnavailable, family, settings->tool};
  for (const auto& issue : FlashData::imageIssues(writer, settings->flashData, sizes, bitstreamLength))
    sentences.push_back(issue.message());
  // Without issues the field stays absent instead of holding an empty list.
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
