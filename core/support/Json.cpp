#include "support/Json.hpp"

#include "support/WorkSharing.hpp"

#include <fmt/format.h>

#include <cstring>
// simdjson is built with its threads on; its header must say the same.
#ifndef SIMDJSON_THREADS_ENABLED
#define SIMDJSON_THREADS_ENABLED 1
#endif
#include <simdjson.h>

namespace quarnel {

std::string JsonError::description() const {
  const char* kindText = "";
  switch (kind) {
    case Kind::syntax: kindText = "The data isn't valid JSON"; break;
    case Kind::tooDeep: kindText = "The data is nested too deeply"; break;
    case Kind::keyNotFound: kindText = "A required key is missing"; break;
    case Kind::typeMismatch: kindText = "A value has the wrong type"; break;
    case Kind::dataCorrupted: kindText = "A value can't be read"; break;
  }
  if (path.empty()) return fmt::format("{}: {}", kindText, detail);
  return fmt::format("{} at \u201c{}\u201d: {}", kindText, path, detail);
}

namespace {
// Depth check before parsing, so that a hostile document cannot exhaust
// the stack of anything that walks the tree afterwards.
bool nestingWithin(std::string_view text, int maxDepth) {
  int depth = 0;
  bool inString = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > maxDepth) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

// Walks the text again without building anything, only to learn where the
// parse stopped. A SAX pass reports every failure, a number beyond the range
// of a double included, as a position instead of an exception.
struct FailureLocator {
  std::size_t position = 0;
  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(Json::number_integer_t) { return true; }
  bool number_unsigned(Json::number_unsigned_t) { return true; }
  bool number_float(Json::number_float_t, const Json::string_t&) { return true; }
  bool string(Json::string_t&) { return true; }
  bool binary(Json::binary_t&) { return true; }
  bool start_object(std::size_t) { return true; }
  bool key(Json::string_t&) { return true; }
  bool end_object() { return true; }
  bool start_array(std::size_t) { return true; }
  bool end_array() { return true; }
  bool parse_error(std::size_t at, const std::string&, const nlohmann::detail::exception&) {
    position = at;
    return false;
  }
};

std::size_t failurePosition(std::string_view text) {
  FailureLocator locator;
  (void)Json::sax_parse(text, &locator);
  return locator.position;
}

// The tree of a document simdjson has read. Its nesting is bounded by the
// check before parsing. Integers without a sign are unsigned, and a key given
// twice keeps its last value, as nlohmann's own parser has them.
Json treeOf(simdjson::dom::element element, int depth = 0);

// A long list near the top of a document (the packages of an index) is made
// on a few threads: making the tree is most of the reading.
constexpr std::size_t sharedListLength = 1024;

Json listOf(const simdjson::dom::array& source, int depth) {
  Json array = Json::array();
  auto& items = array.get_ref<Json::array_t&>();
  if (depth > 1 || source.size() < sharedListLength) {
    for (simdjson::dom::element item : source) items.push_back(treeOf(item, depth + 1));
    return array;
  }
  const std::vector<simdjson::dom::element> elements(source.begin(), source.end());
  items.resize(elements.size());
  shareWork(elements.size(), 4, [&](std::size_t item, std::size_t) {
    items[item] = treeOf(elements[item], depth + 1);
    return true;
  });
  return array;
}

Json treeOf(simdjson::dom::element element, int depth) {
  using Type = simdjson::dom::element_type;
  switch (element.type()) {
    case Type::ARRAY: return listOf(element.get_array().value_unsafe(), depth);
    case Type::OBJECT: {
      Json object = Json::object();
      auto& members = object.get_ref<Json::object_t&>();
      const simdjson::dom::object source = element.get_object().value_unsafe();
      for (auto [key, value] : source) members.insert_or_assign(std::string(key), treeOf(value, depth + 1));
      return object;
    }
    case Type::INT64: {
      const std::int64_t i = element.get_int64().value_unsafe();
      if (i >= 0) return Json(static_cast<std::uint64_t>(i));
      return Json(i);
    }
    case Type::UINT64: return Json(element.get_uint64().value_unsafe());
    case Type::DOUBLE: return Json(element.get_double().value_unsafe());
    case Type::STRING: return Json(std::string(element.get_string().value_unsafe()));
    case Type::BOOL: return Json(element.get_bool().value_unsafe());
    case Type::NULL_VALUE: break;
  }
  return Json(nullptr);
}

// simdjson finds a document's structure and strings several times faster
// than nlohmann's parser reads it character by character, which matters for
// package indexes and pack archives of many MiB. A text it refuses goes to
// nlohmann's parser, whose verdict and message stand; "-0" does too, since
// nlohmann reads it as a signed integer.
std::optional<Json> quickParse(std::string_view text, int maxDepth) {
  simdjson::dom::parser parser;
  simdjson::dom::element root;
  if (parser.allocate(std::max<std::size_t>(text.size(), 64), static_cast<std::size_t>(maxDepth)) != simdjson::SUCCESS ||
      parser.parse(text.data(), text.size(), /*realloc_if_needed=*/true).get(root) != simdjson::SUCCESS)
    return std::nullopt;
  return treeOf(root);
}

bool hasNegativeZero(std::string_view text) {
  for (std::size_t at = text.find("-0"); at != std::string_view::npos; at = text.find("-0", at + 1)) {
    const std::size_t next = at + 2;
    if (next == text.size() || !std::strchr("0123456789.eE", text[next])) return true;
  }
  return false;
}

}  // namespace

std::expected<Json, JsonError> parseJson(std::string_view text, int maxDepth) {
  // simdjson holds to the same depth, so only a text it refuses is measured.
  if (!hasNegativeZero(text))
    if (auto quick = quickParse(text, maxDepth)) return std::move(*quick);
  if (!nestingWithin(text, maxDepth))
    return std::unexpected(JsonError{JsonError::Kind::tooDeep, "",
                                     fmt::format("More than {} levels of arrays and objects.", maxDepth)});
  Json json = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (json.is_discarded())
    return std::unexpected(JsonError{JsonError::Kind::syntax, "",
                                     fmt::format("The text is not valid JSON near byte {}.",
                                                 failurePosition(text))});
  return json;
}

JsonIn::JsonIn(const Json& value, DateStrategy dates)
    : value_(&value), state_(std::make_shared<State>(State{dates, std::nullopt})) {}

bool JsonIn::has(std::string_view key) const {
  if (!value_->is_object()) return false;
  auto it = value_->find(key);
  return it != value_->end() && !it->is_null();
}

const Json* JsonIn::member(std::string_view key) {
  if (failed()) return nullptr;
  if (!value_->is_object()) {
    failType("an object");
    return nullptr;
  }
  auto it = value_->find(key);
  if (it == value_->end() || it->is_null()) return nullptr;
  return &*it;
}

std::string JsonIn::keyPath(std::string_view key) const {
  return path_.empty() ? std::string(key) : path_ + "." + std::string(key);
}

void JsonIn::fail(JsonError::Kind kind, std::string path, std::string detail) {
  if (!state_->error) state_->error = JsonError{kind, std::move(path), std::move(detail)};
}

void JsonIn::failType(std::string_view expected) {
  fail(JsonError::Kind::typeMismatch,
       fmt::format("Expected {} but found {}.", expected, value_->is_null() ? "null" : value_->type_name()));
}

namespace detail {
Json encodeDate(Date date, DateStrategy dates) {
  if (dates == DateStrategy::iso8601) return Json(iso8601(date));
  return Json(secondsSinceReferenceDate(date));
}

std::optional<Date> decodeDate(const Json& value, DateStrategy dates) {
  if (dates == DateStrategy::iso8601) {
    if (!value.is_string()) return std::nullopt;
    return parseISO8601(value.get_ref<const std::string&>());
  }
  if (!value.is_number()) return std::nullopt;
  return dateFromReferenceSeconds(value.get<double>());
}
}  // namespace detail

std::optional<std::int64_t> probeSchema(const Json& json) {
  if (!json.is_object()) return std::nullopt;
  auto it = json.find("schema");
  if (it == json.end()) return std::nullopt;
  auto schema = decodeJson<std::int64_t>(*it);
  if (!schema) return std::nullopt;
  return *schema;
}

std::optional<std::int64_t> probeSchemaText(std::string_view text) {
  auto json = parseJson(text);
  if (!json) return std::nullopt;
  return probeSchema(*json);
}

}  // namespace quarnel
