/*
 * Checks how JSON texts, Json trees and typed records turn into one another, and the two shortcuts
 * that pick one value out of a text. Records state their keys in free readJson and writeJson
 * functions, chosen by overload on the record type. A text reaches a record directly or by way of
 * a parsed tree, and several tests hold these two paths to the same values and the same errors.
 * Failures come back as a JsonError with a kind and a key path.
 */
#include "support/Json.hpp"

#include <gtest/gtest.h>

#include <set>

namespace quarnel {
namespace {

enum class Colour { red, darkBlue };
// Chosen through the type of the unnamed Colour parameter, whose value is not used. Spellings must
// match exactly: "Red" is refused as dataCorrupted.
constexpr auto jsonNames(Colour) {
  return std::array{std::pair{Colour::red, std::string_view("red")},
                    std::pair{Colour::darkBlue, std::string_view("dark-blue")}};
}

struct Inner {
  std::int64_t count = 0;
  std::vector<std::string> tags;
  friend bool operator==(const Inner&, const Inner&) = default;
};
void readJson(JsonIn& in, Inner& v) {
  in.required("count", v.count);
  in.fallback("tags", v.tags);
}
void writeJson(JsonOut& out, const Inner& v) {
  out.put("count", v.count);
  out.put("tags", v.tags);
}

struct Outer {
  std::string name;
  std::optional<Colour> colour;
  std::optional<std::vector<Inner>> inners;
  Inner first;
  double ratio = 0.5;
  friend bool operator==(const Outer&, const Outer&) = default;
};
// For required a null counts as a missing key, while optional takes null or an absent key as none.
// What fallback keeps is the member's own initialiser, so changing 0.5 in Outer changes what a
// document without ratio decodes to.
void readJson(JsonIn& in, Outer& v) {
  in.required("name", v.name);
  in.optional("colour", v.colour);
  in.optional("inners", v.inners);
  in.required("first", v.first);
  in.fallback("ratio", v.ratio);
}
void writeJson(JsonOut& out, const Outer& v) {
  out.put("name", v.name);
  out.put("colour", v.colour);
  // An optional without a value writes no key, and an empty list writes []. Writing both alike
  // would lose the difference on the next read.
  out.put("inners", v.inners);
  out.put("first", v.first);
  out.put("ratio", v.ratio);
}

TEST(JsonReading, LenientDocumentReadsWithDefaults) {
  auto outer = decodeJsonText<Outer>(R"({"name":"a","first":{"count":3},"extra":[1,2],"colour":null})");
  ASSERT_TRUE(outer) << outer.error().description();
  EXPECT_EQ(outer->name, "a");
  EXPECT_FALSE(outer->colour);
  EXPECT_FALSE(outer->inners);
  EXPECT_EQ(outer->first.count, 3);
  EXPECT_DOUBLE_EQ(outer->ratio, 0.5);
}

TEST(JsonReading, AbsentAndEmptyListsStayApart) {
  auto empty = decodeJsonText<Outer>(R"({"name":"a","first":{"count":1},"inners":[]})");
  ASSERT_TRUE(empty);
  ASSERT_TRUE(empty->inners);
  EXPECT_TRUE(empty->inners->empty());
  const Json written = encodeJson(*empty);
  EXPECT_EQ(written["inners"], Json::array());
  auto absent = decodeJsonText<Outer>(R"({"name":"a","first":{"count":1}})");
  EXPECT_FALSE(encodeJson(*absent).contains("inners"));
  EXPECT_NE(*empty, *absent);
}

struct FailureCase {
  const char* name;
  const char* text;
  JsonError::Kind kind;
  const char* path;
};

class JsonReadingFailures : public testing::TestWithParam<FailureCase> {};

TEST_P(JsonReadingFailures, NameKindAndKeyPath) {
  auto outer = decodeJsonText<Outer>(GetParam().text);
  ASSERT_FALSE(outer);
  EXPECT_EQ(outer.error().kind, GetParam().kind);
  EXPECT_EQ(outer.error().path, GetParam().path);
  EXPECT_NE(outer.error().description().find(GetParam().path), std::string::npos);
}

// The kind follows the cause: 1.5 for count is a number but not a whole one, so dataCorrupted,
// while 1 for name is the wrong type, so typeMismatch. In the tags ["x",2] element 0 reads and
// element 1 fails, which gives first.tags[1].
INSTANTIATE_TEST_SUITE_P(
    Cases, JsonReadingFailures,
    testing::Values(
        FailureCase{"missingKey", R"({"first":{"count":1}})", JsonError::Kind::keyNotFound, "name"},
        FailureCase{"nullRequired", R"({"name":null,"first":{"count":1}})", JsonError::Kind::keyNotFound, "name"},
        FailureCase{"nestedMissing", R"({"name":"a","first":{}})", JsonError::Kind::keyNotFound, "first.count"},
        FailureCase{"wrongType", R"({"name":1,"first":{"count":1}})", JsonError::Kind::typeMismatch, "name"},
        FailureCase{"elementType", R"({"name":"a","first":{"count":1,"tags":["x",2]}})",
                    JsonError::Kind::typeMismatch, "first.tags[1]"},
        FailureCase{"listElementRecord", R"({"name":"a","first":{"count":1},"inners":[{"count":1},{}]})",
                    JsonError::Kind::keyNotFound, "inners[1].count"},
        FailureCase{"fractionForInteger", R"({"name":"a","first":{"count":1.5}})",
                    JsonError::Kind::dataCorrupted, "first.count"},
        FailureCase{"unknownEnum", R"({"name":"a","colour":"Red","first":{"count":1}})",
                    JsonError::Kind::dataCorrupted, "colour"},
        FailureCase{"notAnObject", R"([1])", JsonError::Kind::typeMismatch, ""},
        FailureCase{"syntax", R"({"name":)", JsonError::Kind::syntax, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(JsonReading, EnumSpellingsRoundTrip) {
  Outer outer{.name = "n", .colour = Colour::darkBlue, .inners = {}, .first = {}, .ratio = 2};
  const Json json = encodeJson(outer);
  EXPECT_EQ(json["colour"], "dark-blue");
  EXPECT_EQ(decodeJson<Outer>(json).value(), outer);
}

TEST(JsonReading, WholeFloatReadsAsInteger) {
  EXPECT_EQ(decodeJson<std::int64_t>(Json(4.0)).value(), 4);
  // 1 << 40 is 1,099,511,627,776, past the int32 maximum of 2,147,483,647: the decode fails and
  // does not cut the value down.
  EXPECT_FALSE(decodeJson<std::int32_t>(Json(std::int64_t{1} << 40)));
}

TEST(JsonParsing, RefusesNestingBeyondTheLimit) {
  const std::string deep = std::string(300, '[') + std::string(300, ']');
  auto parsed = parseJson(deep);
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error().kind, JsonError::Kind::tooDeep);
  // Brackets inside a string are plain characters and add no depth.
  const std::string inString = "[\"" + std::string(300, '[') + "\"]";
  EXPECT_TRUE(parseJson(inString));
  // The limit is inclusive: with 8 allowed, 8 nested arrays parse and 9 fail.
  for (const int depth : {1, 8, 9}) {
    const std::string nested = std::string(depth, '[') + std::string(depth, ']');
    auto atDepth = parseJson(nested, 8);
    EXPECT_EQ(atDepth.has_value(), depth <= 8) << depth;
    if (!atDepth) {
      EXPECT_EQ(atDepth.error().kind, JsonError::Kind::tooDeep);
    }
  }
  // Objects and arrays both count: object, array, object, array, array makes 5, one past the
  // limit. The next text has one array fewer and just fits.
  EXPECT_EQ(parseJson(R"({"a":[{"b":[[1]]}]})", 4).error().kind, JsonError::Kind::tooDeep);
  EXPECT_TRUE(parseJson(R"({"a":[{"b":[1]}]})", 4));
}

TEST(JsonParsing, FailuresNameTheirPositionAndNeverThrow) {
  // A number beyond the range of a double is a failure of the text like any
  // other: the position is where the number ends.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"1e400", "near byte 5."},
      {R"({"schema":1,"x":1e400})", "near byte 21."},
      {"[-1e999]", "near byte 7."},
      {R"({"name":)", "near byte 9."},
  };
  // Bytes count from 1: in the second text 1e400 takes up bytes 17 to 21. The cut text has 8 bytes
  // and names byte 9, one past its end.
  for (const auto& [text, where] : cases) {
    auto parsed = parseJson(text);
    ASSERT_FALSE(parsed) << text;
    EXPECT_EQ(parsed.error().kind, JsonError::Kind::syntax);
    EXPECT_TRUE(parsed.error().detail.ends_with(where)) << parsed.error().detail;
  }
  // The schema stands before the broken number, yet a text that does not parse as a whole gives
  // none.
  EXPECT_EQ(probeSchemaText(R"({"schema":1,"x":1e400})"), std::nullopt);
  EXPECT_FALSE(decodeJsonText<Outer>(R"({"name":"a","ratio":1e400})"));
}

// The same value with the same kinds of numbers all the way down.
bool sameTree(const Json& a, const Json& b) {
  // Signed and unsigned integers of the same value print alike, so comparing the dumps would miss
  // a difference of kind; hence the type check at this node and, by recursion, below it.
  if (a.type() != b.type() || a.dump() != b.dump()) return false;
  if (a.is_structured()) {
    // Equal dumps mean equally many children, so ib can't run out before ia. The dumps have
    // compared the keys too, which the loop does not visit.
    auto ib = b.begin();
    for (auto ia = a.begin(); ia != a.end(); ++ia, ++ib)
      if (!sameTree(*ia, *ib)) return false;
  }
  return true;
}

TEST(JsonParsing, ReadsEveryTextAsNlohmannReadsIt) {
  // parseJson reads large documents with simdjson; what it makes of a text,
  // or whether it refuses it, must not differ from nlohmann's own parser.
  const std::string_view cases[] = {
      R"({"b":[1,-2,3.5,1e3,true,false,null],"a":{"x":"y"}})",
      R"({"k":1,"k":2})",
      "18446744073709551615",
      "18446744073709551616",
      "-9223372036854775808",
      "-0",
      "[-0,-0.0,0e0,-0e1]",
      R"(["\u00e9\ud83d\ude00","a\u0000b","\"\\\/\b\f\n\r\t"])",
      "\xEF\xBB\xBF{\"bom\":1}",
      " \t\r\n[ 1 , 2 ]\n",
      R"(["\ud800"])",
      "[1,2,]",
      "[NaN]",
      "1e400",
      "[1,2",
      "\"\xC3\x28\"",
      "{} {}",
      "",
  };
  // The integers above sit where the kind changes: 18446744073709551615 is the largest unsigned
  // 64-bit value, and nlohmann reads the next one up as a double.
  for (const auto text : cases) {
    const auto ours = parseJson(text);
    const Json theirs = Json::parse(text, nullptr, /*allow_exceptions=*/false);
    ASSERT_EQ(ours.has_value(), !theirs.is_discarded()) << text;
    if (ours) { EXPECT_TRUE(sameTree(*ours, theirs)) << text << " read as " << ours->dump(); }
  }
}

// Read straight from simdjson's document, a text must decode as its tree
// does: the same values, or the same first failure with the same path.
struct Mixed {
  std::optional<std::map<std::string, Inner>> byName;
  std::optional<std::int64_t> signedNumber;
  std::optional<std::uint32_t> unsignedNumber;
  std::optional<double> ratio;
  std::optional<Json> raw;
  std::optional<Date> when;
  friend bool operator==(const Mixed&, const Mixed&) = default;
};
void readJson(JsonIn& in, Mixed& v) {
  in.optional("byName", v.byName);
  in.optional("signedNumber", v.signedNumber);
  in.optional("unsignedNumber", v.unsignedNumber);
  in.optional("ratio", v.ratio);
  in.optional("raw", v.raw);
  in.optional("when", v.when);
}

struct Long {
  std::vector<Inner> many;
  friend bool operator==(const Long&, const Long&) = default;
};
void readJson(JsonIn& in, Long& v) { in.requiredList("many", v.many); }

// Decodes one text along both paths and compares the outcomes. The text must parse, or the helper
// ends early, though its caller goes on. It shows that the paths agree, not that either is right,
// so expected values need checks of their own.
template <class T>
void expectBothReadingsAgree(const std::string& text) {
  const auto fromText = decodeJsonText<T>(text, DateStrategy::iso8601);
  const auto tree = parseJson(text);
  ASSERT_TRUE(tree) << text;
  const auto fromTree = decodeJson<T>(*tree, DateStrategy::iso8601);
  EXPECT_EQ(fromText.has_value(), fromTree.has_value()) << text;
  if (!fromText && !fromTree) {
    EXPECT_EQ(fromText.error(), fromTree.error())
        << text << ": " << fromText.error().description() << " / " << fromTree.error().description();
  } else if (fromText && fromTree) {
    EXPECT_TRUE(*fromText == *fromTree) << text;
  }
}

TEST(JsonReading, TextAndTreeReadAlike) {
  const std::string_view cases[] = {
      R"({"byName":{"z":{"count":1},"a":{"count":2,"tags":["t"]}}})",
      R"({"byName":{"z":{},"a":{}}})",                     // the first failure in the keys' order
      R"({"byName":{"a":{},"a":{"count":2}}})",            // a key given twice keeps its last value
      R"({"signedNumber":-1,"signedNumber":"x"})",
      R"({"byName":[1]})",
      R"({"signedNumber":9223372036854775807,"unsignedNumber":4294967295,"ratio":3})",
      R"({"signedNumber":18446744073709551615})",
      R"({"unsignedNumber":-5})",
      R"({"unsignedNumber":2.5})",
      R"({"signedNumber":true})",
      R"({"ratio":"x"})",
      R"({"raw":{"b":[1,-2,3.5,"x",null,true],"a":{}}})",
      R"({"when":"2026-12-16T21:18:49Z"})",
      R"({"when":5})",
      R"([])",
      R"({"byName":null,"ratio":null})",
  };
  // 9223372036854775807 and 4294967295 are the largest values their fields hold, while
  // 18446744073709551615 is too large for signedNumber. Where z stands before a in the text, both
  // paths must still report the same failure.
  for (const auto text : cases) expectBothReadingsAgree<Mixed>(std::string(text));
}

TEST(JsonReading, LongListsReadOnThreadsFailAtTheFirstBrokenElement) {
  // Indexes in broken become {} and so lack the required count; the other records hold their own
  // index as count.
  const auto list = [](std::set<int> broken) {
    std::string text = R"({"many":[)";
    for (int i = 0; i < 2000; ++i)
      text += (i ? "," : "") + (broken.contains(i) ? std::string("{}") : "{\"count\":" + std::to_string(i) + "}");
    return text + "]}";
  };
  expectBothReadingsAgree<Long>(list({}));
  const auto read = decodeJsonText<Long>(list({}));
  ASSERT_TRUE(read);
  ASSERT_EQ(read->many.size(), 2000u);
  EXPECT_EQ(read->many[1999].count, 1999);
  for (const auto& broken : {std::set<int>{1500, 700}, std::set<int>{3}, std::set<int>{1999}}) {
    const auto failed = decodeJsonText<Long>(list(broken));
    ASSERT_FALSE(failed);
    // A std::set is sorted, so begin() is the lowest broken index: {1500, 700} must fail at
    // many[700].count, even if a thread gets to 1500 earlier.
    EXPECT_EQ(failed.error().path, "many[" + std::to_string(*broken.begin()) + "].count");
    expectBothReadingsAgree<Long>(list(broken));
  }
  expectBothReadingsAgree<Long>(R"({"many":{}})");
  expectBothReadingsAgree<Long>(R"({"few":[]})");
}

TEST(JsonSchemaProbe, ReadsOnlyTheSchema) {
  EXPECT_EQ(probeSchemaText(R"({"schema":2,"name":5})"), 2);
  EXPECT_EQ(probeSchemaText(R"({"schema":"2"})"), std::nullopt);
  EXPECT_EQ(probeSchemaText(R"({"name":"x"})"), std::nullopt);
  EXPECT_EQ(probeSchemaText("not json"), std::nullopt);
}

TEST(JsonDates, BothStrategiesRoundTrip) {
  const Date date = *parseISO8601("2026-12-16T21:18:49Z");
  EXPECT_EQ(encodeJson(date, DateStrategy::iso8601), "2026-12-16T21:18:49Z");
  const Json numeric = encodeJson(date, DateStrategy::deferredToDate);
  EXPECT_TRUE(numeric.is_number());
  // Without a strategy decodeJson reads the numeric form; the ISO text needs iso8601 named on both
  // sides.
  EXPECT_EQ(decodeJson<Date>(numeric).value(), date);
  EXPECT_FALSE(decodeJson<Date>(Json("yesterday"), DateStrategy::iso8601));
}

}  // namespace
}  // namespace quarnel

