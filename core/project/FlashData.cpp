/*
 * Decides whether data images can share a flash with the bitstream and words the problems found.
 * imageIssues first settles whether writing is possible at all, then turns the images with a
 * usable size into regions for placementIssues. That compares whole erase blocks through blockEnd,
 * because an erase takes the entire block. The bitstream length it needs is in flash bytes, which
 * bitstreamBytes gives for text and binary files alike.
 */
#include "project/FlashData.hpp"

#include "support/Failure.hpp"
#include "support/TextCompare.hpp"

#include <fmt/format.h>

#include <array>
#include <algorithm>

namespace quarnel {

namespace {

// Rounds up by integer division: 65536 stays 65536, while 65537 becomes 131072. Meant for values
// that aren't negative.
std::int64_t roundedUpToBlock(std::int64_t value) {
  return (value + FlashData::blockSize - 1) / FlashData::blockSize * FlashData::blockSize;
}

}  // namespace

// The match is exact and case-sensitive, so "ECP5" isn't found.
bool FlashData::supportsFamily(std::string_view family) {
  static constexpr std::array<std::string_view, 5> families{"ice40", "ecp5", "gowin", "gatemate", "xilinx7"};
  return std::ranges::find(families, family) != families.end();
}

std::int64_t FlashData::blockEnd(std::int64_t offset, std::int64_t count) {
  // The end is exclusive. A count of 0 is taken as 1, so even an empty range covers one block:
  // offset 0 gives 65536.
  return roundedUpToBlock(offset + std::max<std::int64_t>(count, 1));
}

std::string FlashData::address(std::int64_t value) { return fmt::format("0x{:06X}", value); }

std::string FlashData::blocksText(std::int64_t offset, std::int64_t count) {
  // Widens both ends to whole blocks and shows the last byte rather than the exclusive end: offset
  // 0x012345 with 10 bytes gives 0x010000 to 0x01FFFF.
  return address(offset / blockSize * blockSize) + "\u2013" + address(blockEnd(offset, count) - 1);
}

std::vector<FlashData::Issue> FlashData::placementIssues(const std::vector<Region>& regions,
                                               std::optional<std::int64_t> bitstreamLength,
                                               std::optional<std::int64_t> flashSize) {
  std::vector<Issue> issues;
  // The bitstream occupies its last block whole: 70000 bytes end at 131072, so a region at 65536
  // overlaps it.
  const auto bitstreamEnd = bitstreamLength ? std::optional(blockEnd(0, *bitstreamLength)) : std::nullopt;
  for (std::size_t i = 0; i < regions.size(); ++i) {
    const auto& region = regions[i];
    if (region.offset < 0 || region.offset % blockSize != 0) {
      issues.push_back({Issue::NotOnBlock{region.name, region.offset}});
      // A region off the block grid gets this one issue; its other checks are skipped.
      continue;
    }
    if (bitstreamEnd && region.offset < *bitstreamEnd)
      issues.push_back({Issue::OverlapsBitstream{region.name, *bitstreamEnd}});
    // Uses the real byte count, not the rounded end; a region that ends exactly at the flash size
    // passes.
    if (flashSize && region.offset + region.count > *flashSize)
      issues.push_back({Issue::PastFlashEnd{region.name, region.offset + region.count, *flashSize}});
    // Looking only at earlier regions reports each overlapping pair once, with the earlier name
    // first.
    for (std::size_t j = 0; j < i; ++j) {
      const auto& earlier = regions[j];
      if (earlier.offset % blockSize != 0) continue;
      // Two half-open ranges overlap when each starts before the other ends, so regions in
      // neighbouring blocks don't clash.
      if (region.offset < blockEnd(earlier.offset, earlier.count) &&
          earlier.offset < blockEnd(region.offset, region.count))
        issues.push_back({Issue::Overlaps{earlier.name, region.name}});
    }
  }
  return issues;
}

std::vector<FlashData::Issue> FlashData::imageIssues(const Writer& writer, const std::vector<FlashDataImage>& images,
                                                     const std::vector<std::optional<std::int64_t>>& sizes,
                                                     std::optional<std::int64_t> bitstreamLength) {
  // These four checks each return alone, in this order, because file and placement problems mean
  // nothing while no image can be written.
  if (writer.flashUnavailable) return {{Issue::FlashUnavailable{*writer.flashUnavailable}}};
  if (!writer.family || !supportsFamily(*writer.family)) return {{Issue::UnsupportedFamily{writer.family}}};
  if (writer.tool != "openFPGALoader") return {{Issue::UnsupportedTool{writer.tool}}};
  if (images.empty()) return {{Issue::NoImages{}}};
  std::vector<Issue> issues;
  std::vector<Region> regions;
  for (std::size_t i = 0; i < images.size(); ++i) {
    // A `sizes` list shorter than `images` counts as missing files instead of being read past its
    // end.
    const auto size = i < sizes.size() ? sizes[i] : std::nullopt;
    if (!size) issues.push_back({Issue::MissingFile{images[i].file}});
    else if (*size < 1) issues.push_back({Issue::EmptyFile{images[i].file}});
    else regions.push_back({imageName(images[i]), images[i].offset, *size});
  }
  // Only images with a size of at least 1 reach the placement check. No flash size is passed, so
  // PastFlashEnd can't come from here.
  for (auto& issue : placementIssues(regions, bitstreamLength, std::nullopt)) issues.push_back(std::move(issue));
  return issues;
}

std::string FlashData::imageName(const FlashDataImage& image) {
  if (image.label) return *image.label;
  const auto slash = image.file.rfind('/');
  return slash == std::string::npos ? image.file : image.file.substr(slash + 1);
}

std::int64_t FlashData::fsByteCount(std::string_view text) {
  std::int64_t bits = 0;
  bool counting = false;  // past the line's leading blanks, not a comment
  bool lineStart = true;
  for (const char c : text) {
    if (c == '\n' || c == '\r') {
      lineStart = true;
      counting = false;
      continue;
    }
    if (lineStart) {
      if (c == ' ' || c == '\t') continue;
      lineStart = false;
      // The first non-blank character decides for the whole line: a slash there makes it a
      // comment, and a slash further on changes nothing.
      counting = c != '/';
    }
    if (counting && (c == '0' || c == '1')) ++bits;
  }
  // Digits short of a full byte are dropped: 20 digits give 2 bytes.
  return bits / 8;
}

std::int64_t FlashData::bitstreamBytes(std::string_view data, std::string_view fileName) {
  // The extension is matched in any case. A text file spends a character on each bit, so its size
  // on disk would overstate the flash it fills about eightfold.
  if (asciiLower(fileName).ends_with(".fs")) return fsByteCount(data);
  return std::int64_t(data.size());
}

std::string FlashData::Issue::message() const {
  // std::visit needs a handler for every alternative, so a new case in the variant won't compile
  // until it has its sentence here.
  return std::visit(
      Overloaded{
          [](const MissingFile& i) { return i.file + " isn't there: make the data file first."; },
          [](const EmptyFile& i) { return i.file + " is empty."; },
          [](const NotOnBlock& i) {
            return i.name + " starts at " + address(i.offset) +
                   ", which isn't on a 64 KB block (0x\u20260000): erasing its block would erase the bytes before "
                   "it too.";
          },
          [](const OverlapsBitstream& i) {
            return i.name + " reaches into the bitstream's blocks, which end at " + address(i.bitstreamEnd) +
                   ": start it at " + address(i.bitstreamEnd) + " or later.";
          },
          [](const Overlaps& i) { return i.name + " and " + i.otherName + " share a 64 KB block: one would erase the other."; },
          [](const PastFlashEnd& i) {
            return i.name + " ends at " + address(i.end) + ", past the end of the board's " +
                   std::to_string(i.size / 1048576) + " MB flash.";
          },
          [](const UnsupportedFamily& i) {
            return "Quarnel doesn't write flash data for " + i.family.value_or("this project's chip") + ".";
          },
          [](const FlashUnavailable& i) { return i.reason; },
          [](const UnsupportedTool& i) {
            return "Flash data is written with openFPGALoader; this project programs with " + i.tool + ".";
          },
          [](const NoImages&) {
            return std::string("The project names no flash data (Project Settings \u25b8 Programmer \u25b8 Flash Data).");
          },
          [](const NoProgrammer&) { return std::string("This project has no programmer yet."); },
      },
      value);
}

}  // namespace quarnel
