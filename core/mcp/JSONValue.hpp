#pragma once
// The one in-memory form of free-form JSON that crosses the MCP endpoint.
//
// A thin value wrapper over the support layer's Json: it adds what the
// protocol needs and nlohmann does not give, namely integers and doubles as
// distinct cases (nlohmann holds 1 and 1.0 equal), IEEE equality of doubles,
// an order-free hash, and the canonical compact text.

#include "support/Json.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarnel {

class JSONValue {
 public:
  /// The cases of a value, in the order a number is tried when read.
  enum class Kind { boolean, integer, number, string, array, object, null };

  JSONValue() = default;
  JSONValue(std::nullptr_t) {}
  JSONValue(bool value) : json_(value) {}
  JSONValue(int value) : json_(std::int64_t(value)) {}
  JSONValue(std::int64_t value) : json_(value) {}
  JSONValue(double value) : json_(value) {}
  JSONValue(std::string value) : json_(std::move(value)) {}
  JSONValue(std::string_view value) : json_(std::string(value)) {}
  JSONValue(const char* value) : json_(std::string(value)) {}
  /// Wraps a tree of the support layer as it is.
  explicit JSONValue(Json json) : json_(std::move(json)) {}

  static JSONValue array(std::vector<JSONValue> elements = {});
  /// An object from key/value pairs; of a repeated key the last value wins.
  static JSONValue object(std::vector<std::pair<std::string, JSONValue>> members = {});

  /// Reads JSON text from outside with the support layer's nesting limit.
  static std::expected<JSONValue, JsonError> parse(std::string_view text);

  Kind kind() const;
  bool isNull() const { return kind() == Kind::null; }
  bool isObject() const { return json_.is_object(); }
  bool isArray() const { return json_.is_array(); }
  const Json& json() const { return json_; }

  /// The member of an object, or none for a missing key or another case.
  std::optional<JSONValue> member(std::string_view key) const;
  /// The member without a copy; null pointer where member() gives none.
  const Json* find(std::string_view key) const;
  std::optional<std::string> stringValue() const;
  std::optional<std::vector<JSONValue>> arrayValue() const;
  std::optional<std::vector<std::pair<std::string, JSONValue>>> objectValue() const;
  std::optional<double> doubleValue() const;
  /// An integer, or a whole double of magnitude below 9e15.
  std::optional<std::int64_t> intValue() const;
  std::optional<bool> boolValue() const;

  /// Sets a member of an object (a null value becomes an empty object first).
  void set(std::string key, JSONValue value);
  /// Appends to an array (a null value becomes an empty array first).
  void append(JSONValue value);

  /// The canonical compact text: sorted keys, no white space, "/" as it is;
  /// "null" when a non-finite double makes the value unwritable.
  std::string encodedData() const;

  std::size_t hash() const;
  friend bool operator==(const JSONValue& a, const JSONValue& b);

 private:
  Json json_;
};

/// The canonical compact text of a value (see JSONValue::encodedData).
std::string jsonString(const JSONValue& value);

/// Kind, equality and hash of support-layer trees under the rules above.
JSONValue::Kind jsonKind(const Json& json);
bool jsonEqual(const Json& a, const Json& b);
std::size_t jsonHash(const Json& json);

}  // namespace quarnel

template <>
struct std::hash<quarnel::JSONValue> {
  std::size_t operator()(const quarnel::JSONValue& value) const noexcept { return value.hash(); }
};
