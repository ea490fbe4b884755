/*
 * Checks the LAProtocol functions that turn statuses, commands and samples into bytes and back,
 * and the LAReadout table of chip JTAG access. They are tested on literal values without a
 * transport, so the expected bytes here also document the wire format. Multi-byte values are
 * little-endian, and bit 0 is the lowest bit of the first byte.
 */
#include "readout/LAProtocol.hpp"

#include "instruments/InstrumentConstants.hpp"
#include "instruments/LAReadout.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Bytes = LAProtocol::Bytes;
using ProtocolFailure = LAProtocol::Failure;

// Lays the word out with its lowest byte first. Sizes below 8 cut off the high bytes and larger
// ones add zeros; the bound of 8 also keeps the shift below the word's 64 bits.
Bytes wordBytes(std::uint64_t word, std::size_t size = 8) {
  Bytes bytes(size, 0);
  for (std::size_t i = 0; i < 8 && i < size; ++i) bytes[i] = static_cast<std::uint8_t>(word >> (8 * i));
  return bytes;
}

TEST(LAProtocol, StatusWordsRoundTripAndAreFoundAtAnyOffset) {
  // A pre-trigger count of 65536 with 16 address bits needs a seventeenth bit, so this also checks
  // that the count field can hold a full memory.
  const LAProtocol::Status status{1, true, false, 0x1234, 65536, 16, 1023};
  const auto word = LAProtocol::statusWord(status);
  EXPECT_EQ(word & 0xFF, InstrumentConstants::statusMarker);
  EXPECT_EQ(LAProtocol::decodeStatus(word).value(), status);
  EXPECT_EQ(LAProtocol::decodeStatus(word & ~std::uint64_t{0xFF}).error(), ProtocolFailure{ProtocolFailure::NoMagic{}});
  // The version sits in bits 8 to 11, and this replaces it with 2 while the marker stays. Decoding
  // names the version, but the search through a reply reports only that no status was found.
  const auto version2 = (word & ~std::uint64_t{0xF00}) | 0x200;
  EXPECT_EQ(LAProtocol::decodeStatus(version2).error(), ProtocolFailure{ProtocolFailure::UnsupportedVersion{2}});
  EXPECT_EQ(LAProtocol::findStatus(wordBytes(version2), 64).error(), ProtocolFailure{ProtocolFailure::NoMagic{}});

  // Shifted by 3 bits inside a 72-bit reply.
  Bytes shifted(9, 0);
  // Bit i of the word moves to bit i + 3 of the reply: bit 7, for example, lands at 10, which is
  // bit 2 of byte 1.
  for (int i = 0; i < 64; ++i)
    if ((word >> i) & 1) shifted[static_cast<std::size_t>((i + 3) / 8)] |= static_cast<std::uint8_t>(1 << ((i + 3) % 8));
  const auto found = LAProtocol::findStatus(shifted, 72);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->offset, 3);
  EXPECT_EQ(found->status, status);
  // One bit is missing, but the failure counts whole bytes, so needed and received both read 8.
  EXPECT_EQ(LAProtocol::findStatus(wordBytes(word), 63).error(), (ProtocolFailure{ProtocolFailure::ShortReply{8, 8}}));
}

