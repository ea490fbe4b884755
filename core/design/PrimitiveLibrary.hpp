#pragma once
// Vendor primitive cell names per device family, shipped as the resource
// "Primitives.json", so that the hierarchy tells a primitive from a missing
// module.

#include "support/Failure.hpp"
#include "support/Json.hpp"

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

namespace quarnel {

struct PrimitiveLibrary {
  std::int64_t schema = 1;
  std::string source;
  std::map<std::string, std::vector<std::string>> families;  ///< family id → cell names
  friend bool operator==(const PrimitiveLibrary&, const PrimitiveLibrary&) = default;

  static constexpr std::int64_t currentSchema = 1;

  struct LoadError {
    struct Invalid {
      std::string text;
      std::string message() const { return "The primitive library is not valid: " + text; }
      friend bool operator==(const Invalid&, const Invalid&) = default;
    };
    struct NotFound {
      std::string message() const { return "The application holds no primitive library."; }
      friend bool operator==(const NotFound&, const NotFound&) = default;
    };
    std::variant<Invalid, NotFound> value;
    std::string message() const { return messageOf(value); }
    friend bool operator==(const LoadError&, const LoadError&) = default;
  };

  static std::expected<PrimitiveLibrary, LoadError> decode(std::string_view bytes);
  /// Reads "Primitives.json" from a resources folder.
  static std::expected<PrimitiveLibrary, LoadError> load(const std::filesystem::path& resources);
  /// The shipped library, read once per process; absent when it is missing
  /// or broken.
  static const std::optional<PrimitiveLibrary>& shared();

  /// The names of one family, or of every family when none is given.
  std::set<std::string> primitiveNames(const std::optional<std::string>& family) const;
};

void readJson(JsonIn& in, PrimitiveLibrary& library);
void writeJson(JsonOut& out, const PrimitiveLibrary& library);

}  // namespace quarnel
