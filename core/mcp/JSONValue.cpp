/*
 * Gives nlohmann trees the protocol's rules for kind, equality and hash, and wraps them as
 * JSONValue. jsonKind is the base: jsonEqual and jsonHash both branch on it, so a change in how it
 * sorts numbers reaches all three. Values that compare equal must also hash equal, because
 * std::hash of JSONValue relies on it. The typed accessors hand out copies and give nothing for a
 * kind that doesn't fit, while find points into the tree itself.
 */
#include "mcp/JSONValue.hpp"

#include "support/JsonText.hpp"

#include <cmath>
#include <functional>
#include <limits>

namespace quarnel {

namespace {
// nlohmann keeps non-negative integers as unsigned; those beyond the signed
// range are the doubles the reading rule asks for.
bool isBigUnsigned(const Json& json) {
  // The signed maximum 9223372036854775807 still counts as an integer; 9223372036854775808 is the
  // first value that doesn't.
  return json.is_number_unsigned() &&
         json.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<std::int64_t>::max());
}

double numberOf(const Json& json) {
  // This test has to come first: is_number_integer is also true for unsigned values, and reading
  // 2^63 as a signed integer would turn it negative.
  if (json.is_number_unsigned()) return double(json.get<std::uint64_t>());
  if (json.is_number_integer()) return double(json.get<std::int64_t>());
  return json.get<double>();
}

// The seed is shifted into the result, so the order of calls matters: [1,2] and [2,1] normally
// hash differently.
std::size_t mix(std::size_t seed, std::size_t value) {
  return seed ^ (value + 0x9e3779b97f4a7c15ull + (seed << 6) + (seed >> 2));
}
}  // namespace

JSONValue::Kind jsonKind(const Json& json) {
  switch (json.type()) {
    case Json::value_t::boolean: return JSONValue::Kind::boolean;
    case Json::value_t::number_integer: return JSONValue::Kind::integer;
    case Json::value_t::number_unsigned:
      return isBigUnsigned(json) ? JSONValue::Kind::number : JSONValue::Kind::integer;
    case Json::value_t::number_float: return JSONValue::Kind::number;
    case Json::value_t::string: return JSONValue::Kind::string;
    case Json::value_t::array: return JSONValue::Kind::array;
    case Json::value_t::object: return JSONValue::Kind::object;
    default: return JSONValue::Kind::null;
  }
}

bool jsonEqual(const Json& a, const Json& b) {
  const auto kind = jsonKind(a);
  // This is what keeps 1 and 1.0 apart. A signed and an unsigned 1 share the integer kind and go
  // on to compare equal.
  if (kind != jsonKind(b)) return false;
  switch (kind) {
    case JSONValue::Kind::integer: return a.get<std::int64_t>() == b.get<std::int64_t>();
    // Through numberOf an unsigned 2^63 equals the double of the same value. NaN equals nothing,
    // itself included.
    case JSONValue::Kind::number: return numberOf(a) == numberOf(b);
    case JSONValue::Kind::array: {
      if (a.size() != b.size()) return false;
      for (std::size_t i = 0; i < a.size(); ++i)
        if (!jsonEqual(a[i], b[i])) return false;
      return true;
    }
    case JSONValue::Kind::object: {
      // Keys are unique within an object, so equal sizes plus a match in b for each key of a is
      // enough; no second pass from b is needed.
      if (a.size() != b.size()) return false;
      for (auto it = a.begin(); it != a.end(); ++it) {
        auto other = b.find(it.key());
        if (other == b.end() || !jsonEqual(*it, *other)) return false;
      }
      return true;
    }
    default: return a == b;
  }
}

std::size_t jsonHash(const Json& json) {
  const auto kind = jsonKind(json);
  // The kind goes into the seed so that lookalikes start apart: 1 begins at one times the constant
  // and 1.0 at two times, and an empty array doesn't hash like null.
  std::size_t seed = std::size_t(kind) * 0x51ed27;
  switch (kind) {
    case JSONValue::Kind::boolean: return mix(seed, json.get<bool>());
    case JSONValue::Kind::integer: return mix(seed, std::hash<std::int64_t>{}(json.get<std::int64_t>()));
    case JSONValue::Kind::number: {
      const double d = numberOf(json);
      return mix(seed, std::hash<double>{}(d == 0 ? 0.0 : d));  // 0.0 and -0.0 alike
    }
    case JSONValue::Kind::string: return mix(seed, std::hash<std::string>{}(json.get_ref<const std::string&>()));
    case JSONValue::Kind::array:
      for (const auto& element : json) seed = mix(seed, jsonHash(element));
      return seed;
    case JSONValue::Kind::object: {
      std::size_t sum = 0;  // order-free by construction
      // Each key is mixed with its own value before the sum, so {"a":1,"b":2} and {"a":2,"b":1}
      // normally differ although addition ignores the order.
      for (auto it = json.begin(); it != json.end(); ++it)
        sum += mix(std::hash<std::string>{}(it.key()), jsonHash(*it));
      return mix(seed, sum);
    }
    case JSONValue::Kind::null: return seed;
  }
  return seed;
}

