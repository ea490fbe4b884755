#pragma once
// How every answer record reaches an agent: its JSON with dates in ISO
// form, refused whole when a number in it has no JSON form.

#include "support/Json.hpp"
#include "support/JsonText.hpp"

#include <expected>
#include <string>

namespace quarnel::AgentSummary {

/// The tree when every number in it is finite; otherwise the key path of
/// the first one that is not (the JSON layer would write it as null).
std::expected<Json, JsonWriteError> checkedAnswer(Json tree);

template <class T>
std::expected<Json, JsonWriteError> answerJson(const T& record) {
  return checkedAnswer(encodeJson(record, DateStrategy::iso8601));
}

/// The compact text of an answer: sorted keys, "/" unescaped.
template <class T>
std::expected<std::string, JsonWriteError> answerText(const T& record) {
  return writeJsonText(encodeJson(record, DateStrategy::iso8601), JsonLayout::compact);
}

}  // namespace quarnel::AgentSummary
