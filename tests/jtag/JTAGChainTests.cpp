/*
 * Checks how a scan chain is built from the IDCODEs found, the measured total of instruction
 * register bits, the target's IDCODE and a rule that gives a length or nothing for each IDCODE. A
 * table of cases feeds make() and compares either the whole chain or the exact failure. Chains
 * written out directly then check the failure texts and the bytes of the configuration payload.
 */
#include "jtag/JTAGChain.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using JTAGChainFailure = JTAGChain::Failure;

// The rule of native Gowin loads: 8 bits for the target, unknown otherwise.
JTAGChain::IRRule gowinRule(std::uint32_t target) {
  // The target is captured by value because the returned rule outlives this call.
  return [target](std::uint32_t idcode) -> std::optional<std::int64_t> {
    if (JTAGChain::idcodesMatch(idcode, target)) return 8;
    return std::nullopt;
  };
}

constexpr std::uint32_t gowin = 0x0100981B;
constexpr std::uint32_t other = 0x0362D093;

struct ChainCase {
  const char* name;
  std::vector<std::uint32_t> idcodes;
  std::int64_t total;
  std::uint32_t target;
  JTAGChain::IRRule rule;
  std::expected<JTAGChain, JTAGChainFailure> expected;
};

class JTAGChainMake : public testing::TestWithParam<ChainCase> {};

TEST_P(JTAGChainMake, BuildsOrFails) {
  const auto& c = GetParam();
  const auto chain = JTAGChain::make(c.idcodes, c.total, c.target, c.rule);
  EXPECT_EQ(chain, c.expected) << (chain ? "chain" : chain.error().text());
}

const auto eight = [](std::uint32_t) -> std::optional<std::int64_t> { return 8; };

// One unknown length is worked out as the total less the known ones: 20 - 16 = 4 and 13 - 8 = 5.
// The remainder must lie in 1 to 32, so 8 - 8 = 0 and 41 - 8 = 33 both fail as a mismatch that
// names the known sum and the total. Two unknown lengths can't be told apart and fail with their
// IDCODEs. When every length is known, the sum must equal the total. The target match ignores the
// top four bits, and its first match becomes the active device.
INSTANTIATE_TEST_SUITE_P(
    Cases, JTAGChainMake,
    testing::Values(
        ChainCase{"Empty", {}, 8, gowin, gowinRule(gowin), std::unexpected(JTAGChainFailure{JTAGChainFailure::Empty{}})},
        ChainCase{"VersionFieldIgnored", {0x1362D093}, 6, 0x0362D093,
                  [](std::uint32_t) -> std::optional<std::int64_t> { return 6; },
                  JTAGChain{{{0x1362D093, 6}}, 0}},
        ChainCase{"FirstOfTwoMatchesIsActive", {other, gowin, gowin}, 20, gowin, gowinRule(gowin),
                  JTAGChain{{{other, 4}, {gowin, 8}, {gowin, 8}}, 1}},
        ChainCase{"TargetZeroMissing", {gowin, other}, 14, 0, gowinRule(gowin),
                  std::unexpected(JTAGChainFailure{JTAGChainFailure::TargetMissing{0, {gowin, other}}})},
        ChainCase{"OneOpenTakesTheRest", {gowin, other}, 13, gowin, gowinRule(gowin),
                  JTAGChain{{{gowin, 8}, {other, 5}}, 0}},
        ChainCase{"RestZero", {gowin, other}, 8, gowin, gowinRule(gowin),
                  std::unexpected(JTAGChainFailure{JTAGChainFailure::IRMismatch{8, 8}})},
        ChainCase{"RestAbove32", {gowin, other}, 41, gowin, gowinRule(gowin),
                  std::unexpected(JTAGChainFailure{JTAGChainFailure::IRMismatch{8, 41}})},
        ChainCase{"TwoOpen", {gowin, other, 0}, 16, gowin, gowinRule(gowin),
                  std::unexpected(JTAGChainFailure{JTAGChainFailure::UnknownIRLengths{{other, 0}}})},
        ChainCase{"NoneOpenSumDiffers", {gowin, other}, 15, gowin, eight,
                  std::unexpected(JTAGChainFailure{JTAGChainFailure::IRMismatch{16, 15}})}),
    [](const auto& info) { return info.param.name; });

TEST(JTAGChain, FailureTexts) {
  EXPECT_EQ((JTAGChainFailure{JTAGChainFailure::IRMismatch{8, 14}}.text()), "irMismatch(known: 8, chain: 14)");
  EXPECT_EQ((JTAGChainFailure{JTAGChainFailure::TargetMissing{0, {1, 2}}}.text()),
            "targetMissing(expected: 0, found: [1, 2])");
  EXPECT_EQ(JTAGChainFailure{JTAGChainFailure::UnknownIRLengths{{3}}}.text(), "unknownIRLengths([3])");
  EXPECT_EQ(JTAGChainFailure{JTAGChainFailure::Empty{}}.text(), "empty");
}

TEST(JTAGChain, VXJTAGPayload) {
  const JTAGChain chain{{{1, 6}, {2, 8}}, 1};
  // The payload is the device count, the active index, then for each device its length byte and a
  // four-byte little-endian mask of that many ones: 6 gives 0x3F, 8 gives 0xFF.
  EXPECT_EQ(chain.vxjtagConfigPayload(),
            (Bytes{0x02, 0x01, 0x06, 0x3F, 0x00, 0x00, 0x00, 0x08, 0xFF, 0x00, 0x00, 0x00}));
  const JTAGChain wide{{{1, 32}, {2, 40}}, 0};
  const auto payload = wide.vxjtagConfigPayload().value();
  // The first mask follows the count, index and length bytes; a length of 32 fills it.
  EXPECT_EQ(Bytes(payload.begin() + 3, payload.begin() + 7), (Bytes{0xFF, 0xFF, 0xFF, 0xFF}));
  // A length of 300 doesn't fit its one byte, so there is no payload at all.
  EXPECT_EQ((JTAGChain{{{1, 300}}, 0}.vxjtagConfigPayload()), std::nullopt);
}

}  // namespace
}  // namespace quarnel
