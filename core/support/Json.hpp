#pragma once
// The JSON layer shared by every record of the system.
//
// Reading is lenient: keys a record does not name are ignored, null reads as
// absent, and the first missing required key or wrong type fails the whole
// document with a description that names the key path. Writing is sparse:
// an absent optional is left out, never written as null. Absent and empty
// lists stay apart through std::optional<std::vector<T>>.
//
// A record takes part by two free functions found through ADL:
//   void readJson(JsonIn&, T&);          // fills T from an object
//   void writeJson(JsonOut&, const T&);  // puts T's members
// An enumeration takes part by a function returning its spellings:
//   constexpr auto jsonNames(E) -> std::array<std::pair<E, std::string_view>, N>;

#include "support/Date.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <expected>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace quarnel {

/// A parsed JSON value. Objects keep their keys sorted.
using Json = nlohmann::json;

/// How dates are written and read.
enum class DateStrategy {
  deferredToDate,  ///< seconds since 2001-01-01 00:00:00 UTC as a number
  iso8601,         ///< RFC 3339 text in UTC with whole seconds and "Z"
};

/// Why a JSON text or value could not be read.
struct JsonError {
  enum class Kind { syntax, tooDeep, keyNotFound, typeMismatch, dataCorrupted };
  Kind kind = Kind::syntax;
  std::string path;    ///< key path of the failing value, "" for the root
  std::string detail;  ///< the reader's explanation
  /// One sentence naming the kind, the key path and the explanation.
  std::string description() const;
  friend bool operator==(const JsonError&, const JsonError&) = default;
};

/// Deepest nesting of arrays and objects that parseJson accepts.
inline constexpr int defaultJsonDepthLimit = 256;

/// Parses JSON text from outside, refusing nesting deeper than maxDepth.
std::expected<Json, JsonError> parseJson(std::string_view text,
                                         int maxDepth = defaultJsonDepthLimit);

template <class E>
concept JsonEnum = std::is_enum_v<E> && requires { jsonNames(E{}); };

template <JsonEnum E>
constexpr std::string_view jsonName(E value) {
  for (const auto& [e, name] : jsonNames(E{}))
    if (e == value) return name;
  return {};
}

template <JsonEnum E>
constexpr std::optional<E> fromJsonName(std::string_view name) {
  for (const auto& [e, n] : jsonNames(E{}))
    if (n == name) return e;
  return std::nullopt;
}

/// A cursor over one value of a document being read. All cursors of one
/// read share its first error; once failed, further reads do nothing.
class JsonIn {
 public:
  explicit JsonIn(const Json& value, DateStrategy dates = DateStrategy::deferredToDate);

  const Json& value() const { return *value_; }
  /// Where this value lies in the document ("packages[3].name"); built
  /// only when asked, since most reads never fail.
  std::string path() const;
  DateStrategy dates() const { return state_->dates; }
  bool failed() const { return state_->error.has_value(); }
  const std::optional<JsonError>& error() const { return state_->error; }

  /// Whether the object holds the key with a non-null value.
  bool has(std::string_view key) const;

  /// Reads a key that must be present and not null.
  template <class T>
  void required(std::string_view key, T& out) {
    if (const Json* v = member(key)) readChild(*v, key, out);
    else if (!failed()) fail(JsonError::Kind::keyNotFound, keyPath(key), "No value for the key.");
  }

  /// Reads a key that may be absent or null; absent leaves `out` empty.
  template <class T>
  void optional(std::string_view key, std::optional<T>& out) {
    out.reset();
    if (const Json* v = member(key)) {
      T value{};
      readChild(*v, key, value);
      if (!failed()) out = std::move(value);
    }
  }

  /// Reads a key that has a default: absent or null leaves `out` as it is.
  template <class T>
  void fallback(std::string_view key, T& out) {
    if (const Json* v = member(key)) readChild(*v, key, out);
  }

  /// Decodes this cursor's own value into `out`.
  template <class T>
  void read(T& out);

