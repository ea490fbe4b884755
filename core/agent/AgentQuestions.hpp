#pragma once
// The questions the CLI asks through its "AskUserQuestion" tool: read from
// the tool's input for the question sheet, the rules for what answers a
// question, and the answers written back into the input.

#include "mcp/JSONValue.hpp"

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace quarnel {

struct AgentQuestions {
  struct Option {
    std::string label;
    std::optional<std::string> description;
    friend bool operator==(const Option&, const Option&) = default;
  };
  struct Choice {
    std::vector<Option> options;
    bool multiSelect = false;
    friend bool operator==(const Choice&, const Choice&) = default;
  };
  struct Number {
    std::optional<double> min;
    std::optional<double> max;
    std::optional<double> step;
    std::optional<double> defaultValue;
    std::optional<std::string> unit;
    friend bool operator==(const Number&, const Number&) = default;
  };
  struct Text {
    friend bool operator==(const Text&, const Text&) = default;
  };
  using Kind = std::variant<Choice, Number, Text>;

  struct Question {
    std::string question;  ///< also the key of its answer
    std::optional<std::string> header;
    Kind kind;
    friend bool operator==(const Question&, const Question&) = default;
  };
  struct Answer {
    std::vector<std::string> chosen;  ///< option labels ticked
    std::string text;                 ///< free text, or the number as typed
    friend bool operator==(const Answer&, const Answer&) = default;
  };
  using Answers = std::map<std::string, Answer>;

  std::vector<Question> questions;  ///< never empty; texts unique
  friend bool operator==(const AgentQuestions&, const AgentQuestions&) = default;

  /// The questions of a tool input; absent when the input breaks a rule.
  static std::optional<AgentQuestions> parse(const JSONValue& input);
  /// The answers the sheet starts with: number defaults.
  Answers initialAnswers() const;
  /// The text that answers `question`, absent while it does not.
  static std::optional<std::string> answerText(const Question& question, const Answer& answer);
  bool isComplete(const Answers& answers) const;
  /// The tool input with "answers" set; absent while any is unanswered.
  std::optional<JSONValue> answersJSON(const JSONValue& input, const Answers& answers) const;
  /// 3 for 3.0 (below 10^15), else the shortest round-trip form.
  static std::string numberText(double value);

  // What the question sheet does with a click or a typed text.
  /// A click on an option: a multi-select question adds or removes it; a
  /// single choice picks it, or clears it on a second click, and drops the
  /// free text.
  static Answer toggled(const Choice& choice, Answer answer, const std::string& label);
  /// The free text of a choice question; in a single choice a text with
  /// more than blanks replaces the chosen option.
  static Answer withOtherText(const Choice& choice, Answer answer, std::string text);
  /// "1 to 10", "at least 1", "at most 2.5"; none without bounds.
  static std::optional<std::string> rangeHint(const Number& number);
  /// Whether a number question's hint shows red: text that does not answer it.
  static bool hintWarns(const Question& question, const Answer& answer);
};

}  // namespace quarnel
