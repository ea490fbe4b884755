/*
 * Checks how AgentQuestions turns a JSON questionnaire into typed questions and turns what a user
 * picks or types back into JSON. The parse cases fix which inputs are refused whole and which
 * merely lose their bad parts. The later tests follow an Answer, a list of chosen labels plus free
 * text, as toggled and withOtherText change it, answerText checks it and answersJSON writes it
 * out. The tests share no state: they hand values in and compare the values that come back.
 */
#include "agent/AgentQuestions.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using Answer = AgentQuestions::Answer;

// The text has to be valid JSON, since the parse result is dereferenced without a check.
JSONValue json(std::string_view text) { return *JSONValue::parse(text); }

struct ParseCase {
  std::string name;
  std::string input;
  // True when parse has to return a value; what that value holds is left to
  // ReadsEachKindWithItsMembers.
  bool readable;
};

class AgentQuestionsParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(AgentQuestionsParseTest, ReadsOrRefusesTheWholeInput) {
  EXPECT_EQ(AgentQuestions::parse(json(GetParam().input)).has_value(), GetParam().readable) << GetParam().input;
}

// Bad options are passed over as long as one usable option is left: "a" and the empty label don't
// matter next to {"label": "B"}, but three plain strings leave nothing and the input is refused. A
// kind given as a string must be a known one, so "slider" is refused, while the number 3 doesn't
// stop a question with options from being read. The case names become test names, so they have to
// be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(
    Cases, AgentQuestionsParseTest,
    ::testing::Values(
        ParseCase{"emptyList", R"({"questions": []})", false},
        ParseCase{"notAnObject", R"([1])", false},
        ParseCase{"repeatedText",
                  R"({"questions": [{"question": "Q", "kind": "text"}, {"question": "Q", "kind": "text"}]})", false},
        ParseCase{"emptyText", R"({"questions": [{"question": "", "kind": "text"}]})", false},
        ParseCase{"optionsAreStrings", R"({"questions": [{"question": "Q", "options": ["a", "b", "c"]}]})", false},
        ParseCase{"oneValidOption",
                  R"({"questions": [{"question": "Q", "options": ["a", {"label": "B"}, {"label": ""}]}]})", true},
        ParseCase{"unknownKind", R"({"questions": [{"question": "Q", "kind": "slider"}]})", false},
        ParseCase{"numericKindIsChoice", R"({"questions": [{"question": "Q", "kind": 3, "options": [{"label": "A"}]}]})",
                  true},
        ParseCase{"number", R"({"questions": [{"question": "Q", "kind": "number"}]})", true}),
    [](const auto& info) { return info.param.name; });

// An optional member of the wrong type is read as missing and doesn't refuse its question: the
// description 2, the step "1" and the header 5 all come out as nullopt.
TEST(AgentQuestionsTest, ReadsEachKindWithItsMembers) {
  const auto questions = AgentQuestions::parse(json(R"({"questions": [
      {"question": "Pick", "header": "H", "multiSelect": true,
       "options": [{"label": "A", "description": "first"}, {"label": "B", "description": 2}]},
      {"question": "How many?", "kind": "number", "min": 1, "max": 10.5, "step": "1", "unit": "MHz"},
      {"question": "Why?", "kind": "text", "header": 5, "options": "ignored"}]})"));
  ASSERT_TRUE(questions);
  EXPECT_EQ(questions->questions,
            (std::vector<AgentQuestions::Question>{
                {"Pick", "H", AgentQuestions::Choice{{{"A", "first"}, {"B", std::nullopt}}, true}},
                {"How many?", std::nullopt, AgentQuestions::Number{1.0, 10.5, std::nullopt, std::nullopt, "MHz"}},
                {"Why?", std::nullopt, AgentQuestions::Text{}}}));
}

// The comma counts as a decimal point: "2,5" is checked as 2.5, inside 1 to 10, yet comes back
// with its comma. Outer whitespace is trimmed, and the upper bound itself is accepted.
TEST(AgentQuestionsTest, NumberAnswersAreCheckedAgainstTheRangeAndKeptAsTyped) {
  const AgentQuestions::Question question{"N", std::nullopt, AgentQuestions::Number{.min = 1, .max = 10}};
  const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
      {"2,5", "2,5"}, {" 3e0\n", "3e0"}, {"0", std::nullopt}, {"11", std::nullopt},
      {"", std::nullopt}, {"4x", std::nullopt}, {"10", "10"}, {"nan", std::nullopt}};
  for (const auto& [typed, expected] : cases)
    EXPECT_EQ(AgentQuestions::answerText(question, Answer{{}, typed}), expected) << typed;
}

TEST(AgentQuestionsTest, ChoiceAnswersFollowTheOptionOrderThenTheFreeText) {
  const AgentQuestions::Question question{
      "C", std::nullopt, AgentQuestions::Choice{{{"A", {}}, {"B", {}}, {"C", {}}}, true}};
  // C was chosen before A, but the options' order decides. Z is not an option, so it is dropped.
  EXPECT_EQ(AgentQuestions::answerText(question, Answer{{"C", "A", "Z"}, " other "}), "A, C, other");
  // Without the unknown label and the blank text nothing is left, which gives no answer and not an
  // empty string.
  EXPECT_EQ(AgentQuestions::answerText(question, Answer{{"Z"}, "  "}), std::nullopt);
}

