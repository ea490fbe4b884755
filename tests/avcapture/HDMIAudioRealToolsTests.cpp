// An HDMI design (video preambles, guard bands and a data island in every
// line's blanking) under iverilog: the frame testbench writes its frames
// without a character of the islands, and the islands, decoded here from
// the characters on the wire, carry the design's sound and AVI InfoFrame
// with sound parity.

#include "avcapture/ExpectedFrame.hpp"
#include "design/ModuleIndex.hpp"
#include "generation/ToolRun.hpp"
#include "project/ProjectLayout.hpp"

#include "common/TestSupport.hpp"

#include <gtest/gtest.h>

#include <array>
#include <bit>
#include <fstream>
#include <optional>
#include <sstream>

namespace quarnel {
namespace {

namespace fs = std::filesystem;

constexpr int lineLength = 224;
constexpr int frameLines = 70;

using Character = std::array<std::uint16_t, 3>;  // blue, green, red

// HDMI 1.3a table 5-5, bit 0 of each word first on the wire.
std::optional<std::uint8_t> terc4(std::uint16_t word) {
  static constexpr std::array<std::uint16_t, 16> codes{0b1010011100, 0b1001100011, 0b1011100100, 0b1011100010,
                                                       0b0101110001, 0b0100011110, 0b0110001110, 0b0100111100,
                                                       0b1011001100, 0b0100111001, 0b0110011100, 0b1011000110,
                                                       0b1010001110, 0b1001110001, 0b0101100011, 0b1011000011};
  for (std::uint8_t value = 0; value < codes.size(); ++value)
    if (codes[value] == word) return value;
  return std::nullopt;
}

constexpr std::uint16_t islandPreambleGreen = 0b0010101011;  // control bits 01: CTL0
constexpr std::uint16_t islandPreambleRed = 0b0010101011;    // CTL2
constexpr std::uint16_t islandGuard = 0b0100110011;          // green and red of the island's guard bands

// The BCH syndrome of a codeword (data, then its 8 parity bits, bit 0
// first): zero when the parity fits. G(x) = 1 + x^6 + x^7 + x^8.
std::uint8_t syndrome(std::uint64_t bits, int length) {
  std::uint8_t parity = 0;
  for (int i = 0; i < length; ++i)
    parity = std::uint8_t((parity >> 1) ^ (((parity ^ (bits >> i)) & 1) ? 0x83 : 0));
  return parity;
}

struct Packet {
  std::array<std::uint8_t, 3> header{};
  std::array<std::array<std::uint8_t, 7>, 4> subpackets{};
  bool parityFits = true;
  bool firstCharacterMarked = true;  // channel 0 bit 3 clear on the first character only
};

struct Island {
  std::size_t at = 0;  // the index of its first packet character
  std::vector<Packet> packets;
};

Packet decodePacket(std::span<const Character> characters) {
  Packet packet;
  std::uint64_t header = 0;
  std::array<std::uint64_t, 4> subpackets{};
  for (int k = 0; k < 32; ++k) {
    const auto lane0 = terc4(characters[k][0]), lane1 = terc4(characters[k][1]), lane2 = terc4(characters[k][2]);
    if (!lane0 || !lane1 || !lane2) {
      packet.parityFits = false;
      return packet;
    }
    packet.firstCharacterMarked = packet.firstCharacterMarked && bool(*lane0 & 8) == (k != 0);
    header |= std::uint64_t((*lane0 >> 2) & 1) << k;
    for (int s = 0; s < 4; ++s) {
      subpackets[s] |= std::uint64_t((*lane1 >> s) & 1) << (2 * k);
      subpackets[s] |= std::uint64_t((*lane2 >> s) & 1) << (2 * k + 1);
    }
  }
  packet.parityFits = syndrome(header, 32) == 0;
  for (int i = 0; i < 3; ++i) packet.header[i] = std::uint8_t(header >> (8 * i));
  for (int s = 0; s < 4; ++s) {
    packet.parityFits = packet.parityFits && syndrome(subpackets[s], 64) == 0;
    for (int i = 0; i < 7; ++i) packet.subpackets[s][i] = std::uint8_t(subpackets[s] >> (8 * i));
  }
  return packet;
}

// Every data island: eight preamble characters, the two-character leading
// guard band, packets up to the trailing guard band.
std::vector<Island> decodeIslands(const std::vector<Character>& characters) {
  std::vector<Island> islands;
  int preamble = 0;
  for (std::size_t i = 0; i + 2 < characters.size(); ++i) {
    const auto& c = characters[i];
    if (c[1] == islandPreambleGreen && c[2] == islandPreambleRed) {
      ++preamble;
      continue;
    }
    const bool guarded = preamble == 8 && c[1] == islandGuard && c[2] == islandGuard &&
                         characters[i + 1][1] == islandGuard && characters[i + 1][2] == islandGuard;
    preamble = 0;
    if (!guarded) continue;
    Island island{i + 2, {}};
    std::size_t at = i + 2;
    while (at + 32 <= characters.size() && characters[at][1] != islandGuard) {
      island.packets.push_back(decodePacket(std::span(characters).subspan(at, 32)));
      at += 32;
    }
    islands.push_back(std::move(island));
    i = at;
  }
  return islands;
}

std::int32_t signed24(const std::uint8_t* bytes) {
  const std::int32_t value = bytes[0] | (bytes[1] << 8) | (bytes[2] << 16);
  return value & 0x800000 ? value - 0x1000000 : value;
}

class HDMIAudioRealTools : public testing::Test {
 protected:
  void SetUp() override {
    QUARNEL_NEEDS_PROGRAMS("iverilog", "vvp");
    const fs::path fixtures = fs::path(QUARNEL_TESTS_DIR) / "avcapture/fixtures";
    fs::copy(fixtures / "hdmi_audio", folder.path(), fs::copy_options::recursive);
    // The DVI design's modules, all but its top.
    for (const auto& shared : fs::directory_iterator(fixtures / "hdmi_pattern/src"))
      if (shared.path().filename() != "hdmi_pattern.v") fs::copy(shared.path(), folder.path() / "src");
  }