namespace quarnel {
namespace {

// A value's own text, found by its keys: objects and arrays whole, scalars
// as written; a missing key is none, a wrong turn or a broken text a failure.
TEST(JsonValueText, FindsTheTextTheKeysLeadTo) {
  // The spaces matter: [1, {"c": 2}] is expected with its own, so a value parsed and then dumped
  // without them would not match.
  const std::string text = R"({"a": {"b": [1, {"c": 2}], "d": "x\"y", "e": 3.5}, "f": null})";
  // The result has two layers: an error for a broken text or a wrong turn, and within a success an
  // optional that is none for a missing key.
  const auto at = [&](std::initializer_list<std::string_view> keys) {
    return jsonValueText(text, std::vector<std::string_view>(keys));
  };
  // The value found, "-" for none.
  const auto found = [&](std::initializer_list<std::string_view> keys) {
    const auto value = at(keys);
    // A failure comes out as "-" too, so checks that must tell it from none use at.
    return value && *value ? **value : std::string("-");
  };
  EXPECT_EQ(found({"a", "b"}), R"([1, {"c": 2}])");
  EXPECT_EQ(found({"a", "d"}), R"("x\"y")");
  EXPECT_EQ(decodeJsonText<double>(found({"a", "e"})), 3.5);
  EXPECT_EQ((decodeJsonText<std::map<std::string, Json>>(found({"a"})))->size(), 3u);
  for (const auto keys : {std::initializer_list<std::string_view>{"a", "zz"}, {"g"}}) {
    const auto missing = at(keys);
    ASSERT_TRUE(missing);
    EXPECT_FALSE(*missing);
  }
  // b is an array, so the key c can't be looked up in it, although one of its elements has a c.
  // The path includes the key that could not be followed.
  const auto wrongTurn = at({"a", "b", "c"});
  ASSERT_FALSE(wrongTurn);
  EXPECT_EQ(wrongTurn.error().kind, JsonError::Kind::typeMismatch);
  EXPECT_EQ(wrongTurn.error().path, "a.b.c");
  // A text broken after the value found is as broken as one broken before it.
  for (const std::string broken : {"", "{", "[1]", "{\"a\" 1}", "{\"a\": 1, \"b\": ", "{\"a\": 1, \"b\": [2}",
                                   "{\"a\": [1, \"]}", "{\"a\": 1} 2"})
    EXPECT_FALSE(jsonValueText(broken, std::vector<std::string_view>{"a"})) << broken;
  // Keys spelled with escapes are compared as written, by the reader of the
  // whole text, which the walk leaves them to.
  const std::string escaped = R"({"\u0062": 1, "b\"": 2, "b": {"c": [3]}})";
  // The first key, once unescaped, is also b and holds 1, where c would be a wrong turn. The later
  // b is the one to follow, which gives [3].
  const auto c = jsonValueText(escaped, std::vector<std::string_view>{"b", "c"});
  ASSERT_TRUE(c && *c);
  EXPECT_EQ(**c, "[3]");
}

}  // namespace
}  // namespace quarnel
