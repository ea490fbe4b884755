// The flash data images a programming run writes beside the bitstream, and
// the checks that keep them on whole blocks clear of the bitstream and of
// each other.

#include "workspace/ProgrammingModel.hpp"

#include "programmers/Programmer.hpp"

#include "support/Failure.hpp"
#include "support/Files.hpp"
#include "support/TextCompare.hpp"
#include "workspace/BuildModel.hpp"
#include "workspace/ProjectBoardModel.hpp"
#include "workspace/WorkspaceContext.hpp"

namespace quarnel {

namespace fs = std::filesystem;

// Decides which images go with a run. A data-only write takes them whatever the target or the
// setting says; a normal run takes them only for the flash and only when the settings ask for it.
// An SRAM run gets an empty list.
std::vector<FlashDataImage> ProgrammingModel::flashDataLayout(ProgrammingTarget target, bool dataOnly) const {
  const auto settings = projectBoard_.effectiveProgrammerSettings();
  if (!settings) return {};
  if (dataOnly || (target == ProgrammingTarget::flash && settings->writesFlashData)) return settings->flashData;
  return {};
}

std::optional<std::int64_t> ProgrammingModel::projectFileSize(const std::string& path) const {
  const auto file = safeJoin(context_.rootURL, path);
  std::error_code error;
  // The status is read without following a link, so a path whose last part is a symbolic link has
  // no size here. A failed lookup isn't a regular file either and ends the same way.
  if (!file || !fs::is_regular_file(fs::symlink_status(*file, error))) return std::nullopt;
  const auto size = fs::file_size(*file, error);
  // On failure file_size returns a huge value instead of throwing, so the error has to be looked
  // at before the size is used.
  return error ? std::nullopt : std::optional(static_cast<std::int64_t>(size));
}

// Gives the room the last bitstream takes in flash, or nothing when there is no bitstream or it
// can't be read. The result is remembered by path and modification time.
std::optional<std::int64_t> ProgrammingModel::bitstreamFlashBytes() const {
  const auto url = build_.lastBitstreamURL();
  if (!url) return std::nullopt;
  std::error_code error;
  const auto modified = fs::last_write_time(*url, error);
  if (error) return std::nullopt;
  // Panel previews and checks ask for this repeatedly, and the answer needs the whole file read. A
  // rebuild that rewrites the file changes its time, which makes the entry stale.
  if (bitstreamFlashBytesCache_ && bitstreamFlashBytesCache_->path == *url && bitstreamFlashBytesCache_->modified == modified)
    return bitstreamFlashBytesCache_->bytes;
  const auto bytes = readFile(*url);
  if (!bytes) return std::nullopt;
  // A name ending in .fs, in upper or lower case, has its bytes counted from the contents by
  // fsByteCount; other files count at their size on disk.
  const auto count = asciiLower(url->filename().string()).ends_with(".fs") ? FlashData::fsByteCount(*bytes)
                                                                           : static_cast<std::int64_t>(bytes->size());
  bitstreamFlashBytesCache_ = FlashBytesCache{*url, modified, count};
  return count;
}

// Checks the given images and settings, each falling back to the project's effective ones when
// left out. An empty result means the images may be written.
std::vector<FlashData::Issue> ProgrammingModel::checkFlashData(std::optional<std::vector<FlashDataImage>> images,
                                                             std::optional<ProgrammerSettings> settings) const {
  const auto effective = projectBoard_.effectiveProgrammerSettings();
  // The branches mix a stored list with a new one, so the result is a temporary copy that the
  // const reference keeps alive until the method returns.
  const auto& shown = images ? *images : effective ? effective->flashData : std::vector<FlashDataImage>{};
  const auto bytes = bitstreamFlashBytes();
  const auto family = context_.project.get() ? std::optional(context_.project.get()->project.target.family) : std::nullopt;
  if (!settings) settings = effective;
  // Without a programmer this is the one issue reported, and the images aren't measured.
  if (!settings) return {{FlashData::Issue::NoProgrammer{}}};
  std::vector<std::optional<std::int64_t>> sizes;
  // Sizes run parallel to the images, index by index, so a missing file has to add an empty entry
  // too.
  for (const auto& image : shown) sizes.push_back(projectFileSize(image.file));
  return FlashData::imageIssues({settings->flashUnavailable, family, settings->tool}, shown, sizes, bytes);
}

bool ProgrammingModel::canWriteFlashData() const {
  const auto settings = projectBoard_.effectiveProgrammerSettings();
  return canProgram() && settings && !settings->flashData.empty() && checkFlashData().empty();
}

// Reports only the first issue, and asks for a build only when the images themselves are in order.
// A data-only write needs a build too, because canProgram wants a bitstream on disk.
std::optional<std::string> ProgrammingModel::flashDataStatus() const {
  if (const auto issues = checkFlashData(); !issues.empty()) return flashDataProblem(issues.front());
  if (!build_.lastBitstreamURL()) return std::string(buildFirstForFlashDataText);
  return std::nullopt;
}

std::optional<std::string> ProgrammingModel::flashDataPreview() const {
  const auto settings = projectBoard_.effectiveProgrammerSettings();
  // Asked for as data only, so the preview lists the images even when a normal flash run would
  // leave them out.
  const auto images = flashDataLayout(ProgrammingTarget::flash, true);
  if (!settings || images.empty()) return std::nullopt;
  const auto detected = projectBoard_.detectProjectBoard();
  // The native load covers the images with one text. Before the first build a placeholder stands
  // in for the bitstream's path.
  if (loadsNatively(ProgrammingTarget::flash, detected, images, true)) {
    return nativeCommandText(builtBitstream(true).value_or("build/<bitstream>"), ProgrammingTarget::flash, images, true);
  }
  std::optional<NetworkJTAGAdapter> adapter;
  // An adapter is looked for only without a detected board. An upload board or an open choice
  // leaves it empty, and the commands are then made without one.
  if (!detected) {
    const auto choice = projectBoard_.networkRouteOptions();
    if (const auto* use = std::get_if<NetworkRoute::Choice::Use>(&choice.value))
      if (const auto* found = std::get_if<NetworkJTAGAdapter>(&use->route.value)) adapter = *found;
  }
  std::string lines;
  for (const auto& image : images) {
    Programmer::Inputs inputs;
    // The image takes the bitstream's place in the inputs, and its offset goes along separately.
    // Each image therefore becomes a command line of its own.
    inputs.bitstream = image.file;
    if (detected) inputs.device = &detected->device;
    if (context_.project.get()) inputs.family = context_.project.get()->project.target.family;
    if (adapter) inputs.adapter = &*adapter;
    const auto command = Programmer::flashDataCommand(&*settings, inputs, image.offset);
    // One image without a command drops the whole preview, so a partial list isn't taken for the
    // complete one.
    if (!command) return std::nullopt;
    lines += (lines.empty() ? "" : "\n") + Programmer::commandLineText(*command);
  }
  return lines;
}

// There is one lambda for each kind of issue, so a new kind doesn't compile until it has a
// sentence here.
std::string ProgrammingModel::flashDataProblem(const FlashData::Issue& issue) {
  using I = FlashData::Issue;
  const auto hex = &FlashData::address;
  return std::visit(
      Overloaded{
          [](const I::MissingFile& i) { return i.file + " isn't there. Make the data file first."; },
          [](const I::EmptyFile& i) { return i.file + " is empty."; },
          [&](const I::NotOnBlock& i) {
            return i.name + " starts at " + hex(i.offset) +
                   ", which isn't on a 64 KB block (0x\u20260000): erasing its block would erase the bytes before it too.";
          },
          [&](const I::OverlapsBitstream& i) {
            return i.name + " reaches into the bitstream, whose blocks end at " + hex(i.bitstreamEnd) + ". Start it at " +
                   hex(i.bitstreamEnd) + " or later.";
          },
          [](const I::Overlaps& i) { return i.name + " and " + i.otherName + " share a 64 KB block: one would erase the other."; },
          [&](const I::PastFlashEnd& i) {
            // Whole megabytes by integer division: 8388608 / 1048576 gives 8.
            return i.name + " ends at " + hex(i.end) + ", past the end of the board\u2019s " +
                   std::to_string(i.size / 1048576) + " MB flash.";
          },
          [](const I::UnsupportedFamily& i) {
            return i.family ? "Quarnel doesn't write flash data for " + *i.family + "."
                            : std::string("Quarnel doesn't write flash data for this project's chip.");
          },
          [](const I::FlashUnavailable& i) { return i.reason; },
          [](const I::UnsupportedTool& i) {
            return "Flash data is written with openFPGALoader; this project programs with " + i.tool + ".";
          },
          [](const I::NoImages&) {
            // Wrapped in std::string because std::visit needs the same return type from every
            // lambda.
            return std::string(
                "The project names no flash data. Add files in Project Settings \u25B8 Programmer \u25B8 Flash Data.");
          },
          [](const I::NoProgrammer&) { return std::string(noProgrammerText); },
      },
      issue.value);
}

std::string ProgrammingModel::flashAddressText(std::int64_t offset, std::int64_t count) {
  return FlashData::blocksText(offset, count);
}

}  // namespace quarnel