  /// The characters of the first `count` pixels.
  std::vector<Character> characters(int count) const {
    std::vector<std::string> arguments{"-g2005", "-o", "characters", "capture/characters_tb.v"};
    for (const auto& source : fs::directory_iterator(folder.path() / "src"))
      arguments.push_back("src/" + source.path().filename().string());
    const auto compiled = test::runTool("iverilog", arguments, folder.path());
    EXPECT_EQ(compiled.status, 0) << compiled.text;
    const auto run = test::runTool("vvp", {"-n", "characters", "+count=" + std::to_string(count)}, folder.path());
    EXPECT_EQ(run.status, 0) << run.text;
    std::vector<Character> read;
    std::ifstream in(folder.path() / "characters.txt");
    for (std::string b, g, r; in >> b >> g >> r;)
      if (b.find('x') == std::string::npos)
        read.push_back({std::uint16_t(std::stoi(b, nullptr, 16)), std::uint16_t(std::stoi(g, nullptr, 16)),
                        std::uint16_t(std::stoi(r, nullptr, 16))});
    return read;
  }

  test::TempFolder folder;
};

TEST_F(HDMIAudioRealTools, FramesLeaveOutPreamblesGuardBandsAndIslands) {
  auto project = ProjectFile::load(folder.path() / "audio.quarnel");
  ASSERT_TRUE(project);
  ExpectedFrame::Inputs inputs{*project, {}, {}};
  inputs.resolver.pathFolders = {"/usr/bin", "/usr/local/bin"};
  const auto files = ProjectLayout::files(project->project, folder.path());
  ASSERT_TRUE(files);
  inputs.ports = ModuleIndex::indexFile(files->sources).ports("hdmi_audio").value_or(std::vector<VerilogStructure::Port>{});
  const auto result = ExpectedFrame::generate(inputs, {});
  ASSERT_TRUE(result) << result.error().value.index();
  ASSERT_EQ(result->frames.size(), 2u);
  for (const auto& frame : result->frames) {
    // A guard or island character taken for a pixel would widen a line or
    // add one.
    ASSERT_EQ(frame.width, 128);
    ASSERT_EQ(frame.height, 64);
    const auto pixel = [&](int x, int y) {
      const std::size_t at = std::size_t(y * 128 + x) * 3;
      return std::array{frame.rgb[at], frame.rgb[at + 1], frame.rgb[at + 2]};
    };
    EXPECT_EQ(pixel(0, 0), (std::array<std::uint8_t, 3>{30, 20, 40}));
    EXPECT_EQ(pixel(5 * 16 + 4, 0), (std::array<std::uint8_t, 3>{200, 20, 190}));
    EXPECT_EQ(pixel(127, 0), (std::array<std::uint8_t, 3>{200, 180, 190}));
    EXPECT_EQ(pixel(0, 63), (std::array<std::uint8_t, 3>{30, 20, 55}));
  }
  EXPECT_NE(result->frames[0].rgb, result->frames[1].rgb);  // the square moved
}

TEST_F(HDMIAudioRealTools, IslandsCarryTheSoundAndTheAVIInfoFrame) {
  const auto islands = decodeIslands(characters(2 * frameLines * lineLength));
  ASSERT_EQ(islands.size(), std::size_t(2 * frameLines)) << "one island a line";

  int infoFrames = 0;
  for (std::size_t n = 0; n < islands.size(); ++n) {
    const auto& island = islands[n];
    ASSERT_EQ(island.packets.size(), 2u) << "island " << n;
    for (const auto& packet : island.packets) {
      EXPECT_TRUE(packet.parityFits) << "island " << n;
      EXPECT_TRUE(packet.firstCharacterMarked) << "island " << n;
    }
    const std::size_t line = island.at / lineLength;
    // The audio sample: one stereo sample in subpacket 0, the IEC 60958
    // block's start flagged every 192 samples.
    const auto& audio = island.packets[0];
    ASSERT_EQ(audio.header[0], 0x02) << "island " << n;
    EXPECT_EQ(audio.header[1], 0x01);
    EXPECT_EQ(audio.header[2], line % 192 == 0 ? 0x10 : 0x00) << line;
    const auto& sample = audio.subpackets[0];
    const std::int32_t left = signed24(&sample[0]), right = signed24(&sample[3]);
    const int phase = int(line % 32);
    EXPECT_EQ(left, ((phase < 16 ? phase : 31 - phase) - 8) * 65536) << "line " << line;
    EXPECT_EQ(right, -left);
    const auto ones = [](std::int32_t value) { return std::popcount(std::uint32_t(value) & 0xFFFFFF); };
    EXPECT_EQ(((sample[6] >> 3) & 1) ^ (ones(left) & 1), 0) << "even parity, left";
    EXPECT_EQ(((sample[6] >> 7) & 1) ^ (ones(right) & 1), 0) << "even parity, right";
    for (int s = 1; s < 4; ++s) EXPECT_EQ(audio.subpackets[s], (std::array<std::uint8_t, 7>{})) << "no sample";

    const auto& second = island.packets[1];
    if (second.header[0] == 0x00) {
      EXPECT_EQ(second.subpackets[0], (std::array<std::uint8_t, 7>{})) << "a null packet";
      continue;
    }
    ASSERT_EQ(second.header, (std::array<std::uint8_t, 3>{0x82, 0x02, 13})) << "AVI InfoFrame version 2";
    EXPECT_EQ(line % frameLines, 64u) << "the first blanking line";
    ++infoFrames;
    int sum = second.header[0] + second.header[1] + second.header[2];
    for (int s = 0; s < 2; ++s)
      for (const auto byte : second.subpackets[s]) sum += byte;
    EXPECT_EQ(sum % 256, 0) << "the checksum";
    const auto& body = second.subpackets[0];
    EXPECT_EQ((body[1] >> 5) & 3, 0) << "RGB";
    EXPECT_EQ((body[2] >> 4) & 3, 2) << "16:9";
    EXPECT_EQ((body[3] >> 2) & 3, 2) << "full range";
    EXPECT_EQ(body[4], 0) << "no VIC";
  }
  EXPECT_EQ(infoFrames, 2);
}

}  // namespace
}  // namespace quarnel
