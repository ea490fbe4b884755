/*
 * Checks a tool call's arguments against the tool's schema and reads them for the handler. The
 * static checks come first, called by the server: typeMismatch walks value and schema together
 * through firstMismatch, and unknownArgument compares the top-level names. Both return a sentence
 * for the agent, or nothing when all is well. The readers then treat a value of the wrong type as
 * absent, so they never fail.
 */
#include "mcp/ToolArguments.hpp"

#include "support/QuotedName.hpp"

#include <algorithm>
#include <cmath>

namespace quarnel {

namespace {

bool hasType(const Json& value, std::string_view type) {
  if (type == "string") return value.is_string();
  if (type == "boolean") return value.is_boolean();
  if (type == "number") return value.is_number();
  if (type == "integer") {
    if (value.is_number_integer()) return true;
    if (!value.is_number_float()) return false;
    // A whole number written as a float counts: 4.0 passes and 4.5 doesn't. The bound stays below
    // 2^53, past which a double can't hold every whole number, so 1e16 is refused.
    const double d = value.get<double>();
    return std::round(d) == d && std::fabs(d) < 9e15;
  }
  if (type == "array") return value.is_array();
  if (type == "object") return value.is_object();
  if (type == "null") return value.is_null();
  return true;  // a type this check doesn't know lets everything through
}

std::string typeText(std::string_view type) {
  if (type == "string") return "a string";
  if (type == "boolean") return "true or false";
  if (type == "number") return "a number";
  if (type == "integer") return "an integer";
  if (type == "array") return "an array";
  if (type == "object") return "an object";
  // Reached by null, whose name reads well enough as it is, and by types hasType doesn't know.
  return std::string(type);
}

// Takes both spellings of the keyword, one name or an array of names. An empty result means the
// schema sets no type. The views point into the schema, which must outlive them.
std::vector<std::string_view> typesOf(const Json& schema) {
  std::vector<std::string_view> types;
  const auto type = schema.find("type");
  if (type == schema.end()) return types;
  if (type->is_string()) types.push_back(type->get_ref<const std::string&>());
  if (type->is_array())
    for (const auto& t : *type)
      if (t.is_string()) types.push_back(t.get_ref<const std::string&>());
  return types;
}

// A number below the schema's minimum or above its maximum.
std::optional<std::string> outsideBounds(const Json& value, const Json& schema, const std::string& where) {
  // A value of another kind has no bounds to break; whether it may be there at all was settled by
  // the type test before.
  if (!value.is_number()) return std::nullopt;
  const auto bound = [&](const char* key) -> const Json* {
    const auto found = schema.find(key);
    // A bound that is missing or not a number is no bound.
    return found != schema.end() && found->is_number() ? &*found : nullptr;
  };
  const Json* minimum = bound("minimum");
  const Json* maximum = bound("maximum");
  const double number = value.get<double>();
  // Both bounds are inclusive, and the comparison is made in doubles.
  if ((!minimum || number >= minimum->get<double>()) && (!maximum || number <= maximum->get<double>()))
    return std::nullopt;
  const std::string name = "\"" + shownName(where) + "\" must be ";
  // With a minimum of 1 and a maximum of 100, a limit of 0 gives: "limit" must be from 1 to 100.
  if (minimum && maximum) return name + "from " + minimum->dump() + " to " + maximum->dump() + ".";
  // At least one bound exists here, as without any the test above has already returned.
  return minimum ? name + "at least " + minimum->dump() + "." : name + "at most " + maximum->dump() + ".";
}

// Goes depth first and stops at the first fault. The where argument is the path so far, empty at
// the top, and grows into names such as range.from or tags[2].
std::optional<std::string> firstMismatch(const Json& value, const Json& schema, const std::string& where) {
  // A schema may also be a plain true or false, as additionalProperties often is; it has no types
  // to test.
  if (!schema.is_object()) return std::nullopt;
  if (const auto types = typesOf(schema);
      !types.empty() && std::ranges::none_of(types, [&](auto type) { return hasType(value, type); })) {
    std::string expected;
    // Joins with commas and a last "or": string, integer and null become "a string, an integer or
    // null".
    for (std::size_t i = 0; i < types.size(); ++i)
      expected += (i == 0 ? "" : i + 1 == types.size() ? " or " : ", ") + typeText(types[i]);
    return "\"" + shownName(where) + "\" must be " + expected + ".";
  }
  if (auto outside = outsideBounds(value, schema, where)) return outside;
  if (value.is_object()) {
    const auto properties = schema.find("properties");
    const auto additional = schema.find("additionalProperties");
    for (const auto& [key, member] : value.items()) {
      // Skipped only as a member of an object. A null inside an array is tested like any element,
      // since dropping it would shift the others.
      if (member.is_null()) continue;
      const Json* rule = nullptr;
      if (properties != schema.end() && properties->is_object())
        if (const auto found = properties->find(key); found != properties->end()) rule = &*found;
      // A property's own rule wins; additionalProperties speaks only for names that properties
      // doesn't list.
      if (!rule && additional != schema.end()) rule = &*additional;
      if (!rule) continue;
      if (auto wrong = firstMismatch(member, *rule, where.empty() ? key : where + "." + key)) return wrong;
    }
  }
  if (const auto items = schema.find("items"); value.is_array() && items != schema.end())
    for (std::size_t i = 0; i < value.size(); ++i)
      if (auto wrong = firstMismatch(value[i], *items, where + "[" + std::to_string(i) + "]")) return wrong;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> ToolArguments::typeMismatch(const JSONValue& arguments, const JSONValue& schema) {
  if (!arguments.json().is_object()) return std::nullopt;
  return firstMismatch(arguments.json(), schema.json(), "");
}

std::optional<std::string> ToolArguments::unknownArgument(const JSONValue& arguments, const JSONValue& schema,
                                                          std::string_view tool) {
  const Json& given = arguments.json();
  const Json& rules = schema.json();
  if (!given.is_object() || !rules.is_object()) return std::nullopt;
  const auto additional = rules.find("additionalProperties");
  const auto properties = rules.find("properties");
  // Names are closed only by a literal false; when the keyword is missing or holds a schema, other
  // names are let through.
  if (additional == rules.end() || *additional != false || properties == rules.end() || !properties->is_object())
    return std::nullopt;
  // A null counts as absent only for an argument the tool takes: under a
  // name it doesn't take, it is as misspelt as any other value.
  for (const auto& [key, member] : given.items()) {
    if (properties->contains(key)) continue;
    std::string names;
    // The accepted names are collected only once a wrong one is found, so the agent can correct
    // its call from the sentence alone.
    for (const auto& [name, rule] : properties->items()) names += (names.empty() ? "" : ", ") + name;
    return "\"" + shownName(key) + "\" isn't an argument of " + std::string(tool) +
           (names.empty() ? "; it takes none." : "; it takes " + names + ".");
  }
  return std::nullopt;
}

std::optional<std::string> ToolArguments::text(std::string_view key) const {
  return member(key).and_then([](const JSONValue& v) { return v.stringValue(); });
}

std::optional<std::string> ToolArguments::nonEmptyText(std::string_view key) const {
  auto value = text(key);
  if (value && value->empty()) return std::nullopt;
  return value;
}

std::optional<std::int64_t> ToolArguments::integer(std::string_view key) const {
  return member(key).and_then([](const JSONValue& v) { return v.intValue(); });
}

// A value out of range is moved to the nearest end, not refused: with 1 to 100, 500 reads as 100
// and 0 as 1. The fallback is returned unclamped, and lowest must not exceed highest, as
// std::clamp requires.
std::int64_t ToolArguments::integer(std::string_view key, std::int64_t fallback, std::int64_t lowest,
                                    std::int64_t highest) const {
  const auto value = integer(key);
  return value ? std::clamp(*value, lowest, highest) : fallback;
}

std::optional<double> ToolArguments::number(std::string_view key) const {
  return member(key).and_then([](const JSONValue& v) { return v.doubleValue(); });
}

std::optional<bool> ToolArguments::flag(std::string_view key) const {
  return member(key).and_then([](const JSONValue& v) { return v.boolValue(); });
}

// A missing key and an array without strings both give an empty list; ["a", 1, "b"] gives a and b.
std::vector<std::string> ToolArguments::texts(std::string_view key) const {
  std::vector<std::string> out;
  if (auto elements = member(key).and_then([](const JSONValue& v) { return v.arrayValue(); }))
    for (const auto& element : *elements)
      if (auto s = element.stringValue()) out.push_back(std::move(*s));
  return out;
}

std::optional<ToolArguments> ToolArguments::object(std::string_view key) const {
  auto value = member(key);
  if (!value || !value->isObject()) return std::nullopt;
  return ToolArguments(std::move(*value));
}

// With the folder /work, src/a.cpp becomes /work/src/a.cpp, while /tmp/a.cpp stays as it is.
std::optional<std::filesystem::path> ToolArguments::file(std::string_view key,
                                                         const std::filesystem::path& projectFolder) const {
  auto value = nonEmptyText(key);
  if (!value) return std::nullopt;
  if (value->starts_with('/')) return std::filesystem::path(*value);
  return projectFolder / *value;
}

}  // namespace quarnel
