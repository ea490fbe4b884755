#include "answers/AnswerEncoding.hpp"

namespace quarnel::AgentSummary {

std::expected<Json, JsonWriteError> checkedAnswer(Json tree) {
  // The writer is the one place that knows which numbers have a JSON form.
  if (auto text = writeJsonText(tree, JsonLayout::compact); !text) return std::unexpected(text.error());
  return tree;
}

}  // namespace quarnel::AgentSummary