  /// Records a failure at this value, unless one is recorded already.
  void fail(JsonError::Kind kind, std::string detail) { fail(kind, path(), std::move(detail)); }
  void failType(std::string_view expected);

 private:
  struct State {
    DateStrategy dates;
    std::optional<JsonError> error;
  };
  /// A child lives only while its parent reads it, so it points at the
  /// parent and its own key or index instead of copying the path.
  JsonIn(const Json& value, const JsonIn& parent, std::string_view key, std::size_t index)
      : value_(&value), parent_(&parent), key_(key), index_(index), state_(parent.state_) {}

  const Json* member(std::string_view key);
  std::string keyPath(std::string_view key) const;
  void fail(JsonError::Kind kind, std::string path, std::string detail);

  template <class T>
  void readChild(const Json& v, std::string_view key, T& out, std::size_t index = noIndex) {
    if (failed()) return;
    JsonIn child(v, *this, key, index);
    child.read(out);
  }

  static constexpr std::size_t noIndex = std::size_t(-1);
  const Json* value_;
  const JsonIn* parent_ = nullptr;
  std::string_view key_;
  std::size_t index_ = noIndex;
  State* state_;
  std::shared_ptr<State> ownState_;
};

/// Builds one JSON object. `put` leaves out absent optionals.
class JsonOut {
 public:
  explicit JsonOut(DateStrategy dates = DateStrategy::deferredToDate) : dates_(dates) {}

  DateStrategy dates() const { return dates_; }
  Json& object() { return object_; }

  template <class T>
  void put(std::string_view key, const T& value) {
    if constexpr (requires { value.has_value(); typename T::value_type; } &&
                  !std::is_same_v<T, std::string>) {
      if (!value.has_value()) return;
      object_[std::string(key)] = encode(*value);
    } else {
      object_[std::string(key)] = encode(value);
    }
  }

  /// Encodes any value that has a JSON form.
  template <class T>
  Json encode(const T& value) const;

 private:
  DateStrategy dates_;
  Json object_ = Json::object();
};

namespace detail {
template <class T> struct IsVector : std::false_type {};
template <class T, class A> struct IsVector<std::vector<T, A>> : std::true_type {};
template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};
template <class T> struct IsStringMap : std::false_type {};
template <class T, class C, class A> struct IsStringMap<std::map<std::string, T, C, A>> : std::true_type {};

Json encodeDate(Date date, DateStrategy dates);
std::optional<Date> decodeDate(const Json& value, DateStrategy dates);
}  // namespace detail

