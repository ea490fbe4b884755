#pragma once
// The text rules of the bridge: how a line is cleaned, how ids meet, how
// headers and error answers are written. Pure functions, no I/O.

#include "support/JsonIdScanner.hpp"

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace quarnel::bridge {

/// Deepest JSON nesting the bridge reads; deeper input is treated as not JSON
/// (the application refuses it too), so nothing recursive walks it.
inline constexpr int maximumNesting = 256;

/// The bytes with every invalid UTF-8 byte replaced by U+FFFD.
std::string validUtf8(std::string_view bytes);
/// Without leading and trailing tabs and Unicode space separators.
std::string_view trimSpaces(std::string_view text);
/// Parses an object or array at the top level; anything else is nothing.
std::optional<nlohmann::json> parseJson(std::string_view text);
/// The body on one line without white space, or nothing when it is not JSON.
std::optional<std::string> compactJson(std::string_view bytes);
/// One text for a request id, the same for the string "7" and the number 7.
std::string idKey(const nlohmann::json& id);
/// A JSON-RPC error answer (-32603) when the message has an id; otherwise the
/// text is logged and nothing is answered.
std::optional<std::string> errorReply(const std::optional<nlohmann::json>& id, const std::string& text);
/// The id a scan found: its value, null when it can't be read, none when the
/// text has no id member.
std::optional<nlohmann::json> scannedId(const JsonIdScanner& scanner);
/// The text itself when it is safe as a header value, else "=?base64?...?=".
std::string headerSafe(std::string_view text);
/// A folder path percent-encoded for a URL path.
std::string percentEncodePath(std::string_view path);
/// The first bytes of a body as text, a character cut at the end included.
std::string startOfBody(std::string_view body, std::size_t limit = 200);
/// "quarnel-mcp: " + text as one write to standard error.
void log(std::string_view text);

}  // namespace quarnel::bridge
