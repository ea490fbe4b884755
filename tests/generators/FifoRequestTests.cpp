/*
 * Covers a FIFO request from its stored JSON form to the problems found in it for a given device
 * family. Decoding enforces only that required keys are there and that values have the right type;
 * ranges are left to issues(), which takes the family as text and returns a list in a fixed order.
 * The problem cases run as one parameterized suite, each row giving a request, a family and the
 * exact list expected. A last test covers the address width derived from the depth.
 */
#include "generators/FifoRequest.hpp"
#include "RecordTesting.hpp"

namespace quarnel {
namespace {

using test::keysOf;
using test::throughText;

TEST(FifoRequest, FullRequestSurvivesTheProjectFile) {
  // The levels 0 and -3 must survive unchanged: storage doesn't judge ranges, so a request with a
  // bad level can still be opened and its problem reported.
  const FifoRequest fifo{"rx_fifo", 8, 1024, true, 0, -3};
  EXPECT_EQ(throughText(fifo), fifo);
}

TEST(FifoRequest, MinimalObjectKeepsOptionalsAbsent) {
  auto fifo = decodeJsonText<FifoRequest>(R"({"name":"f","width":8,"depth":16})");
  ASSERT_TRUE(fifo) << fifo.error().description();
  EXPECT_EQ(*fifo, (FifoRequest{"f", 8, 16, std::nullopt, std::nullopt, std::nullopt}));
  EXPECT_EQ(keysOf(encodeJson(*fifo)), (std::vector<std::string>{"depth", "name", "width"}));
}

TEST(FifoRequest, AbsentFlagDiffersFromFalse) {
  const FifoRequest absent{"f", 8, 16, std::nullopt, std::nullopt, std::nullopt};
  auto withFalse = absent;
  // An absent flag and false are different values, and false is written out as a key of its own.
  withFalse.separateClocks = false;
  EXPECT_NE(absent, withFalse);
  EXPECT_EQ(encodeJson(withFalse)["separateClocks"], Json(false));
}

TEST(FifoRequest, RequiredAndTypedValuesAreEnforced) {
  // A width of 8.5 is refused, not cut to 8, and "yes" doesn't count as a boolean.
  for (const char* text : {R"({"width":8,"depth":16})", R"({"name":"f","depth":16})",
                           R"({"name":"f","width":8})", R"({"name":"f","width":8.5,"depth":16})",
                           R"({"name":"f","width":8,"depth":16,"separateClocks":"yes"})"})
    EXPECT_FALSE(decodeJsonText<FifoRequest>(text)) << text;
}

}  // namespace
}  // namespace quarnel

namespace quarnel {
namespace {

using FifoRequestIssue = FifoRequest::Issue;

struct IssueCase {
  // This becomes the end of the generated test's name, so it must be unique in the suite and use
  // only letters, digits and underscores.
  const char* name;
  FifoRequest request;
  const char* family;
  std::vector<FifoRequestIssue> issues;
};

class FifoRequestIssues : public testing::TestWithParam<IssueCase> {};

TEST_P(FifoRequestIssues, InOrder) {
  // The whole vectors are compared, so a missing, extra or reordered issue fails the row.
  EXPECT_EQ(GetParam().request.issues(GetParam().family), GetParam().issues);
}

// Levels that are left out stay absent in the request, which makes issues() fall back on its
// defaults.
FifoRequest fifo(std::int64_t width, std::int64_t depth, std::optional<std::int64_t> full = std::nullopt,
                 std::optional<std::int64_t> empty = std::nullopt) {
  return FifoRequest{"f", width, depth, std::nullopt, full, empty};
}

// A depth out of range, such as 3, hides the level checks, but 100 is in range, so it is reported
// both as no power of two and as a level not below the depth. At depth 4 the default levels
// themselves come to 4 and fail; at depth 8 they pass. On gatemate the width fixes the depth: 8
// bits need 4096 words, 3 bits need 8192, and 40 bits accept 1024. Above 40 bits only the width is
// reported. The family must match exactly, so "GateMate" gets no such checks.
INSTANTIATE_TEST_SUITE_P(
    Cases, FifoRequestIssues,
    testing::Values(
        IssueCase{"valid", fifo(8, 8), "ice40", {}},
        IssueCase{"widthZero", fifo(0, 16), "ice40", {{FifoRequestIssue::WidthOutOfRange{0}}}},
        IssueCase{"width65", fifo(65, 16), "ice40", {{FifoRequestIssue::WidthOutOfRange{65}}}},
        IssueCase{"width64Elsewhere", fifo(64, 16), "ecp5", {}},
        IssueCase{"depth3SkipsLevels", fifo(8, 3), "ice40", {{FifoRequestIssue::DepthOutOfRange{3}}}},
        IssueCase{"depth65536", fifo(8, 65536), "ice40", {}},
        IssueCase{"depth65537", fifo(8, 65537), "ice40", {{FifoRequestIssue::DepthOutOfRange{65537}}}},
        IssueCase{"depth100StillTestsLevels", fifo(8, 100, 100), "ice40",
                  {{FifoRequestIssue::DepthNotPowerOfTwo{100}}, {FifoRequestIssue::AlmostFullOutOfRange{100}}}},
        IssueCase{"depth4DefaultLevels", fifo(8, 4), "ice40",
                  {{FifoRequestIssue::AlmostFullOutOfRange{4}}, {FifoRequestIssue::AlmostEmptyOutOfRange{4}}}},
        IssueCase{"negativeLevel", fifo(8, 16, -1), "ice40", {{FifoRequestIssue::AlmostFullOutOfRange{-1}}}},
        IssueCase{"gateMateWidth8Depth4096", fifo(8, 4096), "gatemate", {}},
        IssueCase{"gateMateWidth8Depth1024", fifo(8, 1024), "gatemate", {{FifoRequestIssue::GateMateDepth{4096}}}},
        IssueCase{"gateMateWidth3", fifo(3, 16), "gatemate", {{FifoRequestIssue::GateMateDepth{8192}}}},
        IssueCase{"gateMateWidth40", fifo(40, 1024), "gatemate", {}},
        IssueCase{"gateMateWidth41", fifo(41, 1024), "gatemate", {{FifoRequestIssue::GateMateWidth{41}}}},
        IssueCase{"gateMateWidth64", fifo(64, 1024), "gatemate", {{FifoRequestIssue::GateMateWidth{64}}}},
        IssueCase{"gateMateIsCaseSensitive", fifo(8, 1024), "GateMate", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FifoRequest, AddressBits) {
  // The result is rounded up for a depth that is no power of two: 100 lies between 64 and 128, so
  // it needs 7 bits.
  for (auto [depth, bits] : {std::pair{4, 2}, {16, 4}, {1024, 10}, {65536, 16}, {100, 7}})
    EXPECT_EQ(fifo(8, depth).addressBits(), bits) << depth;
}

}  // namespace
}  // namespace quarnel
