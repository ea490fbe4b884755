#include "mcp/ToolArguments.hpp"

#include <algorithm>

namespace quarnel {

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

std::optional<std::filesystem::path> ToolArguments::file(std::string_view key,
                                                         const std::filesystem::path& projectFolder) const {
  auto value = nonEmptyText(key);
  if (!value) return std::nullopt;
  if (value->starts_with('/')) return std::filesystem::path(*value);
  return projectFolder / *value;
}

}  // namespace quarnel
