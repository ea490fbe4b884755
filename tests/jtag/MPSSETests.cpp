/*
 * Checks the command bytes of MPSSE programs, with neither chip nor driver. A program collects
 * commands in bytes; for each answer byte, reads notes the capture it belongs to and how many bits
 * it holds, and captures holds the total bits per capture. decode needs these notes to cut the raw
 * answer apart, so shifts and answers must stay in the same order. The two variants differ in
 * command length, in the TDI level during TMS clocks and in the way they idle.
 */
#include "jtag/MPSSE.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Variant = MPSSE::Variant;
using Read = MPSSE::Program::Read;

// The length byte is the number of clocks minus one, and TMS bits are packed lowest first. High
// speed fits six clocks into one command, full speed cuts after five. Bit 7 is the TDI level: full
// speed sets it by default (0x1F becomes 0x9F), and an explicit false clears it. An empty run adds
// nothing, as a count minus one cannot express zero.
TEST(MPSSEProgram, ClockTMSCutsRunsPerVariant) {
  MPSSE::Program high(Variant::highSpeed);
  high.clockTMS({1, 1, 1, 1, 1, 0});
  EXPECT_EQ(high.bytes, (Bytes{0x4B, 0x05, 0x1F}));
  MPSSE::Program full(Variant::fullSpeed);
  full.clockTMS({1, 1, 1, 1, 1, 0});
  EXPECT_EQ(full.bytes, (Bytes{0x4B, 0x04, 0x9F, 0x4B, 0x00, 0x80}));
  MPSSE::Program explicitTDI(Variant::fullSpeed);
  explicitTDI.clockTMS({1}, false);
  explicitTDI.clockTMS({});
  EXPECT_EQ(explicitTDI.bytes, (Bytes{0x4B, 0x00, 0x01}));
}

// Twelve bits split into a whole byte, three bits and a last bit sent with TMS high. That last bit
// is bit 11 of the data, a 1, hence 0x81. The three answers all belong to capture 0.
TEST(MPSSEProgram, ShiftWithReadAndExit) {
  const Bytes data{0x5A, 0x08};  // bit 11 is 1
  MPSSE::Program high(Variant::highSpeed);
  EXPECT_EQ(high.shift(data, 12, true, true), 0);
  EXPECT_EQ(high.bytes, (Bytes{0x39, 0x00, 0x00, 0x5A, 0x3B, 0x02, 0x08, 0x6B, 0x00, 0x81, 0x4B,
                               0x01, 0x01}));
  EXPECT_EQ(high.reads, (std::vector<Read>{{0, 8}, {0, 3}, {0, 1}}));
  EXPECT_EQ(high.captures, std::vector<std::int64_t>{12});

  MPSSE::Program full(Variant::fullSpeed);
  full.shift(Bytes{0x5A, 0x00}, 12, true, true);
  // The last data bit is 0 here and must go out as 0x01 even on full speed. Only the TMS clocks
  // after it return to the high TDI default.
  EXPECT_EQ(Bytes(full.bytes.end() - 6, full.bytes.end()),
            (Bytes{0x6B, 0x00, 0x01, 0x4B, 0x01, 0x81}));
}

struct ShiftCase {
  const char* name;
  std::int64_t bits;
  bool exit;
  Bytes expected;
};

class MPSSEShift : public testing::TestWithParam<ShiftCase> {};

TEST_P(MPSSEShift, EmitsTheCommands) {
  const auto& c = GetParam();
  MPSSE::Program program(Variant::highSpeed);
  EXPECT_EQ(program.shift(Bytes{0xFF, 0xFF}, c.bits, false, c.exit), std::nullopt);
  EXPECT_EQ(program.bytes, c.expected);
  EXPECT_TRUE(program.reads.empty());
}

// With an exit, one bit is held back for the TMS command, so a full byte becomes 7 bits plus 1 and
// cannot use the byte command. Zero bits emit nothing, not even the exit.
INSTANTIATE_TEST_SUITE_P(
    Cases, MPSSEShift,
    testing::Values(ShiftCase{"OneBitWithExit", 1, true, {0x4B, 0x00, 0x81, 0x4B, 0x01, 0x01}},
                    ShiftCase{"ByteWithoutExit", 8, false, {0x19, 0x00, 0x00, 0xFF}},
                    ShiftCase{"ByteWithExit", 8, true,
                              {0x1B, 0x06, 0xFF, 0x4B, 0x00, 0x81, 0x4B, 0x01, 0x01}},
                    ShiftCase{"Nothing", 0, true, {}}),
    [](const auto& info) { return info.param.name; });

// An empty capture would take an index and shift the numbering of later ones, so the program must
// stay equal to a new one.
TEST(MPSSEProgram, ZeroBitReadMakesNoCapture) {
  MPSSE::Program program;
  EXPECT_EQ(program.shift(Bytes{}, 0, true, false), std::nullopt);
  EXPECT_EQ(program, MPSSE::Program());
}

