#pragma once

#include "generators/MemoryInitFile.hpp"
#include "support/Json.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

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

  /// A finding of the request's checks; the caller words it.
  struct Issue {
    struct WidthOutOfRange {
      std::int64_t width = 0;
      friend bool operator==(const WidthOutOfRange&, const WidthOutOfRange&) = default;
    };
    struct DepthOutOfRange {
      std::int64_t depth = 0;
      friend bool operator==(const DepthOutOfRange&, const DepthOutOfRange&) = default;
    };
    struct ByteEnablesNeedBytes {
      std::int64_t width = 0;
      friend bool operator==(const ByteEnablesNeedBytes&, const ByteEnablesNeedBytes&) = default;
    };
    struct TrueDualPortUnavailable {
      std::string family;
      friend bool operator==(const TrueDualPortUnavailable&, const TrueDualPortUnavailable&) = default;
    };
    struct RomNeedsInitFile {
      friend bool operator==(const RomNeedsInitFile&, const RomNeedsInitFile&) = default;
    };
    struct NegativeBaseAddress {
      friend bool operator==(const NegativeBaseAddress&, const NegativeBaseAddress&) = default;
    };
    std::variant<WidthOutOfRange, DepthOutOfRange, ByteEnablesNeedBytes, TrueDualPortUnavailable, RomNeedsInitFile,
                 NegativeBaseAddress>
        value;
    friend bool operator==(const Issue&, const Issue&) = default;
  };

  static constexpr std::int64_t maxWidth = 64;
  static constexpr std::int64_t maxDepth = std::int64_t(1) << 20;

  /// Findings in a fixed order; `family` is the target's chip family.
  std::vector<Issue> issues(std::string_view family) const;
  /// The smallest n of at least 1 with 2^n not below the depth.
  std::int64_t addressBits() const;
  bool usesByteEnables() const;
  bool usesSeparateClocks() const;
  /// Whether an init file is named (an empty text names none).
  bool hasInitFile() const { return initFile && !initFile->empty(); }
  /// "ram_8x1024": the stem of a new memory's default name.
  static std::string baseName(Kind kind, std::int64_t width, std::int64_t depth);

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