JSONValue JSONValue::array(std::vector<JSONValue> elements) {
  Json json = Json::array();
  for (auto& element : elements) json.push_back(std::move(element.json_));
  return JSONValue(std::move(json));
}

JSONValue JSONValue::object(std::vector<std::pair<std::string, JSONValue>> members) {
  Json json = Json::object();
  for (auto& [key, value] : members) json[key] = std::move(value.json_);
  return JSONValue(std::move(json));
}

std::expected<JSONValue, JsonError> JSONValue::parse(std::string_view text) {
  auto json = parseJson(text);
  if (!json) return std::unexpected(json.error());
  return JSONValue(std::move(*json));
}

JSONValue::Kind JSONValue::kind() const { return jsonKind(json_); }

const Json* JSONValue::find(std::string_view key) const {
  if (!json_.is_object()) return nullptr;
  auto it = json_.find(key);
  // The pointer leads into json_ and is good only while this value lives and the member isn't
  // replaced.
  return it == json_.end() ? nullptr : &*it;
}

std::optional<JSONValue> JSONValue::member(std::string_view key) const {
  if (const Json* value = find(key)) return JSONValue(*value);
  return std::nullopt;
}

std::optional<std::string> JSONValue::stringValue() const {
  if (!json_.is_string()) return std::nullopt;
  return json_.get<std::string>();
}

std::optional<std::vector<JSONValue>> JSONValue::arrayValue() const {
  if (!json_.is_array()) return std::nullopt;
  std::vector<JSONValue> out;
  for (const auto& element : json_) out.emplace_back(element);
  return out;
}

std::optional<std::vector<std::pair<std::string, JSONValue>>> JSONValue::objectValue() const {
  if (!json_.is_object()) return std::nullopt;
  std::vector<std::pair<std::string, JSONValue>> out;
  for (auto it = json_.begin(); it != json_.end(); ++it) out.emplace_back(it.key(), JSONValue(*it));
  return out;
}

std::optional<double> JSONValue::doubleValue() const {
  if (!json_.is_number()) return std::nullopt;
  // Integers beyond 2^53 can be rounded here: 9007199254740993 comes back as 9007199254740992.
  return numberOf(json_);
}

std::optional<std::int64_t> JSONValue::intValue() const {
  switch (kind()) {
    case Kind::integer: return json_.get<std::int64_t>();
    case Kind::number: {
      // 3.0 gives 3 and 3.5 gives nothing. Integers too big for the signed range also come this
      // way, and at 2^63 or more they fail the bound.
      const double d = numberOf(json_);
      // Below 2^53 every whole double is exact; the bound also refuses
      // infinities, and NaN fails the comparison with its rounding.
      if (std::round(d) != d || !(std::fabs(d) < 9e15)) return std::nullopt;
      return std::int64_t(d);
    }
    default: return std::nullopt;
  }
}

std::optional<bool> JSONValue::boolValue() const {
  if (!json_.is_boolean()) return std::nullopt;
  return json_.get<bool>();
}

void JSONValue::set(std::string key, JSONValue value) {
  // Only null is converted; on a string, number, boolean or array the keyed access below raises
  // nlohmann's type_error.
  if (json_.is_null()) json_ = Json::object();
  json_[std::move(key)] = std::move(value.json_);
}

void JSONValue::append(JSONValue value) {
  if (json_.is_null()) json_ = Json::array();
  json_.push_back(std::move(value.json_));
}

std::string JSONValue::encodedData() const {
  // A caller can't tell a failed write from a real null by this text.
  return writeJsonText(json_, JsonLayout::compact).value_or("null");
}

std::size_t JSONValue::hash() const { return jsonHash(json_); }

bool operator==(const JSONValue& a, const JSONValue& b) { return jsonEqual(a.json_, b.json_); }

std::string jsonString(const JSONValue& value) { return value.encodedData(); }

}  // namespace quarnel
