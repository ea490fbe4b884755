#pragma once

#include "generators/MemoryInitFile.hpp"
#include "support/Json.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace quarnel {

/// The settings of one generated RAM or ROM. Optional fields stay absent
/// when read; users apply their effective values where they need them.
struct MemoryRequest {
  /// Declaration order is the order offered to users and agents.
  enum class Kind { rom, singlePort, simpleDualPort, trueDualPort };

  std::string name;  ///< module name and stem of its files
  Kind kind = Kind::rom;
  std::int64_t width = 0;           ///< bits per word
  std::int64_t depth = 0;           ///< words
  std::optional<bool> byteEnables;  ///< absent: false
  std::optional<bool> outputRegister;
  std::optional<bool> separateClocks;  ///< absent: false
  std::optional<std::string>
      initFile;  ///< project-relative unless it begins with "/"; absent or empty: none
  std::optional<MemoryInitFile::Format> initFormat;    ///< absent: detected from the file
  std::optional<MemoryInitFile::ByteOrder> byteOrder;  ///< absent: little
  std::optional<std::int64_t> baseAddress;             ///< file address of word 0; absent: 0

  friend bool operator==(const MemoryRequest&, const MemoryRequest&) = default;
};

constexpr auto jsonNames(MemoryRequest::Kind) {
  using K = MemoryRequest::Kind;
  using P = std::pair<K, std::string_view>;
  return std::array{P{K::rom, "rom"}, P{K::singlePort, "singlePort"},
                    P{K::simpleDualPort, "simpleDualPort"}, P{K::trueDualPort, "trueDualPort"}};
}

void readJson(JsonIn& in, MemoryRequest& request);
void writeJson(JsonOut& out, const MemoryRequest& request);

}  // namespace quarnel
