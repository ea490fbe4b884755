/*
 * Judges a finished build step by the file it should have left, looking at the bytes alone. The
 * check method picks the file for the phase, reads it from the project folder and hands it to the
 * test for that format; the iCE40 bitstream test also reads the device name from the placement
 * file. The format tests look at structure, not meaning, and report malformed content as cut
 * short. A flaw then goes to the diagnostic method, which words it and blames a full disk when
 * little space is left.
 */
#include "flow/ArtifactCheck.hpp"

#include "flow/PlanFiles.hpp"
#include "support/ByteCountText.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <utility>

namespace quarnel {

namespace {

using Flaw = ArtifactCheck::Flaw;
using Phase = BuildReport::Phase;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Moves `at` past the line feed, or to the end of the text when the last line has none, so loops
// that run while `at` is below the size terminate. The returned view excludes the line feed and
// points into the caller's text.
std::string_view nextLine(std::string_view text, std::size_t& at) {
  const auto end = text.find('\n', at);
  const auto line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
  at = end == std::string_view::npos ? text.size() : end + 1;
  return line;
}

struct Tile {
  int x = -1;
  int y = -1;
};

// ".logic_tile 3 4", ".io_tile 0 7", ".ramb_tile …", ".dsp0_tile …", ".ipcon_tile …"
std::optional<Tile> tileHeader(std::string_view line) {
  const auto name = line.substr(0, line.find(' '));
  if (!name.starts_with('.') || !name.ends_with("_tile")) return std::nullopt;
  Tile tile;
  const auto coordinates = line.substr(name.size());
  if (std::sscanf(std::string(coordinates).c_str(), "%d %d", &tile.x, &tile.y) != 2) return Tile{};
  return tile;
}

// A width of 0 means it isn't known yet, so the first row of a tile may have any length but zero,
// and the rows after it must match that length.
bool isBitRow(std::string_view line, std::size_t width) {
  return !line.empty() && (width == 0 || line.size() == width) &&
         std::ranges::all_of(line, [](char c) { return c == '0' || c == '1'; });
}

// icepack's bitstream sizes, which don't depend on the design.
constexpr std::array<std::pair<std::string_view, std::size_t>, 5> ice40BitstreamSizes{{
    {"384", 7334}, {"1k", 32220}, {"u4k", 71260}, {"5k", 104090}, {"8k", 135100}}};

// Stops at the first tile header, since the device line is expected before the grid; this saves
// scanning a large file. ".device 1k" gives "1k", a view into the given text.
std::optional<std::string_view> ascDevice(std::string_view asc) {
  for (std::size_t at = 0; at < asc.size();) {
    const auto line = nextLine(asc, at);
    if (line.starts_with(".device ")) return line.substr(8);
    if (line.ends_with("_tile") || line.find("_tile ") != std::string_view::npos) break;
  }
  return std::nullopt;
}

}  // namespace

// Takes the error code overload so that a failure becomes an empty result and not an exception.
// `available` is what an unprivileged process may use, which can be less than the total free
// space.
std::optional<std::uintmax_t> ArtifactCheck::systemFreeSpace(const std::filesystem::path& path) {
  std::error_code error;
  const auto space = std::filesystem::space(path, error);
  if (error) return std::nullopt;
  return space.available;
}

std::optional<Flaw> ArtifactCheck::netlist(std::string_view bytes) {
  if (std::ranges::all_of(bytes, isBlank)) return Flaw::empty;
  // Brackets inside strings must not count, so strings and their escapes are tracked too. For
  // {"a":[1]} the depth goes 1, 2, 1, 0, and the last step sets `closed`; from there only blanks
  // may follow.
  std::size_t depth = 0;
  bool inString = false, escaped = false, closed = false;
  for (const char c : bytes) {
    if (closed) {
      if (!isBlank(c)) return Flaw::cutShort;
      continue;
    }
    if (inString) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') inString = false;
      continue;
    }
    if (c == '"') inString = true;
    else if (c == '{' || c == '[') ++depth;
    else if (c == '}' || c == ']') {
      // Has to come before the decrement below, as an unsigned depth of 0 would wrap to a huge
      // number.
      if (depth == 0) return Flaw::cutShort;
      closed = --depth == 0;
    } else if (depth == 0 && !isBlank(c)) return Flaw::cutShort;
  }
  return closed ? std::nullopt : std::optional(Flaw::cutShort);
}