TEST(AgentQuestionsTest, DefaultsStartTheAnswersInTheirDisplayForm) {
  EXPECT_EQ(AgentQuestions::numberText(3.0), "3");
  EXPECT_EQ(AgentQuestions::numberText(0.25), "0.25");
  EXPECT_EQ(AgentQuestions::numberText(1e15), "1e+15");
  EXPECT_EQ(AgentQuestions::numberText(-7.0), "-7");
  const auto questions = AgentQuestions::parse(json(R"({"questions": [
      {"question": "A", "kind": "number", "defaultValue": 4},
      {"question": "B", "kind": "number", "defaultValue": 0.25}, {"question": "C", "kind": "text"}]})"));
  // C has no default, so it gets no entry at all.
  EXPECT_EQ(questions->initialAnswers(), (AgentQuestions::Answers{{"A", {{}, "4"}}, {"B", {{}, "0.25"}}}));
}

TEST(AgentQuestionsTest, AnswersReplaceTheInputsAnswersAndKeepEverythingElse) {
  const auto input = json(R"({"answers": {"old": "x"}, "extra": 1,
      "questions": [{"question": "Why?", "kind": "text"}, {"question": "N", "kind": "number"}]})");
  const auto questions = *AgentQuestions::parse(input);
  AgentQuestions::Answers answers{{"Why?", {{}, " because "}}};
  EXPECT_FALSE(questions.isComplete(answers));
  // One missing answer is enough to hold back the whole JSON; there is no partial result.
  EXPECT_EQ(questions.answersJSON(input, answers), std::nullopt);
  answers["N"] = {{}, "2"};
  EXPECT_TRUE(questions.isComplete(answers));
  // Starting from a copy of the input shows that "extra" and "questions" stay, while the old
  // "answers" object is replaced and not merged.
  auto expected = input;
  expected.set("answers", json(R"({"Why?": "because", "N": "2"})"));
  EXPECT_EQ(questions.answersJSON(input, answers), expected);
}

TEST(AgentQuestionsTest, ClicksAndTypingFollowTheKindOfChoice) {
  const AgentQuestions::Choice single{{{"A", {}}, {"B", {}}}, false};
  Answer answer;
  answer = AgentQuestions::toggled(single, answer, "A");
  answer = AgentQuestions::toggled(single, answer, "B");
  EXPECT_EQ(answer.chosen, std::vector<std::string>{"B"});
  // Blank text doesn't count as an answer of its own, so it leaves the click on B in place. Real
  // text, as below, clears it.
  EXPECT_EQ(AgentQuestions::withOtherText(single, answer, "  \t").chosen, std::vector<std::string>{"B"});
  answer = AgentQuestions::withOtherText(single, answer, "x");
  EXPECT_EQ(answer, (Answer{{}, "x"}));
  EXPECT_EQ(AgentQuestions::toggled(single, answer, "A"), (Answer{{"A"}, ""}));
  // A second click on the chosen option takes the choice back.
  EXPECT_EQ(AgentQuestions::toggled(single, Answer{{"B"}, ""}, "B"), Answer{});

  const AgentQuestions::Choice multi{{{"A", {}}, {"B", {}}, {"C", {}}}, true};
  answer = AgentQuestions::toggled(multi, Answer{}, "C");
  answer = AgentQuestions::toggled(multi, answer, "A");
  answer = AgentQuestions::withOtherText(multi, answer, "other");
  const AgentQuestions::Question question{"Q", std::nullopt, multi};
  // With several choices allowed, clicks add up and free text stands beside them, so nothing is
  // cleared here.
  EXPECT_EQ(AgentQuestions::answerText(question, answer), "A, C, other");
  EXPECT_EQ(AgentQuestions::toggled(multi, answer, "C").chosen, std::vector<std::string>{"A"});
}

TEST(AgentQuestionsTest, RangeHintsAndWhenTheyWarn) {
  using Number = AgentQuestions::Number;
  EXPECT_EQ(AgentQuestions::rangeHint(Number{.min = 1, .max = 10}), "1 to 10");
  EXPECT_EQ(AgentQuestions::rangeHint(Number{.min = 1}), "at least 1");
  EXPECT_EQ(AgentQuestions::rangeHint(Number{.max = 2.5}), "at most 2.5");
  EXPECT_EQ(AgentQuestions::rangeHint(Number{}), std::nullopt);
  const AgentQuestions::Question question{"N", std::nullopt, Number{.min = 1, .max = 10}};
  // An empty field doesn't warn, although answerText gives no answer for it: not having typed yet
  // is no mistake.
  const std::vector<std::pair<std::string, bool>> cases{{"5", false}, {"7,5", false}, {"11", true}, {"abc", true},
                                                        {"", false}};
  for (const auto& [typed, warns] : cases)
    EXPECT_EQ(AgentQuestions::hintWarns(question, Answer{{}, typed}), warns) << typed;
}

}  // namespace
}  // namespace quarnel
