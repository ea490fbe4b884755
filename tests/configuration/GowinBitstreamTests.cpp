/*
 * The tests build a bitstream as byte lines with GowinFSGenerator, turn it into text, and compare
 * what GowinBitstream::parse returns with values the generator works out from the same lines. Most
 * tests change a copy of those lines, or the text itself, before parsing, so that one difference
 * explains the result. Outside references keep reader and generator from merely agreeing with each
 * other: a known CRC value, a committed file and openFPGALoader's chip list.
 */
#include "configuration/GowinBitstream.hpp"
#include "configuration/simulated/GowinFSGenerator.hpp"
#include "common/TestSupport.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace quarnel {
namespace {

using test::GowinFSGenerator;
using GowinBitstreamFailure = GowinBitstream::Failure;

TEST(GowinBitstream, CRCMatchesTheStandardCheckValue) {
  const std::string digits = "123456789";
  const Bytes bytes(digits.begin(), digits.end());
  // 0xBB3D is the published check value of CRC-16/ARC for these nine digits. Both implementations
  // are held to it, since a mistake they shared would pass every round trip below.
  EXPECT_EQ(GowinBitstream::crc16(bytes), 0xBB3D);
  EXPECT_EQ(GowinFSGenerator::crc16(bytes), 0xBB3D);
  // Continuing from a partial value equals one pass.
  EXPECT_EQ(GowinBitstream::crc16(std::span(bytes).last(4), GowinBitstream::crc16(std::span(bytes).first(5))),
            0xBB3D);
}

TEST(GowinBitstream, ReadsEveryKnownChipWithAndWithoutCRC) {
  // Each IDCODE is paired with the leading count its checksum needs, which is handed to the
  // generator's checksum() below. The counts are written out here rather than asked of the reader,
  // so a wrong one in the reader shows up.
  const std::pair<std::uint32_t, int> chips[] = {{0x0000081B, 0}, {0x0100381B, 0}, {0x1100481B, 4},
                                                 {0x0100581B, 4}, {0x0100681B, 0}, {0x0100981B, 0},
                                                 {0x0900281B, 0}};
  for (const auto& [idcode, leading] : chips)
    for (const bool crc : {true, false}) {
      GowinFSGenerator generator{.idcode = idcode, .frames = 12, .frameData = 37, .crc = crc, .seed = idcode};
      const auto lines = generator.lines();
      const auto parsed = GowinBitstream::parse(GowinFSGenerator::text(lines));
      ASSERT_TRUE(parsed) << fmt::format("0x{:08x} {}: {}", idcode, crc, parsed.error().text());
      EXPECT_EQ(parsed->idcode, idcode);
      EXPECT_EQ(parsed->crcEnabled, crc);
      EXPECT_EQ(parsed->frames, 12);
      EXPECT_EQ(parsed->checksum, generator.checksum(lines, leading)) << fmt::format("0x{:08x}", idcode);
      // The generator was given no usercode, so this is its default.
      EXPECT_EQ(parsed->usercode, std::optional<std::uint16_t>(0xABCD));
      EXPECT_EQ(parsed->stream, GowinFSGenerator::stream(lines));
    }
}

TEST(GowinBitstream, LayoutOfTheTextDoesNotMatter) {
  const GowinFSGenerator generator;
  const auto clean = GowinBitstream::parse(generator.text());
  ASSERT_TRUE(clean);
  std::string padded, crlf, unicode;
  std::istringstream in(generator.text());
  int n = 0;
  for (std::string line; std::getline(in, line); ++n) {
    padded += " \t" + line + "\t  \n\n";
    crlf += line + "\r\n";
    unicode += line + (n % 3 == 0 ? "\u2028" : n % 3 == 1 ? "\u0085" : "\u2029") + "\u00a0";
  }
  for (const auto& text : {padded, crlf, unicode}) {
    const auto parsed = GowinBitstream::parse(text);
    ASSERT_TRUE(parsed) << parsed.error().text();
    EXPECT_EQ(*parsed, *clean);
  }
}

TEST(GowinBitstream, EachDefectGivesItsFailure) {
  const GowinFSGenerator generator{.frames = 8};
  const auto lines = generator.lines();
  // Each case changes its own copy of the good lines, so defects don't add up from case to case.
  const auto withLines = [&](auto change) {
    auto copy = lines;
    change(copy);
    return GowinFSGenerator::text(copy);
  };
  const auto frame = [&](int f) { return GowinFSGenerator::firstFrame + std::size_t(f); };
  const auto good = GowinFSGenerator::text(lines);
  struct Case {
    const char* what;
    std::string text;
    GowinBitstreamFailure expected;
  };
  const Case cases[] = {
      {"comments and blanks only", "// a\n   \n\t\n//b", {GowinBitstreamFailure::Empty{}}},
      {"twelve characters", "\n\n// c\n   \n010101010101\n", {GowinBitstreamFailure::NotBinary{3}}},
      {"a 2 among eight", "00000000\n00200000\n", {GowinBitstreamFailure::NotBinary{2}}},
      {"a bad character in the trailer", good + "0000000x\n", {GowinBitstreamFailure::NotBinary{21}}},
      {"count line among the first three",
       "00111011100000000000000000000001\n11111111\n00111011\n", {GowinBitstreamFailure::NoHeader{}}},
      {"seven-byte IDCODE line", withLines([](auto& l) { l[3].pop_back(); }), {GowinBitstreamFailure::NoIDCODE{}}},
      {"no IDCODE but compressed", withLines([](auto& l) {
         // Two defects at once fix the order of the checks: the missing IDCODE is reported before
         // the compression bit.
         l[3][0] = 0x51;
         l[4][6] = 0x20;
       }),
       {GowinBitstreamFailure::NoIDCODE{}}},
      {"compressed", withLines([](auto& l) { l[4][6] = 0x20; }), {GowinBitstreamFailure::Compressed{}}},
      {"three announced, two follow", withLines([&](auto& l) {
         // The count line now says 3, while the resize keeps frames 0 and 1 and drops the trailer
         // too.
         l[7][3] = 3;
         l.resize(frame(2));
       }),
       {GowinBitstreamFailure::Truncated{3, 2}}},
      {"a data bit of frame 5", withLines([&](auto& l) { l[frame(5)][3] ^= 0x10; }), {GowinBitstreamFailure::FrameCRC{5}}},
      {"a trailing byte of frame 4", withLines([&](auto& l) { l[frame(4)].back() ^= 0x01; }), {GowinBitstreamFailure::FrameCRC{5}}},
      {"an uninterpreted header line", withLines([](auto& l) { l[5][7] ^= 0x01; }), {GowinBitstreamFailure::FrameCRC{0}}},
      {"a frame shorter than its CRC", withLines([&](auto& l) { l[frame(6)].resize(7); }), {GowinBitstreamFailure::FrameCRC{6}}},
  };
  for (const auto& c : cases) {
    const auto parsed = GowinBitstream::parse(c.text);
    ASSERT_FALSE(parsed) << c.what;
    EXPECT_EQ(parsed.error(), c.expected) << c.what << ": " << parsed.error().text();
  }
  const auto unknown = GowinBitstream::parse(GowinFSGenerator{.idcode = 0x0000281B}.text());
  EXPECT_EQ(unknown.error(), (GowinBitstreamFailure{GowinBitstreamFailure::UnknownDevice{0x0000281B}}));
  // The text gives the IDCODE in decimal: 0x281B is 10267.
  EXPECT_EQ(unknown.error().text(), "unknownDevice(10267)");
  EXPECT_EQ((GowinBitstreamFailure{GowinBitstreamFailure::Truncated{3, 2}}).text(), "truncated(expected: 3, found: 2)");
}

TEST(GowinBitstream, LinesOutsideTheCRCMayChange) {
  const GowinFSGenerator generator;
  const auto lines = generator.lines();
  const auto clean = GowinBitstream::parse(GowinFSGenerator::text(lines)).value();
  // The stream carries these header lines, so it changes, but neither the frame CRCs nor the
  // checksum covers them.
  for (const std::size_t changed : {std::size_t(0), std::size_t(2), std::size_t(6)}) {
    auto copy = lines;
    copy[changed][1] ^= 0x40;
    const auto parsed = GowinBitstream::parse(GowinFSGenerator::text(copy));
    ASSERT_TRUE(parsed) << changed;
    EXPECT_NE(parsed->stream, clean.stream);
    EXPECT_EQ(parsed->checksum, clean.checksum);
  }

  // Without CRC a changed frame is taken as it is, and its sum follows.
  const GowinFSGenerator plain{.crc = false};
  auto copy = plain.lines();
  // The same flip gives FrameCRC{5} when the CRC is on.
  copy[GowinFSGenerator::firstFrame + 5][3] ^= 0x10;
  const auto parsed = GowinBitstream::parse(GowinFSGenerator::text(copy));
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->checksum, plain.checksum(copy, 4));
  EXPECT_EQ(parsed->stream, GowinFSGenerator::stream(copy));

