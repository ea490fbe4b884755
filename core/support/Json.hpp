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
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <span>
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
///
/// A cursor reads either nlohmann's tree or, for texts read through
/// readJsonText, simdjson's parsed document straight, so that a large
/// document is never copied into a tree; every decoder serves both.
class JsonIn {
 public:
  explicit JsonIn(const Json& value, DateStrategy dates = DateStrategy::deferredToDate);

  /// The value as a tree. A value of simdjson's document has its tree made
  /// when first asked, for decoders that keep or look into raw JSON.
  const Json& value() const;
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
    if (const auto v = member(key)) readChild(*v, key, out);
    else if (!failed()) fail(JsonError::Kind::keyNotFound, keyPath(key), "No value for the key.");
  }

  /// As required, for a long list of records: its elements are read on a
  /// few threads, and the first failure in the list's order stands, as a
  /// reading on one thread would have it. T must be safe to read on
  /// several threads at once.
  template <class T>
  void requiredList(std::string_view key, std::vector<T>& out) {
    if (const auto v = member(key)) {
      JsonIn list(*v, *this, key, noIndex);
      list.readShared(out);
    } else if (!failed()) {
      fail(JsonError::Kind::keyNotFound, keyPath(key), "No value for the key.");
    }
  }

  /// Reads a key that may be absent or null; absent leaves `out` empty.
  template <class T>
  void optional(std::string_view key, std::optional<T>& out) {
    out.reset();
    if (const auto v = member(key)) {
      T value{};
      readChild(*v, key, value);
      if (!failed()) out = std::move(value);
    }
  }

  /// Reads a key that has a default: absent or null leaves `out` as it is.
  template <class T>
  void fallback(std::string_view key, T& out) {
    if (const auto v = member(key)) readChild(*v, key, out);
  }

  /// Decodes this cursor's own value into `out`.
  template <class T>
  void read(T& out);

  /// Records a failure at this value, unless one is recorded already.
  void fail(JsonError::Kind kind, std::string detail) { fail(kind, path(), std::move(detail)); }
  void failType(std::string_view expected);

  /// The integer "schema" of this object; nullopt when it is not an object
  /// with an integer schema. Records no failure.
  std::optional<std::int64_t> probeSchema() const;

 private:
  friend std::expected<void, JsonError> readJsonText(std::string_view, DateStrategy,
                                                     const std::function<void(JsonIn&)>&);
  friend std::expected<void, JsonError> readJsonString(const std::string&, DateStrategy,
                                                       const std::function<void(JsonIn&)>&);
  struct State {
    DateStrategy dates;
    std::optional<JsonError> error;
    std::vector<std::unique_ptr<Json>> trees;  ///< made by value() from simdjson's values
  };
  /// A value of nlohmann's tree, or an element of simdjson's document kept
  /// as its bytes, which keeps simdjson's header out of this one.
  struct Node {
    const Json* tree = nullptr;
    alignas(void*) std::array<unsigned char, 16> element{};
  };
  enum class Type { null, boolean, integer, unsignedInteger, floating, string, array, object, other };

  JsonIn(const Node& node, DateStrategy dates);
  /// A child lives only while its parent reads it, so it points at the
  /// parent and its own key or index instead of copying the path.
  JsonIn(const Node& node, const JsonIn& parent, std::string_view key, std::size_t index)
      : node_(node), parent_(&parent), key_(key), index_(index), state_(parent.state_) {}

  std::optional<Node> member(std::string_view key);
  std::optional<Node> find(std::string_view key) const;
  std::string keyPath(std::string_view key) const;
  void fail(JsonError::Kind kind, std::string path, std::string detail);

  /// Reads the text from simdjson's document when simdjson takes it, else
  /// from nlohmann's tree. `inPlace`: simdjson's padding follows the text.
  static std::expected<void, JsonError> readText(std::string_view text, bool inPlace, DateStrategy dates,
                                                 const std::function<void(JsonIn&)>& read);
  Type type() const;
  std::string_view typeName() const;  ///< as nlohmann names types
  bool boolean() const;
  std::int64_t integer() const;
  std::uint64_t unsignedInteger() const;
  double number() const;  ///< any number as a double
  std::string_view string() const;
  std::size_t size() const;  ///< of an array
  std::vector<Node> items() const;
  std::optional<Date> decodeDate() const;
  /// Calls `each` with a cursor on every element of this array, in order,
  /// or on every member of this object, by key as a tree orders them (the
  /// last of a key given twice), until a read fails.
  void eachItem(void (*each)(void*, JsonIn&), void* context);
  void eachMember(void (*each)(void*, std::string_view, JsonIn&), void* context);
  /// Reads `items` on a few threads, each on a cursor with its own failure,
  /// and takes the first failure in their order.
  void readEach(const std::vector<Node>& items, void (*each)(void*, JsonIn&, std::size_t), void* context);

  template <class T>
  void readChild(const Node& v, std::string_view key, T& out, std::size_t index = noIndex) {
    if (failed()) return;
    JsonIn child(v, *this, key, index);
    child.read(out);
  }

  template <class T>
  void readShared(std::vector<T>& out) {
    if (failed()) return;
    if (type() != Type::array) return failType("an array");
    const auto list = items();
    if (list.size() < sharedListLength) return read(out);
    std::vector<T> result(list.size());
    auto each = [&result](JsonIn& item, std::size_t i) { item.read(result[i]); };
    readEach(list, [](void* c, JsonIn& item, std::size_t i) { (*static_cast<decltype(each)*>(c))(item, i); }, &each);
    if (!failed()) out = std::move(result);
  }

  static constexpr std::size_t noIndex = std::size_t(-1);
  static constexpr std::size_t sharedListLength = 512;
  Node node_;
  mutable const Json* madeTree_ = nullptr;
  const JsonIn* parent_ = nullptr;
  std::string_view key_;
  std::size_t index_ = noIndex;
  State* state_;
  std::shared_ptr<State> ownState_;
};

