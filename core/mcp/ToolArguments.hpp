#pragma once
// The argument object of a tool call, read key by key the one way every
// handler reads it. A text counts only as a JSON string, an integer only as
// a JSON integer or a whole number below 9e15 (never a string of digits),
// a flag only as true or false. The server refuses a call whose arguments
// have other types than the tool's schema names (`typeMismatch`) before its
// handler sees it; below that a value of the wrong type counts as absent.
// A key the schema closes out is refused too (`unknownArgument`): a
// misspelt name would otherwise read as absent.

#include "mcp/JSONValue.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

class ToolArguments {
 public:
  /// Anything but an object reads as an object without members.
  explicit ToolArguments(JSONValue arguments) : arguments_(std::move(arguments)) {}

  std::optional<JSONValue> member(std::string_view key) const { return arguments_.member(key); }
  std::optional<std::string> text(std::string_view key) const;
  /// As `text`, with "" counting as absent.
  std::optional<std::string> nonEmptyText(std::string_view key) const;
  std::optional<std::int64_t> integer(std::string_view key) const;
  /// The integer clamped to [lowest, highest]; `fallback` when absent.
  std::int64_t integer(std::string_view key, std::int64_t fallback, std::int64_t lowest, std::int64_t highest) const;
  std::optional<double> number(std::string_view key) const;
  std::optional<bool> flag(std::string_view key) const;
  bool isTrue(std::string_view key) const { return flag(key) == true; }
  bool isFalse(std::string_view key) const { return flag(key) == false; }
  /// The strings of an array; other elements are skipped.
  std::vector<std::string> texts(std::string_view key) const;
  /// A nested object read the same way; none unless the member is one.
  std::optional<ToolArguments> object(std::string_view key) const;
  /// A file argument: absolute when it starts with "/", else under
  /// `projectFolder`; none when missing or empty. Nothing is checked.
  std::optional<std::filesystem::path> file(std::string_view key, const std::filesystem::path& projectFolder) const;

  /// The sentence naming the first argument whose JSON type `schema` (a
  /// tool's input schema) doesn't allow, with the type it expects; members
  /// of objects and elements of arrays are checked as deep as the schema
  /// goes. A null member counts as absent. None when every type fits.
  static std::optional<std::string> typeMismatch(const JSONValue& arguments, const JSONValue& schema);
  /// The sentence naming the first top-level argument that `schema` closes
  /// out (`additionalProperties` false), whatever its value, null included,
  /// and the arguments `tool` takes; a schema without properties closes out
  /// every argument.
  static std::optional<std::string> unknownArgument(const JSONValue& arguments, const JSONValue& schema,
                                                    std::string_view tool);

 private:
  JSONValue arguments_;
};

}  // namespace quarnel