  // GW1NS chips are not CRC-checked.
  GowinFSGenerator unchecked{.idcode = 0x0001081B};
  auto gw1ns = unchecked.lines();
  gw1ns[GowinFSGenerator::firstFrame][0] ^= 0x01;
  EXPECT_EQ(GowinBitstream::parse(GowinFSGenerator::text(gw1ns)).error(),
            (GowinBitstreamFailure{GowinBitstreamFailure::UnknownDevice{0x0001081B}}));
}

TEST(GowinBitstream, FrameCountsAndUsercodes) {
  // A count of zero is a valid bitstream with a checksum of 0, not a truncated one.
  const auto none = GowinBitstream::parse(GowinFSGenerator{.frames = 0}.text()).value();
  EXPECT_EQ(none.frames, 0);
  EXPECT_EQ(none.checksum, 0);

  auto lines = GowinFSGenerator{.usercode = 0x1111}.lines();
  // The last eight-byte 0x0A line wins, with its usercode in the final two bytes. The nine-byte
  // line after it is ignored, so the result is 0x2222 and not 0x3333.
  lines.push_back(Bytes{0x0A, 0, 0, 0, 0, 0, 0x22, 0x22});
  lines.push_back(Bytes{0x0A, 0, 0, 0, 0, 0, 0x33, 0x33, 0});
  EXPECT_EQ(GowinBitstream::parse(GowinFSGenerator::text(lines))->usercode, std::optional<std::uint16_t>(0x2222));
  EXPECT_EQ(GowinBitstream::parse(GowinFSGenerator{.usercode = std::nullopt}.text())->usercode, std::nullopt);
}