TEST(MPSSEProgram, LongShiftsSplitAtTheVariantsLimit) {
  MPSSE::Program full(Variant::fullSpeed);
  full.shift(Bytes(100, 0x00), 800, false, false);
  // Full speed carries 61 data bytes per command, so the second one starts at 3 + 61 = 64, with
  // length byte 39 - 1 = 38. High speed stops at 65,536, the most a 16-bit count minus one can
  // express.
  EXPECT_EQ(full.bytes.size(), 3 + 61 + 3 + 39u);
  EXPECT_EQ(full.bytes[64], 0x19);
  EXPECT_EQ(full.bytes[65], 38);
  MPSSE::Program high(Variant::highSpeed);
  high.shift(Bytes(65537, 0x00), 65537 * 8, true, false);
  EXPECT_EQ(high.bytes.size(), 3 + 65536 + 3 + 1u);
  EXPECT_EQ(high.reads.size(), 65537u);
}

// 100 clocks are 12 * 8 + 4. High speed has clock-only commands for both parts; full speed shifts
// twelve 0xFF bytes instead and adds four clocks with TMS low.
TEST(MPSSEProgram, IdleClocks) {
  MPSSE::Program high(Variant::highSpeed);
  high.idleClocks(100);
  EXPECT_EQ(high.bytes, (Bytes{0x8F, 0x0B, 0x00, 0x8E, 0x03}));
  MPSSE::Program full(Variant::fullSpeed);
  full.idleClocks(100);
  Bytes expected{0x19, 0x0B, 0x00};
  expected.insert(expected.end(), 12, 0xFF);
  expected.insert(expected.end(), {0x4B, 0x03, 0x80});
  EXPECT_EQ(full.bytes, expected);
  MPSSE::Program none;
  none.idleClocks(0);
  EXPECT_TRUE(none.bytes.empty());
}

// A partial answer sits in the top bits of its byte: three bits in 0xA0 are 0xA0 >> 5 = 5.
TEST(MPSSEProgram, DecodeCutsAnswersBackIntoCaptures) {
  MPSSE::Program threeBits;
  threeBits.captures = {3};
  threeBits.reads = {{0, 3}};
  EXPECT_EQ(threeBits.decode(Bytes{0xA0}), std::vector<Bytes>{Bytes{0x05}});

  // Two captures interleaved with a whole byte, a 3-bit and a 1-bit answer.
  MPSSE::Program two;
  two.shift(Bytes{0, 0}, 12, true, true);
  two.shift(Bytes{0}, 2, true, false);
  // For the first capture 0x34 is the low byte, 0xA0 gives 5, and 0x80 gives a 1 at bit 3, making
  // 0x0D. The two bits in 0xC0 are the second capture, 3.
  const auto captures = two.decode(Bytes{0x34, 0xA0, 0x80, 0xC0});
  EXPECT_EQ(captures, (std::vector<Bytes>{Bytes{0x34, 0x0D}, Bytes{0x03}}));
  MPSSE::Program writesOnly;
  writesOnly.shift(Bytes{0}, 4, false, false);
  EXPECT_TRUE(writesOnly.decode({}).empty());
}

struct DivisorCase {
  const char* name;
  std::uint32_t hertz;
  Variant variant;
  std::uint16_t value;
  std::uint32_t actual;
};

class MPSSEDivisor : public testing::TestWithParam<DivisorCase> {};

TEST_P(MPSSEDivisor, NeverFasterThanAsked) {
  const auto& c = GetParam();
  EXPECT_EQ(MPSSE::clockDivisor(c.hertz, c.variant), std::pair(c.value, c.actual));
}

// The clock is 30 MHz or 6 MHz divided by the value plus one. For 7 MHz a value of 3 would give
// 7.5 MHz, too fast, so 4 is chosen. Zero hertz takes the largest divisor, 30 MHz / 65,536 = 457
// rounded down.
INSTANTIATE_TEST_SUITE_P(
    Cases, MPSSEDivisor,
    testing::Values(DivisorCase{"OneMHzHigh", 1'000'000, Variant::highSpeed, 29, 1'000'000},
                    DivisorCase{"OneMHzFull", 1'000'000, Variant::fullSpeed, 5, 1'000'000},
                    DivisorCase{"TwoMHzFull", 2'000'000, Variant::fullSpeed, 2, 2'000'000},
                    DivisorCase{"AboveBase", 40'000'000, Variant::highSpeed, 0, 30'000'000},
                    DivisorCase{"ZeroIsSlowest", 0, Variant::highSpeed, 65535, 457},
                    DivisorCase{"BetweenSteps", 7'000'000, Variant::highSpeed, 4, 6'000'000}),
    [](const auto& info) { return info.param.name; });

TEST(MPSSE, CommandsAndHexDump) {
  EXPECT_EQ(MPSSE::divisorCommand(29), (Bytes{0x86, 0x1D, 0x00}));
  EXPECT_EQ(MPSSE::setupCommand(0x08, 0x0B, Variant::highSpeed),
            (Bytes{0x8A, 0x97, 0x8D, 0x85, 0x80, 0x08, 0x0B}));
  EXPECT_EQ(MPSSE::setupCommand(0x08, 0x0B, Variant::fullSpeed),
            (Bytes{0x85, 0x80, 0x08, 0x0B, 0x82, 0x08, 0x0B}));
  EXPECT_EQ(MPSSE::hexDump(Bytes{0xFA, 0x0A}), (std::vector<std::string>{"fa", "0a"}));
}

}  // namespace
}  // namespace quarnel
