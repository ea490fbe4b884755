#include "support/Json.hpp"

#include "support/Files.hpp"
#include "support/QuotedName.hpp"
#include "support/WorkSharing.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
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
  return fmt::format("{} at \u201c{}\u201d: {}", kindText, shownPath(path), detail);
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

// A document element travels in a cursor as its bytes.
using ElementBytes = std::array<unsigned char, 16>;
static_assert(sizeof(simdjson::dom::element) == sizeof(ElementBytes) &&
              std::is_trivially_copyable_v<simdjson::dom::element>);
simdjson::dom::element elementOf(const ElementBytes& bytes) { return std::bit_cast<simdjson::dom::element>(bytes); }
ElementBytes bytesOf(simdjson::dom::element element) { return std::bit_cast<ElementBytes>(element); }

// Of an element known to be an array or an object.
simdjson::dom::array arrayOf(simdjson::dom::element element) {
  simdjson::dom::array array;
  [[maybe_unused]] const auto error = element.get(array);
  return array;
}
simdjson::dom::object objectOf(simdjson::dom::element element) {
  simdjson::dom::object object;
  [[maybe_unused]] const auto error = element.get(object);
  return object;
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
      const simdjson::dom::object source = objectOf(element);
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
// `inPlace`: the text is followed by simdjson's padding, so it needs no copy.
std::optional<simdjson::dom::element> quickRead(simdjson::dom::parser& parser, std::string_view text, int maxDepth,
                                                bool inPlace = false) {
  simdjson::dom::element root;
  // An empty text may have no storage at all; nlohmann's parser says why it's no document.
  if (text.empty()) return std::nullopt;
  if (parser.allocate(std::max<std::size_t>(text.size(), 64), static_cast<std::size_t>(maxDepth)) != simdjson::SUCCESS ||
      parser.parse(text.data(), text.size(), /*realloc_if_needed=*/!inPlace).get(root) != simdjson::SUCCESS)
    return std::nullopt;
  return root;
}

bool hasNegativeZero(std::string_view text) {
  for (std::size_t at = text.find("-0"); at != std::string_view::npos; at = text.find("-0", at + 1)) {
    const std::size_t next = at + 2;
    if (next == text.size() || !std::strchr("0123456789.eE", text[next])) return true;
  }
  return false;
}

// nlohmann's reading, for the texts simdjson refuses: its verdict stands.
std::expected<Json, JsonError> treeParse(std::string_view text, int maxDepth) {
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

}  // namespace

std::expected<Json, JsonError> parseJson(std::string_view text, int maxDepth) {
  // simdjson holds to the same depth, so only a text it refuses is measured.
  if (!hasNegativeZero(text)) {
    simdjson::dom::parser parser;
    if (auto root = quickRead(parser, text, maxDepth)) return treeOf(*root);
  }
  return treeParse(text, maxDepth);
}

std::expected<void, JsonError> JsonIn::readText(std::string_view text, bool inPlace, DateStrategy dates,
                                                const std::function<void(JsonIn&)>& read) {
  const auto finish = [&read](JsonIn& in) -> std::expected<void, JsonError> {
    read(in);
    if (in.failed()) return std::unexpected(*in.error());
    return {};
  };
  if (!hasNegativeZero(text)) {
    simdjson::dom::parser parser;
    if (auto root = quickRead(parser, text, defaultJsonDepthLimit, inPlace)) {
      JsonIn in(Node{nullptr, bytesOf(*root)}, dates);
      return finish(in);
    }
  }
  auto json = treeParse(text, defaultJsonDepthLimit);
  if (!json) return std::unexpected(json.error());
  JsonIn in(*json, dates);
  return finish(in);
}

std::expected<void, JsonError> readJsonText(std::string_view text, DateStrategy dates,
                                            const std::function<void(JsonIn&)>& read) {
  return JsonIn::readText(text, false, dates, read);
}

std::expected<void, JsonError> readJsonString(const std::string& text, DateStrategy dates,
                                              const std::function<void(JsonIn&)>& read) {
  static_assert(readPadding >= simdjson::SIMDJSON_PADDING);
  return JsonIn::readText(text, text.capacity() - text.size() >= simdjson::SIMDJSON_PADDING, dates, read);
}

namespace {

// Where in a JSON text the value that a path of keys leads to lies, found by
// a walk over its brackets and strings that keeps nothing of the text:
// simdjson's readers index every structural character first, 4 bytes for
// each byte of the text (a 260 KB table of pins took 1.5 MB for the one
// part a window opens). None where the walk can't tell: a key missing or
// spelled with an escape.
class ValueSpan {
 public:
  /// Of a text that `isWhole`.
  static std::optional<std::string_view> of(std::string_view text, std::span<const std::string_view> path) {
    ValueSpan walk(text);
    for (const auto key : path)
      if (!walk.toMember(key)) return std::nullopt;
    const std::size_t start = walk.at_;
    if (!walk.skipValue()) return std::nullopt;
    return text.substr(start, walk.at_ - start);
  }

  /// Whether every bracket of the text closes, in order, every string ends
  /// and nothing follows the value.
  static bool isWhole(std::string_view text) {
    ValueSpan walk(text);
    return walk.skipValue() && (walk.skipSpace(), walk.at_ == text.size());
  }

 private:
  explicit ValueSpan(std::string_view text) : text_(text) { skipSpace(); }

  bool toMember(std::string_view key) {
    if (!take('{')) return false;
    for (skipSpace(); at_ < text_.size() && text_[at_] == '"'; skipSpace()) {
      const std::size_t start = at_ + 1;
      if (!skipString()) return false;
      const std::string_view name = text_.substr(start, at_ - 1 - start);
      if (name.find('\\') != std::string_view::npos || !take(':')) return false;
      skipSpace();
      if (name == key) return true;
      if (!skipValue() || !take(',')) return false;
    }
    return false;
  }

  bool skipValue() {
    if (at_ >= text_.size()) return false;
    const char first = text_[at_];
    if (first == '"') return skipString();
    if (first != '{' && first != '[') {
      const std::size_t start = at_;
      while (at_ < text_.size() && !std::strchr(",}] \t\r\n", text_[at_])) ++at_;
      return at_ > start;
    }
    std::string closers;
    do {
      const char c = text_[at_];
      if (c == '"') {
        if (!skipString()) return false;
        continue;
      }
      if (c == '{' || c == '[') {
        if (closers.size() == std::size_t(defaultJsonDepthLimit)) return false;
        closers.push_back(c == '{' ? '}' : ']');
      } else if (c == '}' || c == ']') {
        if (closers.empty() || closers.back() != c) return false;
        closers.pop_back();
      }
      ++at_;
    } while (!closers.empty() && at_ < text_.size());
    return closers.empty();
  }

  bool skipString() {
    for (++at_; at_ < text_.size(); ++at_) {
      if (text_[at_] == '\\') ++at_;
      else if (text_[at_] == '"') return ++at_, true;
    }
    return false;
  }

  bool take(char c) {
    skipSpace();
    if (at_ >= text_.size() || text_[at_] != c) return false;
    ++at_;
    return true;
  }

  void skipSpace() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r' || text_[at_] == '\n'))
      ++at_;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

std::expected<std::optional<std::string>, JsonError> jsonValueText(const std::string& text,
                                                                   std::span<const std::string_view> path) {
  if (path.empty()) return std::string(text);
  if (!ValueSpan::isWhole(text))
    return std::unexpected(
        JsonError{JsonError::Kind::syntax, "", "A bracket or a string doesn't close where it should."});
  if (const auto found = ValueSpan::of(text, path)) {
    // Only the value itself is read, which checks it.
    simdjson::dom::parser parser;
    const simdjson::padded_string copy(*found);
    if (!parser.parse(copy).error()) return std::string(*found);
  }
  // Otherwise simdjson's on-demand reader finds the structure of the whole
  // text but reads only the values walked through, with no document of the
  // rest, and names what is wrong.
  std::optional<simdjson::padded_string> copy;
  if (text.capacity() - text.size() < simdjson::SIMDJSON_PADDING) copy.emplace(text);
  const auto input = copy ? simdjson::padded_string_view(*copy)
                          : simdjson::padded_string_view(text.data(), text.size(), text.capacity());
  simdjson::ondemand::parser parser;
  simdjson::ondemand::document document;
  std::string walked;
  const auto failure = [&](simdjson::error_code code) {
    const auto kind = code == simdjson::INCORRECT_TYPE ? JsonError::Kind::typeMismatch : JsonError::Kind::syntax;
    return std::unexpected(JsonError{kind, walked, simdjson::error_message(code)});
  };
  if (const auto code = parser.allocate(std::max<std::size_t>(text.size(), 64), defaultJsonDepthLimit)) return failure(code);
  if (const auto code = parser.iterate(input).get(document)) return failure(code);
  simdjson::ondemand::value value;
  for (std::size_t i = 0; i < path.size(); ++i) {
    walked += (walked.empty() ? "" : ".") + std::string(path[i]);
    const auto code = (i == 0 ? document.find_field(path[i]) : value.find_field(path[i])).get(value);
    if (code == simdjson::NO_SUCH_FIELD) return std::nullopt;
    if (code) return failure(code);
  }
  simdjson::ondemand::json_type type;
  if (const auto code = value.type().get(type)) return failure(code);
  std::string_view raw = value.raw_json_token();  // a scalar's own text
  simdjson::ondemand::object object;
  simdjson::ondemand::array array;
  // An object's or an array's text runs to its end, which only walking it finds.
  if (type == simdjson::ondemand::json_type::object) {
    if (const auto code = value.get_object().get(object)) return failure(code);
    if (const auto code = object.raw_json().get(raw)) return failure(code);
  } else if (type == simdjson::ondemand::json_type::array) {
    if (const auto code = value.get_array().get(array)) return failure(code);
    if (const auto code = array.raw_json().get(raw)) return failure(code);
  }
  return std::string(raw);
}

JsonIn::JsonIn(const Json& value, DateStrategy dates) : JsonIn(Node{&value, {}}, dates) {}

JsonIn::JsonIn(const Node& node, DateStrategy dates)
    : node_(node), state_(nullptr), ownState_(std::make_shared<State>(State{dates, std::nullopt, {}})) {
  state_ = ownState_.get();
}

const Json& JsonIn::value() const {
  if (node_.tree) return *node_.tree;
  if (!madeTree_) {
    state_->trees.push_back(std::make_unique<Json>(treeOf(elementOf(node_.element))));
    madeTree_ = state_->trees.back().get();
  }
  return *madeTree_;
}

JsonIn::Type JsonIn::type() const {
  if (const Json* v = node_.tree) {
    switch (v->type()) {
      case Json::value_t::null: return Type::null;
      case Json::value_t::boolean: return Type::boolean;
      case Json::value_t::number_integer: return Type::integer;
      case Json::value_t::number_unsigned: return Type::unsignedInteger;
      case Json::value_t::number_float: return Type::floating;
      case Json::value_t::string: return Type::string;
      case Json::value_t::array: return Type::array;
      case Json::value_t::object: return Type::object;
      default: return Type::other;
    }
  }
  // As a tree has them: integers without a sign are unsigned.
  using ElementType = simdjson::dom::element_type;
  const auto element = elementOf(node_.element);
  switch (element.type()) {
    case ElementType::ARRAY: return Type::array;
    case ElementType::OBJECT: return Type::object;
    case ElementType::INT64: return element.get_int64().value_unsafe() < 0 ? Type::integer : Type::unsignedInteger;
    case ElementType::UINT64: return Type::unsignedInteger;
    case ElementType::DOUBLE: return Type::floating;
    case ElementType::STRING: return Type::string;
    case ElementType::BOOL: return Type::boolean;
    case ElementType::NULL_VALUE: break;
  }
  return Type::null;
}

std::string_view JsonIn::typeName() const {
  if (node_.tree) return node_.tree->is_null() ? "null" : node_.tree->type_name();
  switch (type()) {
    case Type::boolean: return "boolean";
    case Type::integer:
    case Type::unsignedInteger:
    case Type::floating: return "number";
    case Type::string: return "string";
    case Type::array: return "array";
    case Type::object: return "object";
    default: return "null";
  }
}

bool JsonIn::boolean() const {
  return node_.tree ? node_.tree->get<bool>() : elementOf(node_.element).get_bool().value_unsafe();
}

std::int64_t JsonIn::integer() const {
  return node_.tree ? node_.tree->get<std::int64_t>() : elementOf(node_.element).get_int64().value_unsafe();
}

std::uint64_t JsonIn::unsignedInteger() const {
  if (node_.tree) return node_.tree->get<std::uint64_t>();
  const auto element = elementOf(node_.element);
  if (element.is_int64()) return static_cast<std::uint64_t>(element.get_int64().value_unsafe());
  return element.get_uint64().value_unsafe();
}

double JsonIn::number() const {
  if (node_.tree) return node_.tree->get<double>();
  const auto element = elementOf(node_.element);
  if (element.is_int64()) return static_cast<double>(element.get_int64().value_unsafe());
  if (element.is_uint64()) return static_cast<double>(element.get_uint64().value_unsafe());
  return element.get_double().value_unsafe();
}

std::string_view JsonIn::string() const {
  if (node_.tree) return node_.tree->get_ref<const std::string&>();
  return elementOf(node_.element).get_string().value_unsafe();
}

std::size_t JsonIn::size() const {
  return node_.tree ? node_.tree->size() : arrayOf(elementOf(node_.element)).size();
}

std::vector<JsonIn::Node> JsonIn::items() const {
  std::vector<Node> nodes;
  nodes.reserve(size());
  if (node_.tree) {
    for (const Json& item : *node_.tree) nodes.push_back(Node{&item, {}});
  } else {
    for (simdjson::dom::element item : arrayOf(elementOf(node_.element)))
      nodes.push_back(Node{nullptr, bytesOf(item)});
  }
  return nodes;
}

void JsonIn::eachItem(void (*each)(void*, JsonIn&), void* context) {
  std::size_t index = 0;
  const auto visit = [&](const Node& node) {
    JsonIn item(node, *this, {}, index++);
    each(context, item);
  };
  if (node_.tree) {
    for (auto it = node_.tree->begin(); it != node_.tree->end() && !failed(); ++it) visit(Node{&*it, {}});
    return;
  }
  for (simdjson::dom::element item : arrayOf(elementOf(node_.element))) {
    if (failed()) return;
    visit(Node{nullptr, bytesOf(item)});
  }
}

void JsonIn::eachMember(void (*each)(void*, std::string_view, JsonIn&), void* context) {
  if (node_.tree) {
    for (auto it = node_.tree->begin(); it != node_.tree->end() && !failed(); ++it) {
      JsonIn member(Node{&it.value(), {}}, *this, it.key(), noIndex);
      each(context, it.key(), member);
    }
    return;
  }
  // In the order of a tree's sorted keys, and a key given twice keeps its
  // last value, so that both readings meet the same first failure.
  std::vector<std::pair<std::string_view, simdjson::dom::element>> members;
  for (auto [key, value] : objectOf(elementOf(node_.element))) members.emplace_back(key, value);
  std::ranges::stable_sort(members, {}, &decltype(members)::value_type::first);
  for (std::size_t i = 0; i < members.size() && !failed(); ++i) {
    if (i + 1 < members.size() && members[i + 1].first == members[i].first) continue;
    JsonIn member(Node{nullptr, bytesOf(members[i].second)}, *this, members[i].first, noIndex);
    each(context, members[i].first, member);
  }
}

void JsonIn::readEach(const std::vector<Node>& items, void (*each)(void*, JsonIn&, std::size_t), void* context) {
  std::vector<std::optional<JsonError>> errors(items.size());
  shareWork(items.size(), 4, [&](std::size_t i, std::size_t) {
    State own{dates(), std::nullopt, {}};
    JsonIn item(items[i], *this, {}, i);
    item.state_ = &own;
    each(context, item, i);
    errors[i] = std::move(own.error);
    return !errors[i];
  });
  for (auto& error : errors)
    if (error) return fail(error->kind, std::move(error->path), std::move(error->detail));
}

std::optional<JsonIn::Node> JsonIn::find(std::string_view key) const {
  if (const Json* v = node_.tree) {
    if (!v->is_object()) return std::nullopt;
    const auto it = v->find(key);
    if (it == v->end() || it->is_null()) return std::nullopt;
    return Node{&*it, {}};
  }
  const auto element = elementOf(node_.element);
  if (!element.is_object()) return std::nullopt;
  // The last of a key given twice, as a tree keeps it.
  std::optional<simdjson::dom::element> found;
  for (auto [k, value] : objectOf(element))
    if (k == key) found = value;
  if (!found || found->is_null()) return std::nullopt;
  return Node{nullptr, bytesOf(*found)};
}

bool JsonIn::has(std::string_view key) const { return find(key).has_value(); }

std::optional<JsonIn::Node> JsonIn::member(std::string_view key) {
  if (failed()) return std::nullopt;
  if (type() != Type::object) {
    failType("an object");
    return std::nullopt;
  }
  return find(key);
}

std::optional<std::int64_t> JsonIn::probeSchema() const {
  const auto schema = find("schema");
  if (!schema) return std::nullopt;
  JsonIn in(*schema, dates());
  std::int64_t value = 0;
  in.read(value);
  if (in.failed()) return std::nullopt;
  return value;
}

std::optional<Date> JsonIn::decodeDate() const {
  const Type t = type();
  if (dates() == DateStrategy::iso8601) {
    if (t != Type::string) return std::nullopt;
    return parseISO8601(string());
  }
  if (t != Type::integer && t != Type::unsignedInteger && t != Type::floating) return std::nullopt;
  return dateFromReferenceSeconds(number());
}

std::string JsonIn::path() const {
  if (!parent_) return {};
  if (index_ != noIndex) return parent_->path() + "[" + std::to_string(index_) + "]";
  return parent_->keyPath(key_);
}

std::string JsonIn::keyPath(std::string_view key) const {
  const auto path = this->path();
  return path.empty() ? std::string(key) : path + "." + std::string(key);
}

void JsonIn::fail(JsonError::Kind kind, std::string path, std::string detail) {
  if (!state_->error) state_->error = JsonError{kind, std::move(path), std::move(detail)};
}

void JsonIn::failType(std::string_view expected) {
  fail(JsonError::Kind::typeMismatch, fmt::format("Expected {} but found {}.", expected, typeName()));
}

namespace detail {
Json encodeDate(Date date, DateStrategy dates) {
  if (dates == DateStrategy::iso8601) return Json(iso8601(date));
  return Json(secondsSinceReferenceDate(date));
}

}  // namespace detail

std::optional<std::int64_t> probeSchema(const Json& json) { return JsonIn(json).probeSchema(); }

std::optional<std::int64_t> probeSchemaText(std::string_view text) {
  std::optional<std::int64_t> schema;
  (void)readJsonText(text, DateStrategy::deferredToDate, [&schema](JsonIn& in) { schema = in.probeSchema(); });
  return schema;
}

}  // namespace quarnel
