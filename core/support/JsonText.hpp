#pragma once
// The one JSON text writer of the system.

#include "support/Json.hpp"

#include <expected>
#include <string>

namespace quarnel {

enum class JsonLayout {
  compact,  ///< no white space: endpoint file, protocol messages
  pretty,   ///< two-space indentation, `"key" : value`, one member a line
};

/// Why a value has no JSON text.
struct JsonWriteError {
  std::string path;  ///< key path of the value that could not be written
  std::string message() const;
  friend bool operator==(const JsonWriteError&, const JsonWriteError&) = default;
};

/// Writes a JSON tree as text: keys sorted, "/" not escaped, whole doubles
/// without a fraction, other doubles in their shortest exact form. Empty
/// arrays and objects in the pretty layout are spread over lines as
/// "[\n\n<indent>]". Non-finite numbers have no JSON form and are refused.
std::expected<std::string, JsonWriteError> writeJsonText(const Json& json, JsonLayout layout);

/// The pretty text of files and displayed values: the pretty layout with
/// every empty array written "[]" and one final line feed. A value that
/// cannot be written gives "\n"; callers that must not write such a text
/// use prettyJSONText instead.
std::string prettyJSONString(const Json& json);

template <class T>
std::string prettyJSONString(const T& value, DateStrategy dates) {
  return prettyJSONString(encodeJson(value, dates));
}

/// As prettyJSONString, but reports a value that cannot be written.
std::expected<std::string, JsonWriteError> prettyJSONText(const Json& json);

template <class T>
std::expected<std::string, JsonWriteError> prettyJSONText(const T& value, DateStrategy dates) {
  return prettyJSONText(encodeJson(value, dates));
}

}  // namespace quarnel
