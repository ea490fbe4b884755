/*
 * Declares the manifest as a plain value together with its JSON names, reader and writer, so that
 * it can be decoded, compared and written back as a whole.
 */
#pragma once
// The manifest "pack.json" that names a pack, its version and its kind.

#include "support/Json.hpp"
#include "support/SafeNames.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quarnel {

enum class PackType { boards, devicedb, agent, library };

// Pairs each PackType with its text in JSON. A type added to the enum needs a pair here too, and
// changing a text changes which manifests can be read.
constexpr auto jsonNames(PackType) {
  return std::array{std::pair{PackType::boards, std::string_view("boards")},
                    std::pair{PackType::devicedb, std::string_view("devicedb")},
                    std::pair{PackType::agent, std::string_view("agent")},
                    std::pair{PackType::library, std::string_view("library")}};
}

struct PackManifest {
  std::int64_t schema = 1;
  std::string id;
  std::string name;
  std::string version;
  PackType type = PackType::boards;
  std::optional<std::string> maintainer;
  std::optional<std::string> description;
  std::optional<std::string> documentation;  ///< checked to read as a URL
  friend bool operator==(const PackManifest&, const PackManifest&) = default;
};

void readJson(JsonIn& in, PackManifest& manifest);
void writeJson(JsonOut& out, const PackManifest& manifest);

}  // namespace quarnel
