/*
 * Scans JSON texts, some cut off or malformed, for the id of the outermost object. One
 * parameterised test takes the table's rows, scans a text whole and then byte by byte, and expects
 * the same answers both ways. Ids nested deeper, inside strings, in a batch array or after the
 * first object has closed must not count.
 */
#include "support/JsonIdScanner.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

struct IdScan {
  const char* name;
  std::string text;
  bool hasId;
  // The id as spelled in the text, quotes and escapes included. It is none while hasId is true for
  // an object id or a 5000-character string.
  std::optional<std::string> idText;
};

class JsonIdScan : public testing::TestWithParam<IdScan> {};

TEST_P(JsonIdScan, FindsTheTopLevelIdOfBrokenText) {
  const auto& c = GetParam();
  const auto whole = JsonIdScanner::scan(c.text);
  EXPECT_EQ(whole.hasId(), c.hasId);
  EXPECT_EQ(whole.idText(), c.idText);
  // A byte at a time, as a stream delivers it, finds the same.
  JsonIdScanner bytes;
  for (char ch : c.text) bytes.feed(std::string_view(&ch, 1));
  // In cutAfterId the text stops right after the 5, so the end of input is what shows the number
  // is complete.
  bytes.finish();
  EXPECT_EQ(bytes.hasId(), c.hasId);
  EXPECT_EQ(bytes.idText(), c.idText);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonIdScan,
    testing::Values(
        IdScan{"number", R"({"jsonrpc":"2.0","id":12,"method":"ping"})", true, "12"},
        IdScan{"stringWithEscapes", R"( { "id" : "a\"}\\" , "x":1e400})", true, R"("a\"}\\")"},
        IdScan{"afterCutSurrogate", R"({"params":{"name":"tang nano \ud83d"},"id":"7"})", true, R"("7")"},
        IdScan{"nestedIdIsNotIt", R"({"params":{"id":1,"s":"\"id\":2"},"method":"m"})", false, std::nullopt},
        IdScan{"afterDeepNesting", R"({"p":)" + std::string(1000, '[') + R"("]")" + std::string(1000, ']') + R"(,"id":-3})",
               true, "-3"},
        IdScan{"objectId", R"({"id":{"a":1},"method":"m"})", true, std::nullopt},
        IdScan{"hugeNumberId", R"({"id":1e400})", true, "1e400"},
        IdScan{"cutAfterId", R"({"id":5)", true, "5"},
        IdScan{"overlongId", R"({"id":")" + std::string(5000, 'x') + R"("})", true, std::nullopt},
        IdScan{"lastIdWins", R"({"id":1,"id":"two"})", true, R"("two")"},
        IdScan{"keyLikeId", R"({"identity":1,"idx":[2]})", false, std::nullopt},
        IdScan{"batch", R"([{"id":1}])", false, std::nullopt},
        IdScan{"afterObjectEnds", R"({"a":1} {"id":2})", false, std::nullopt},
        IdScan{"notJson", "not json", false, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quarnel
