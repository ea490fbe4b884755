/*
 * Checks how .bit files are taken apart and how a bitstream's part name is compared with a
 * project's chip. Small helpers build the files byte by byte, and a table feeds them to parse,
 * which gives a bitstream, nullopt for something that is not a .bit file it knows, or a Truncated
 * failure. The other tests call read, which also accepts data without a header, and partMatches.
 */
#include "configuration/XilinxBitstream.hpp"

#include "configuration/simulated/SimulatedXilinx7.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using ReadFailure = XilinxBitstream::Failure;

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The 13 bytes every ".bit" file starts with.
std::string magic() { return std::string{"\x00\x09\x0f\xf0\x0f\xf0\x0f\xf0\x0f\xf0\x00\x00\x01", 13}; }

// The length takes 16 bits, high byte first: key 'a' with "top" becomes 'a', 0, 3, "top".
std::string field(char key, const std::string& contents) {
  return std::string{key, char(contents.size() >> 8), char(contents.size() & 0xFF)} + contents;
}

// The length is passed apart from the contents so that a case can promise more than the file
// holds, as with 4 for "abc".
std::string dataField(std::uint32_t length, const std::string& contents) {
  return std::string{'e', char(length >> 24), char(length >> 16), char(length >> 8), char(length)} + contents;
}

struct ParseCase {
  std::string name;
  std::string file;
  std::expected<std::optional<XilinxBitstream>, ReadFailure> expected;
};

class XilinxBitstreamParse : public testing::TestWithParam<ParseCase> {};

TEST_P(XilinxBitstreamParse, ReadsTheHeaderOrSaysWhyNot) {
  EXPECT_EQ(XilinxBitstream::parse(bytesOf(GetParam().file)), GetParam().expected);
}

// Kept as std::unexpected so that it compares with the results of both parse and read, whose value
// types differ.
const auto truncated = std::unexpected(ReadFailure{ReadFailure::Truncated{}});

// AllFields shows that a counted NUL at the end of a text is dropped, that a text without one is
// accepted, and that bytes after the data are ignored. A repeated key keeps its last text, and
// absent fields stay nullopt.
INSTANTIATE_TEST_SUITE_P(
    Files, XilinxBitstreamParse,
    testing::Values(
        ParseCase{"TwelveBytes", magic().substr(0, 12), std::nullopt},
        ParseCase{"OtherMagic", std::string{"\x00\x08", 2} + magic().substr(2), std::nullopt},
        ParseCase{"MagicOnly", magic(), truncated},
        ParseCase{"DataOneByteShort", magic() + field('a', "top") + dataField(4, "abc"), truncated},
        ParseCase{"TextPastTheEnd", magic() + std::string{'b', 0, 20} + "7a35t", truncated},
        ParseCase{"UnknownKey", magic() + field('f', "x") + dataField(1, "z"), std::nullopt},
        ParseCase{"AllFields",
                  magic() + field('a', std::string("top\0", 4)) + field('b', std::string("7a35tcsg324\0", 12)) +
                      field('c', "2026/12/17") + field('d', "12:00:00") + dataField(3, "xyz") + "trailing",
                  XilinxBitstream{"top", "7a35tcsg324", "2026/12/17", "12:00:00", bytesOf("xyz")}},
        ParseCase{"DataRightAfterTheDesign", magic() + field('a', "one") + field('a', "two") + dataField(1, "q"),
                  XilinxBitstream{"two", std::nullopt, std::nullopt, std::nullopt, bytesOf("q")}}),
    [](const auto& info) { return info.param.name; });

TEST(XilinxBitstream, AFileWithoutHeaderIsRawDataWhenItHoldsTheSyncWord) {
  // The sync word sits behind 20 filler bytes, so read has to search for it, and the payload keeps
  // the filler.
  const std::string raw = std::string(20, '\xFF') + "\xAA\x99\x55\x66" + std::string(8, '\x20');
  const auto read = XilinxBitstream::read(bytesOf(raw));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->payload, bytesOf(raw));
  EXPECT_FALSE(read->part);
  EXPECT_EQ(XilinxBitstream::read(bytesOf(std::string(40, '\xFF'))),
            std::unexpected(ReadFailure{ReadFailure::NotABitstream{}}));
  EXPECT_EQ(XilinxBitstream::read(bytesOf(magic())), truncated);
  EXPECT_EQ(ReadFailure{ReadFailure::NotABitstream{}}.reason(), "no .bit header and no sync word");
  EXPECT_EQ(ReadFailure{ReadFailure::Truncated{}}.reason(), "its header is cut short");
}

struct PartCase {
  std::string part;
  std::string device;
  std::optional<std::string> package;
  bool matches;
};

TEST(XilinxBitstream, PartMatchesTheProjectsChip) {
  // Letter case, the xc prefix and the ending -1 make no difference. A shared beginning is not
  // enough: xc7a10 does not match 7a100t, nor xc7a35t a part starting with 7a35ti.
  const PartCase cases[] = {
      {"xc7a35tcsg324-1", "XC7A35T", "csg324", true}, {"xc7a35tcsg324-1", "XC7A35T", "cpg236", false},
      {"7a35tcsg324", "xc7a35t", std::nullopt, true}, {"7a100tcsg324", "xc7a10", std::nullopt, false},
      {"7a35ticsg324", "xc7a35t", std::nullopt, false}, {"7a35t", "xc7a35t", "", true},
  };
  for (const auto& c : cases) {
    XilinxBitstream bitstream;
    bitstream.part = c.part;
    EXPECT_EQ(bitstream.partMatches(c.device, c.package), c.matches) << c.part << " " << c.device;
  }
  EXPECT_TRUE(XilinxBitstream{}.partMatches("xc7a35t", "cpg236")) << "a raw file names no part";
}

TEST(XilinxBitstream, ReadsTheFilesTheTestsMake) {
  // This payload starts with the sync word, so a header that went unrecognised would bring back
  // the whole file as raw data; comparing the payload catches that.
  const Bytes payload{0xAA, 0x99, 0x55, 0x66, 0x01};
  const auto read = XilinxBitstream::read(bytesOf(test::SimulatedXilinx7::bitFile(payload)));
  ASSERT_TRUE(read);
  EXPECT_EQ(read->payload, payload);
  EXPECT_EQ(read->part, "7a35tcpg236");
}

}  // namespace
}  // namespace quarnel
