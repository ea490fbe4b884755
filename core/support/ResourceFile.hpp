#pragma once
// A data file of the resources folder, decoded.

#include "support/Files.hpp"
#include "support/UserFolders.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace quarnel {

/// The file `name` of the resources folder as `decode` makes it (a function
/// from the bytes, as readFile's string, to an expected value); none when
/// the file is missing or doesn't decode.
template <class Decode>
auto decodedResource(std::string_view name, Decode decode)
    -> std::optional<typename std::invoke_result_t<Decode, const std::string&>::value_type> {
  const auto bytes = readFile(resourcesFolder() / name);
  if (!bytes) return std::nullopt;
  auto decoded = decode(*bytes);
  if (!decoded) return std::nullopt;
  return std::move(*decoded);
}

}  // namespace quarnel