template <class T>
void JsonIn::read(T& out) {
  if (failed()) return;
  const Json& v = *value_;
  if constexpr (std::is_same_v<T, bool>) {
    if (!v.is_boolean()) return failType("a boolean");
    out = v.get<bool>();
  } else if constexpr (std::is_integral_v<T>) {
    if (v.is_number_integer() && !v.is_number_unsigned()) {
      const auto i = v.get<std::int64_t>();
      if (!std::in_range<T>(i)) return fail(JsonError::Kind::dataCorrupted, "The number does not fit.");
      out = static_cast<T>(i);
    } else if (v.is_number_unsigned()) {
      const auto u = v.get<std::uint64_t>();
      if (!std::in_range<T>(u)) return fail(JsonError::Kind::dataCorrupted, "The number does not fit.");
      out = static_cast<T>(u);
    } else if (v.is_number_float()) {
      const double d = v.get<double>();
      if (std::trunc(d) != d || d < static_cast<double>(std::numeric_limits<T>::min()) ||
          d >= static_cast<double>(std::numeric_limits<T>::max()))
        return fail(JsonError::Kind::dataCorrupted, "The number is not a whole number that fits.");
      out = static_cast<T>(d);
    } else {
      return failType("an integer");
    }
  } else if constexpr (std::is_floating_point_v<T>) {
    if (!v.is_number()) return failType("a number");
    out = v.get<T>();
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!v.is_string()) return failType("a string");
    out = v.get_ref<const std::string&>();
  } else if constexpr (std::is_same_v<T, Date>) {
    auto d = detail::decodeDate(v, dates());
    if (!d) return fail(JsonError::Kind::dataCorrupted, "The value is not a date in the expected form.");
    out = *d;
  } else if constexpr (JsonEnum<T>) {
    if (!v.is_string()) return failType("a string");
    auto e = fromJsonName<T>(v.get_ref<const std::string&>());
    if (!e) return fail(JsonError::Kind::dataCorrupted, "Unknown value \"" + v.get<std::string>() + "\".");
    out = *e;
  } else if constexpr (detail::IsOptional<T>::value) {
    if (v.is_null()) { out.reset(); return; }
    typename T::value_type inner{};
    read(inner);
    if (!failed()) out = std::move(inner);
  } else if constexpr (detail::IsVector<T>::value) {
    if (!v.is_array()) return failType("an array");
    T result;
    result.reserve(v.size());
    for (std::size_t i = 0; i < v.size() && !failed(); ++i) {
      typename T::value_type element{};
      readChild(v[i], {}, element, i);
      result.push_back(std::move(element));
    }
    if (!failed()) out = std::move(result);
  } else if constexpr (detail::IsStringMap<T>::value) {
    if (!v.is_object()) return failType("an object");
    T result;
    for (auto it = v.begin(); it != v.end() && !failed(); ++it) {
      typename T::mapped_type element{};
      readChild(it.value(), it.key(), element);
      result.emplace(it.key(), std::move(element));
    }
    if (!failed()) out = std::move(result);
  } else if constexpr (std::is_same_v<T, Json>) {
    out = v;
  } else {
    if (!v.is_object()) return failType("an object");
    readJson(*this, out);
  }
}

template <class T>
Json JsonOut::encode(const T& value) const {
  if constexpr (std::is_same_v<T, bool> || std::is_arithmetic_v<T> || std::is_same_v<T, std::string>) {
    return Json(value);
  } else if constexpr (std::is_convertible_v<T, std::string_view>) {
    return Json(std::string(std::string_view(value)));
  } else if constexpr (std::is_same_v<T, Date>) {
    return detail::encodeDate(value, dates_);
  } else if constexpr (JsonEnum<T>) {
    return Json(std::string(jsonName(value)));
  } else if constexpr (detail::IsOptional<T>::value) {
    return value ? encode(*value) : Json(nullptr);
  } else if constexpr (detail::IsVector<T>::value) {
    Json array = Json::array();
    for (const auto& element : value) array.push_back(encode(element));
    return array;
  } else if constexpr (detail::IsStringMap<T>::value) {
    Json object = Json::object();
    for (const auto& [k, element] : value) object[k] = encode(element);
    return object;
  } else if constexpr (std::is_same_v<T, Json>) {
    return value;
  } else {
    JsonOut out(dates_);
    writeJson(out, value);
    return std::move(out.object());
  }
}

/// Encodes a value into its JSON tree.
template <class T>
Json encodeJson(const T& value, DateStrategy dates = DateStrategy::deferredToDate) {
  return JsonOut(dates).encode(value);
}

/// Decodes a value from a parsed JSON tree.
template <class T>
std::expected<T, JsonError> decodeJson(const Json& json, DateStrategy dates = DateStrategy::deferredToDate) {
  JsonIn in(json, dates);
  T value{};
  in.read(value);
  if (in.failed()) return std::unexpected(*in.error());
  return value;
}

/// Parses and decodes JSON text.
template <class T>
std::expected<T, JsonError> decodeJsonText(std::string_view text,
                                           DateStrategy dates = DateStrategy::deferredToDate) {
  auto json = parseJson(text);
  if (!json) return std::unexpected(json.error());
  return decodeJson<T>(*json, dates);
}

/// Reads only the integer "schema" of a document; nullopt when the text is
/// not an object with an integer schema. Readers refuse a newer schema with
/// this before decoding anything else.
std::optional<std::int64_t> probeSchemaText(std::string_view text);
std::optional<std::int64_t> probeSchema(const Json& json);

}  // namespace quarnel
