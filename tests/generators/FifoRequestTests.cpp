#include "generators/FifoRequest.hpp"
#include "RecordTesting.hpp"

namespace quarnel {
namespace {

using test::keysOf;
using test::throughText;

TEST(FifoRequest, FullRequestSurvivesTheProjectFile) {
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
  withFalse.separateClocks = false;
  EXPECT_NE(absent, withFalse);
  EXPECT_EQ(encodeJson(withFalse)["separateClocks"], Json(false));
}

TEST(FifoRequest, RequiredAndTypedValuesAreEnforced) {
  for (const char* text : {R"({"width":8,"depth":16})", R"({"name":"f","depth":16})",
                           R"({"name":"f","width":8})", R"({"name":"f","width":8.5,"depth":16})",
                           R"({"name":"f","width":8,"depth":16,"separateClocks":"yes"})"})
    EXPECT_FALSE(decodeJsonText<FifoRequest>(text)) << text;
}

}  // namespace
}  // namespace quarnel
