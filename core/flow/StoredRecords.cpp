/*
 * Reads a stored record's id and start, and assigns them only once both have parsed, so a failed
 * read leaves the caller's values untouched.
 */
#include "flow/StoredRecords.hpp"

namespace quarnel {

bool readRecordStart(JsonIn& in, Uuid& id, Date& started) {
  std::string idText, startedText;
  in.required("id", idText);
  in.required("started", startedText);
  if (in.failed()) return false;
  const auto uuid = Uuid::parse(idText);
  if (!uuid) {
    in.fail(JsonError::Kind::dataCorrupted, "The run id is not a UUID.");
    return false;
  }
  // YYYY-MM-DDThh:mm:ssZ has exactly 20 characters; a dot would start a fraction.
  const bool whole = startedText.size() >= 20 && startedText.find('.') == std::string::npos;
  const auto date = whole ? parseISO8601(startedText) : std::nullopt;
  if (!date) {
    in.fail(JsonError::Kind::dataCorrupted, "The start is not a date in whole seconds.");
    return false;
  }
  id = *uuid;
  started = *date;
  return true;
}

}  // namespace quarnel