/// Parses JSON text from outside, as parseJson does, and hands a cursor on
/// its root to `read`; the text is read from simdjson's document when
/// simdjson takes it, with no tree made. Returns the parse's failure or the
/// first failure `read` met.
std::expected<void, JsonError> readJsonText(std::string_view text, DateStrategy dates,
                                            const std::function<void(JsonIn&)>& read);

/// As readJsonText, for a text of many MiB: a string with 64 bytes of spare
/// capacity after the text (readFile leaves them) is read where it lies,
/// not copied first.
std::expected<void, JsonError> readJsonString(const std::string& text, DateStrategy dates,
                                              const std::function<void(JsonIn&)>& read);

/// The text of the value that `path`'s keys lead to from the root of a
/// JSON text, found without reading the rest of the text into memory: one
/// entry of a table of many. None when a key is missing. A string with
/// readFile's spare capacity after the text is read where it lies.
std::expected<std::optional<std::string>, JsonError> jsonValueText(const std::string& text,
                                                                   std::span<const std::string_view> path);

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
}  // namespace detail

template <class T>
void JsonIn::read(T& out) {
  if (failed()) return;
  const Type t = type();
  if constexpr (std::is_same_v<T, bool>) {
    if (t != Type::boolean) return failType("a boolean");
    out = boolean();
  } else if constexpr (std::is_integral_v<T>) {
    if (t == Type::integer) {
      const auto i = integer();
      if (!std::in_range<T>(i)) return fail(JsonError::Kind::dataCorrupted, "The number does not fit.");
      out = static_cast<T>(i);
    } else if (t == Type::unsignedInteger) {
      const auto u = unsignedInteger();
      if (!std::in_range<T>(u)) return fail(JsonError::Kind::dataCorrupted, "The number does not fit.");
      out = static_cast<T>(u);
    } else if (t == Type::floating) {
      const double d = number();
      if (std::trunc(d) != d || d < static_cast<double>(std::numeric_limits<T>::min()) ||
          d >= static_cast<double>(std::numeric_limits<T>::max()))
        return fail(JsonError::Kind::dataCorrupted, "The number is not a whole number that fits.");
      out = static_cast<T>(d);
    } else {
      return failType("an integer");
    }
  } else if constexpr (std::is_floating_point_v<T>) {
    if (t != Type::integer && t != Type::unsignedInteger && t != Type::floating) return failType("a number");
    out = static_cast<T>(number());
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (t != Type::string) return failType("a string");
    out = string();
  } else if constexpr (std::is_same_v<T, Date>) {
    auto d = decodeDate();
    if (!d) return fail(JsonError::Kind::dataCorrupted, "The value is not a date in the expected form.");
    out = *d;
  } else if constexpr (JsonEnum<T>) {
    if (t != Type::string) return failType("a string");
    auto e = fromJsonName<T>(string());
    if (!e) return fail(JsonError::Kind::dataCorrupted, "Unknown value \"" + std::string(string()) + "\".");
    out = *e;
  } else if constexpr (detail::IsOptional<T>::value) {
    if (t == Type::null) { out.reset(); return; }
    typename T::value_type inner{};
    read(inner);
    if (!failed()) out = std::move(inner);
  } else if constexpr (detail::IsVector<T>::value) {
    if (t != Type::array) return failType("an array");
    T result;
    result.reserve(size());
    auto each = [&result](JsonIn& item) {
      typename T::value_type element{};
      item.read(element);
      result.push_back(std::move(element));
    };
    eachItem([](void* c, JsonIn& item) { (*static_cast<decltype(each)*>(c))(item); }, &each);
    if (!failed()) out = std::move(result);
  } else if constexpr (detail::IsStringMap<T>::value) {
    if (t != Type::object) return failType("an object");
    T result;
    auto each = [&result](std::string_view key, JsonIn& member) {
      typename T::mapped_type element{};
      member.read(element);
      result.emplace(std::string(key), std::move(element));
    };
    eachMember([](void* c, std::string_view key, JsonIn& member) { (*static_cast<decltype(each)*>(c))(key, member); },
               &each);
    if (!failed()) out = std::move(result);
  } else if constexpr (std::is_same_v<T, Json>) {
    out = value();
  } else {
    if (t != Type::object) return failType("an object");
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
  T value{};
  if (auto read = readJsonText(text, dates, [&value](JsonIn& in) { in.read(value); }); !read)
    return std::unexpected(read.error());
  return value;
}

/// Reads only the integer "schema" of a document; nullopt when the text is
/// not an object with an integer schema. Readers refuse a newer schema with
/// this before decoding anything else.
std::optional<std::int64_t> probeSchemaText(std::string_view text);
std::optional<std::int64_t> probeSchema(const Json& json);

}  // namespace quarnel