std::optional<Flaw> ArtifactCheck::ice40Placement(std::string_view bytes) {
  if (bytes.empty()) return Flaw::empty;
  if (bytes.back() != '\n' || !ascDevice(bytes)) return Flaw::cutShort;
  std::size_t tiles = 0;
  int maxX = -1, maxY = -1;
  for (std::size_t at = 0; at < bytes.size();) {
    const auto tile = tileHeader(nextLine(bytes, at));
    if (!tile) continue;
    if (tile->x < 0 || tile->y < 0) return Flaw::cutShort;
    ++tiles;
    maxX = std::max(maxX, tile->x);
    maxY = std::max(maxY, tile->y);
    std::size_t width = 0;
    for (int row = 0; row < 16; ++row) {
      // At the end of the text this gives an empty line, which isBitRow refuses, so a tile with
      // fewer than sixteen rows is caught.
      const auto line = at < bytes.size() ? nextLine(bytes, at) : std::string_view();
      if (!isBitRow(line, width)) return Flaw::cutShort;
      width = line.size();
    }
  }
  // nextpnr writes the grid row by row, every position but the corners, so
  // a file cut between two tiles holds fewer than its extent implies.
  const auto expected = std::size_t(maxX + 1) * std::size_t(maxY + 1);
  // With a largest x of 13 and a largest y of 17 the extent is 14 * 18 = 252, so 248 tiles are
  // expected. The test for less than 4 keeps the unsigned subtraction from wrapping.
  if (tiles == 0 || expected < 4 || tiles != expected - 4) return Flaw::cutShort;
  return std::nullopt;
}

std::optional<Flaw> ArtifactCheck::ice40Bitstream(std::string_view bytes, std::optional<std::string_view> asc) {
  if (bytes.empty()) return Flaw::empty;
  // The last commands: wake up (0x01 0x06), then one padding byte.
  if (!bytes.ends_with(std::string_view("\x01\x06\x00", 3))) return Flaw::cutShort;
  // The first entry is the smallest size, and it stays the limit when the device is unknown or not
  // in the table. With an "8k" placement file, 130000 bytes are too few; without that file the
  // same length passes.
  std::size_t least = ice40BitstreamSizes.front().second;
  if (const auto device = asc ? ascDevice(*asc) : std::nullopt)
    for (const auto& [name, size] : ice40BitstreamSizes)
      if (name == *device) least = size;
  return bytes.size() < least ? std::optional(Flaw::cutShort) : std::nullopt;
}

const std::string* ArtifactCheck::output(const BuildPlan::Artifacts& artifacts, BuildReport::Phase phase) {
  // The pointer leads into the given artifacts, so it is valid only as long as they are.
  return phase == Phase::synthesis       ? &artifacts.netlist
         : phase == Phase::placeAndRoute ? &artifacts.placed
         : phase == Phase::pack          ? &artifacts.bitstream
                                         : nullptr;
}

std::optional<Flaw> ArtifactCheck::check(const BuildPlan& plan, BuildReport::Phase phase,
                                         const std::filesystem::path& folder) {
  if (plan.usesVendorTools()) return std::nullopt;
  const auto& artifacts = plan.artifacts;
  const std::string* path = output(artifacts, phase);
  if (!path || path->empty()) return std::nullopt;
  const auto bytes = PlanFiles::readBytes(folder, *path);
  if (!bytes) return Flaw::missing;
  const bool ice40 = plan.family == "ice40";
  if (phase == Phase::synthesis) return netlist(*bytes);
  if (phase == Phase::placeAndRoute && ice40) return ice40Placement(*bytes);
  if (phase == Phase::pack && ice40) {
    // The bitstream test gets a view into this local, which therefore has to live until the call
    // returns. An unreadable placement file isn't a flaw here; it only lowers the size limit.
    const auto asc = PlanFiles::readBytes(folder, artifacts.placed);
    return ice40Bitstream(*bytes, asc ? std::optional<std::string_view>(*asc) : std::nullopt);
  }
  // Reached for placement and bitstream files of other families, whose formats aren't examined:
  // any content at all passes.
  return bytes->empty() ? std::optional(Flaw::empty) : std::nullopt;
}

std::string ArtifactCheck::diskFullSentence(std::uintmax_t free) {
  const std::string left = free == 0 ? "no space is left" : "only " + byteCountText(std::int64_t(free)) + " are free";
  return "The disk is full: " + left + " on the disk that holds the project. Free some space and build again.";
}

BuildDiagnostic ArtifactCheck::diagnostic(Flaw flaw, const std::string& tool, const std::string& path,
                                          std::optional<std::uintmax_t> free) {
  std::string what;
  switch (flaw) {
    case Flaw::missing: what = tool + " finished without writing " + path + "."; break;
    case Flaw::empty: what = tool + " left " + path + " empty."; break;
    case Flaw::cutShort: what = tool + " left " + path + " cut short: the file ends before it is complete."; break;
  }
  // An unknown amount of free space never counts as full. 1048575 bytes free is full, 1048576 is
  // not.
  const bool full = free && *free < fullBelow;
  BuildDiagnostic d{BuildDiagnostic::Severity::error, what, std::nullopt, std::nullopt, std::nullopt, tool,
                    full ? BuildDiagnostic::Code::diskFull : BuildDiagnostic::Code::outputIncomplete};
  if (full) d.message = diskFullSentence(*free) + " " + what;
  return d;
}

}  // namespace quarnel
