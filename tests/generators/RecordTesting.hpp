#pragma once
// Checks shared by the tests of the stored generator requests.

#include "support/Json.hpp"
#include "support/JsonText.hpp"

#include <gtest/gtest.h>

#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel::test {

/// The value after writing it as project-file text and reading it back.
template <class T>
std::expected<T, std::string> throughText(const T& value) {
  auto text = prettyJSONText(encodeJson(value));
  if (!text) return std::unexpected(text.error().message());
  auto back = decodeJsonText<T>(*text);
  if (!back) return std::unexpected(back.error().description());
  return *back;
}

/// The keys of an encoded record, sorted.
inline std::vector<std::string> keysOf(const Json& object) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : object.items()) keys.push_back(key);
  return keys;
}

/// The stored spellings of an enumeration, in declaration order.
template <JsonEnum E>
std::vector<std::string_view> spellings() {
  std::vector<std::string_view> names;
  for (const auto& [value, name] : jsonNames(E{})) {
    names.push_back(name);
    EXPECT_EQ(decodeJson<E>(Json(std::string(name))), value) << name;
  }
  return names;
}

}  // namespace quarnel::test
