/*
 * Turns a tool's JSON input into typed questions, decides what counts as an answer, and writes the
 * answers back into the JSON. parse() accepts the input whole or not at all. The answers stay with
 * the caller in a map keyed by question text; toggled() and withOtherText() return a changed copy
 * of one answer. answerText() is the single judge of an answer: isComplete(), answersJSON() and
 * hintWarns() go through it, so they can't disagree.
 */
#include "agent/AgentQuestions.hpp"

#include "support/TextLines.hpp"

#include "support/Failure.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <locale.h>

namespace quarnel {

namespace {

using Question = AgentQuestions::Question;

std::optional<std::string> stringMember(const JSONValue& value, std::string_view key) {
  auto member = value.member(key);
  return member ? member->stringValue() : std::nullopt;
}

std::optional<double> numberMember(const JSONValue& value, std::string_view key) {
  auto member = value.member(key);
  if (!member) return std::nullopt;
  const auto kind = member->kind();
  // Only real JSON numbers count: a bound written as the string "5" is treated as if it were
  // missing.
  if (kind != JSONValue::Kind::integer && kind != JSONValue::Kind::number) return std::nullopt;
  return member->doubleValue();
}

AgentQuestions::Choice readChoice(const JSONValue& element) {
  AgentQuestions::Choice choice;
  const auto options = element.member("options");
  for (const auto& option : options ? options->arrayValue().value_or(std::vector<JSONValue>{}) : std::vector<JSONValue>{}) {
    auto label = stringMember(option, "label");
    // An entry without a usable label is skipped rather than failing the question; if no option is
    // left, readKind rejects it.
    if (!option.isObject() || !label || label->empty()) continue;
    choice.options.push_back({std::move(*label), stringMember(option, "description")});
  }
  const auto multi = element.member("multiSelect");
  choice.multiSelect = multi && multi->kind() == JSONValue::Kind::boolean && *multi->boolValue();
  return choice;
}

std::optional<AgentQuestions::Kind> readKind(const JSONValue& element) {
  const auto kind = stringMember(element, "kind");
  if (kind == "text") return AgentQuestions::Text{};
  if (kind == "number")
    return AgentQuestions::Number{numberMember(element, "min"), numberMember(element, "max"),
                                  numberMember(element, "step"), numberMember(element, "defaultValue"),
                                  stringMember(element, "unit")};
  // A question without a "kind" is a choice. An unknown kind gives nothing, which makes parse()
  // refuse the whole input.
  if (kind && kind != "choice") return std::nullopt;
  auto choice = readChoice(element);
  if (choice.options.empty()) return std::nullopt;
  return choice;
}

/// strtod in the C locale, which must take the whole text.
std::optional<double> parseNumber(std::string text) {
  // A comma is read as a decimal mark, so "2,5" is 2.5 and "1,000" is 1.
  std::ranges::replace(text, ',', '.');
  // On empty text strtod stops where it starts, which the whole-text test below would take for a
  // valid 0.
  if (text.empty()) return std::nullopt;
  static const locale_t cLocale = ::newlocale(LC_ALL_MASK, "C", nullptr);
  char* end = nullptr;
  const double value = ::strtod_l(text.c_str(), &end, cLocale);
  if (end != text.c_str() + text.size()) return std::nullopt;
  return value;
}

}  // namespace

std::optional<AgentQuestions> AgentQuestions::parse(const JSONValue& input) {
  const auto list = input.member("questions");
  const auto elements = list ? list->arrayValue() : std::nullopt;
  if (!elements || elements->empty()) return std::nullopt;
  AgentQuestions result;
  for (const auto& element : *elements) {
    auto text = stringMember(element, "question");
    if (!text || text->empty()) return std::nullopt;
    // The question text is the key in Answers and in the "answers" object, so two equal texts
    // would share one answer.
    if (std::ranges::any_of(result.questions, [&](const auto& q) { return q.question == *text; })) return std::nullopt;
    auto kind = readKind(element);
    if (!kind) return std::nullopt;
    result.questions.push_back({std::move(*text), stringMember(element, "header"), std::move(*kind)});
  }
  return result;
}

std::string AgentQuestions::numberText(double value) {
  // Below 10^15 the cast is exact and in range: 3.0 gives "3". 2.5 goes on to to_chars, and so do
  // infinities and NaN, which each fail one of the two tests.
  if (std::trunc(value) == value && std::fabs(value) < 1e15) return fmt::format("{}", static_cast<std::int64_t>(value));
  char buffer[64];
  return std::string(buffer, std::to_chars(buffer, buffer + sizeof buffer, value).ptr);
}

AgentQuestions::Answers AgentQuestions::initialAnswers() const {
  Answers answers;
  // Other questions get no entry, which is later read as an empty answer. The default is not
  // checked here; answerText() judges it like typed text.
  for (const auto& question : questions)
    if (const auto* number = std::get_if<Number>(&question.kind); number && number->defaultValue)
      answers[question.question] = Answer{{}, numberText(*number->defaultValue)};
  return answers;
}

std::optional<std::string> AgentQuestions::answerText(const Question& question, const Answer& answer) {
  auto text = trimmedOfSpace(answer.text);
  return std::visit(
      Overloaded{
          [&](const Choice& choice) -> std::optional<std::string> {
            std::vector<std::string> parts;
            // Walks the options, not the clicks, so the question's order holds: options A, B, C
            // with C then A ticked and "x" typed give "A, C, x". Ticked labels that match no
            // option are ignored.
            for (const auto& option : choice.options)
              if (std::ranges::find(answer.chosen, option.label) != answer.chosen.end()) parts.push_back(option.label);
            if (!text.empty()) parts.push_back(text);
            if (parts.empty()) return std::nullopt;
            return fmt::format("{}", fmt::join(parts, ", "));
          },
          [&](const Number& number) -> std::optional<std::string> {
            const auto value = parseNumber(text);
            // Both bounds are inclusive. The negated comparisons make a NaN, which strtod can
            // return, fail a bound that is set.
            if (!value || (number.min && !(*value >= *number.min)) || (number.max && !(*value <= *number.max)))
              return std::nullopt;
            return text;
          },
          [&](const Text&) -> std::optional<std::string> {
            if (text.empty()) return std::nullopt;
            return text;
          }},
      question.kind);
}

bool AgentQuestions::isComplete(const Answers& answers) const {
  return std::ranges::all_of(questions, [&](const Question& question) {
    const auto found = answers.find(question.question);
    return answerText(question, found == answers.end() ? Answer{} : found->second).has_value();
  });
}

std::optional<JSONValue> AgentQuestions::answersJSON(const JSONValue& input, const Answers& answers) const {
  JSONValue texts = JSONValue::object();
  for (const auto& question : questions) {
    const auto found = answers.find(question.question);
    auto text = answerText(question, found == answers.end() ? Answer{} : found->second);
    if (!text) return std::nullopt;
    texts.set(question.question, JSONValue(std::move(*text)));
  }
  // Works on a copy so that the input's other members survive; anything but an object is replaced
  // by a new object.
  JSONValue result = input.isObject() ? input : JSONValue::object();
  result.set("answers", std::move(texts));
  return result;
}

AgentQuestions::Answer AgentQuestions::toggled(const Choice& choice, Answer answer, const std::string& label) {
  if (choice.multiSelect) {
    if (auto found = std::ranges::find(answer.chosen, label); found != answer.chosen.end()) answer.chosen.erase(found);
    else answer.chosen.push_back(label);
    // Returns before the clearing below: in a multi-select question, ticks and free text stand
    // side by side.
    return answer;
  }
  if (answer.chosen == std::vector<std::string>{label}) answer.chosen.clear();
  else answer.chosen = {label};
  answer.text.clear();
  return answer;
}

AgentQuestions::Answer AgentQuestions::withOtherText(const Choice& choice, Answer answer, std::string text) {
  // Tested before the text is moved away. Spaces and tabs alone leave the picked option in place.
  const bool hasText = text.find_first_not_of(" \t") != std::string::npos;
  answer.text = std::move(text);
  if (!choice.multiSelect && hasText) answer.chosen.clear();
  return answer;
}

std::optional<std::string> AgentQuestions::rangeHint(const Number& number) {
  if (number.min && number.max) return numberText(*number.min) + " to " + numberText(*number.max);
  if (number.min) return "at least " + numberText(*number.min);
  if (number.max) return "at most " + numberText(*number.max);
  return std::nullopt;
}

bool AgentQuestions::hintWarns(const Question& question, const Answer& answer) {
  if (!std::holds_alternative<Number>(question.kind)) return false;
  const bool blank = answer.text.find_first_not_of(" \t\r\n") == std::string::npos;
  // A blank field doesn't answer the question either, but it raises no warning.
  return !blank && !answerText(question, answer);
}

}  // namespace quarnel