// The committed file pins the format: the generator must still write it
// byte for byte, and the reader must still read these values from it.
TEST(GowinBitstream, GoldenFile) {
  // Binary mode keeps line endings as they are in the file, which the byte-for-byte comparison
  // needs.
  std::ifstream in(std::string(QUARNEL_TESTS_DIR) + "/configuration/fixtures/golden.fs", std::ios::binary);
  ASSERT_TRUE(in);
  const std::string golden((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // These settings belong to the committed file; changing one means writing the file anew.
  const GowinFSGenerator generator{.idcode = 0x0100581B, .frames = 5, .frameData = 10, .usercode = 0x5A5A, .seed = 7};
  EXPECT_EQ(generator.text(), golden);
  const auto parsed = GowinBitstream::parse(golden);
  ASSERT_TRUE(parsed);
  EXPECT_EQ(parsed->frames, 5);
  EXPECT_EQ(parsed->idcode, 0x0100581Bu);
  EXPECT_EQ(parsed->usercode, std::optional<std::uint16_t>(0x5A5A));
  EXPECT_EQ(parsed->checksum, generator.checksum(generator.lines(), 4));
  // The header and count line take 68 bytes, the five frames 90 and the trailer 32, 190 in all. A
  // frame is 18 bytes: 10 of data and 8 that follow, its CRC among them.
  EXPECT_EQ(parsed->stream.size(), 20u + 4 + 8 + 8 * 4 + 4 + 5 * 18 + 8 + 8 + 16);
}

TEST(GowinBitstreamRealTools, KnownChipsAreGowinChipsForOpenFPGALoader) {
  QUARNEL_NEEDS_PROGRAMS("openFPGALoader");
  const auto listing = test::runShell("openFPGALoader --list-fpga 2>/dev/null", test::ShellErrors::leftAlone).output;
  for (const std::uint32_t idcode :
       {0x0000081Bu, 0x0100381Bu, 0x0100481Bu, 0x0100581Bu, 0x0100681Bu, 0x0100981Bu, 0x0900281Bu}) {
    ASSERT_TRUE(GowinBitstream::leadingBits(idcode));
    const auto at = listing.find(fmt::format("0x{:08x}", idcode));
    ASSERT_NE(at, std::string::npos) << fmt::format("0x{:08x}", idcode);
    // Only the rest of the IDCODE's own line is searched, so another chip's "Gowin" can't satisfy
    // this. On a last line without a newline, substr stops at the end of the listing.
    EXPECT_NE(listing.substr(at, listing.find('\n', at) - at).find("Gowin"), std::string::npos);
  }
}

}  // namespace
}  // namespace quarnel