TEST(LAProtocol, CommandWordsFillTheRegister) {
  // The code takes the first byte and the address the next three, lowest byte first; the rest of
  // the register is zero. A register of 7 bits cannot hold the code, so the command comes out
  // empty.
  EXPECT_EQ(LAProtocol::command(2, 5, 72), (Bytes{0x02, 0x05, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(LAProtocol::command(1, 99, 24), (Bytes{0x01, 0, 0}));
  EXPECT_EQ(LAProtocol::command(2, 0x123456, 64), (Bytes{0x02, 0x56, 0x34, 0x12, 0, 0, 0, 0}));
  EXPECT_TRUE(LAProtocol::command(0, 0, 7).empty());
  // Three samples need four commands, as each reply comes one scan late. The addresses wrap from
  // 1023 to 0, and the closing code 0 asks for the status while fetching the last sample.
  const auto commands = LAProtocol::readCommands(1023, 3, 1024, 64);
  ASSERT_EQ(commands.size(), 4u);
  EXPECT_EQ(commands[0], LAProtocol::command(2, 1023, 64));
  EXPECT_EQ(commands[1], LAProtocol::command(2, 0, 64));
  EXPECT_EQ(commands[2], LAProtocol::command(2, 1, 64));
  EXPECT_EQ(commands[3], LAProtocol::command(0, 0, 64));
  EXPECT_EQ(LAProtocol::readCommands(0, 0, 1024, 64).size(), 1u);
}

TEST(LAProtocol, SamplesAreCutAndMasked) {
  // Bits 4 to 12 are nine ones: eight fill the first byte and the ninth is alone in the second.
  EXPECT_EQ(LAProtocol::bits({0xFF, 0xFF}, 4, 9), (Bytes{0xFF, 0x01}));
  EXPECT_EQ(LAProtocol::bits({0xAB}, 0, 16), (Bytes{0xAB, 0x00})) << "bits beyond the end read as zero";
  EXPECT_EQ(LAProtocol::word({0x00, 0x80}, 15, 64), 1u);
  // The first reply predates the first read command and is dropped. The second is 0x1234, cut to
  // 12 bits: 0x234.
  const auto samples = LAProtocol::samplesFromReplies({{0xAA, 0xAA}, {0x34, 0x12}, {0xFF, 0xFF}}, 12, 0);
  EXPECT_EQ(samples, (std::vector<Bytes>{{0x34, 0x02}, {0xFF, 0x0F}}));

  // A 9-bit sample occupies two whole bytes, so 8 samples use 16 of the 20 bytes and 11 would need
  // 22.
  Bytes reply(20, 0xFF);
  const auto split = LAProtocol::splitSamples(reply, 9, 8);
  ASSERT_TRUE(split.has_value());
  EXPECT_EQ(split->size(), 8u);
  EXPECT_EQ(split->back(), (Bytes{0xFF, 0x01}));
  EXPECT_EQ(LAProtocol::splitSamples(reply, 9, 11).error(), (ProtocolFailure{ProtocolFailure::ShortReply{22, 20}}));
  EXPECT_EQ(LAProtocol::threeBytes(0x12345678), (Bytes{0x78, 0x56, 0x34}));
}

TEST(LAProtocol, AcknowledgementsAndLayouts) {
  // Only the first byte is judged; what follows it is ignored.
  EXPECT_TRUE(LAProtocol::checkAcknowledge({'K', 'x'}).has_value());
  EXPECT_EQ(LAProtocol::checkAcknowledge({'Q'}).error(), ProtocolFailure{ProtocolFailure::UnexpectedReply{'Q'}});
  EXPECT_EQ(LAProtocol::checkAcknowledge({}).error(), (ProtocolFailure{ProtocolFailure::ShortReply{1, 0}}));

  LogicAnalyzerLayout layout;
  // The lanes add up to 12 bits, which must equal the width in the status, the last of its fields.
  layout.lanes = {{"a", 0, 8}, {"b", 8, 4}};
  layout.addressBits = 10;
  layout.preTrigger = 256;
  LAProtocol::Status status{1, false, true, 5, 10, 10, 12};
  EXPECT_TRUE(LAProtocol::checkLayout(layout, status).has_value());
  status.width = 13;
  EXPECT_EQ(LAProtocol::checkLayout(layout, status).error(), (ProtocolFailure{ProtocolFailure::LayoutMismatch{13, 10}}));
  // The start is 5 - 10 = -5, which wraps to 1019 of 1024, and the count is 1024 - 256 + 10 = 778.
  // With the full pre-trigger of 256 the window covers the whole memory.
  EXPECT_EQ(LAProtocol::readWindow(status, layout), (LAProtocol::Window{1019, 778, 1024}));
  status.preCount = 256;
  EXPECT_EQ(LAProtocol::readWindow(status, layout), (LAProtocol::Window{773, 1024, 1024}));
}

TEST(LAReadout, ChipJTAGByFamily) {
  EXPECT_EQ(LAReadout::chipJTAG("ecp5"), LAReadout::ChipJTAG{LAReadout::ChipJTAG::Primitive{}});
  EXPECT_EQ(LAReadout::chipJTAG("xilinx7"), LAReadout::ChipJTAG{LAReadout::ChipJTAG::BSCANE2{}});
  EXPECT_EQ(LAReadout::chipJTAG("gatemate")->pins(),
            (LAReadout::JTAGPins{"IO_WA_A5", "IO_WA_B4", "IO_WA_A4", "IO_WA_B3"}));
  // Family names are matched with their exact case, and an unknown family gives no value rather
  // than a default.
  for (const char* family : {"ice40", "gowin", "", "ECP5"}) EXPECT_FALSE(LAReadout::chipJTAG(family)) << family;
  // The fourth pin is absent, and a partial set of pins must not decode.
  EXPECT_FALSE(decodeJson<LAReadout::JTAGPins>(Json{{"tck", "a"}, {"tms", "b"}, {"tdi", "c"}}));
}

}  // namespace
}  // namespace quarnel
