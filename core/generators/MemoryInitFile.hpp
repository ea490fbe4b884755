#pragma once
// The shared model of memory initialisation files: the formats a file can
// be read in, the byte order of byte-oriented formats, the readers of every
// format, the placement of what they read into a memory's words, and the
// one writer of the hexadecimal data files that generated modules read with
// $readmemh.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quarnel {

struct MemoryRequest;

/// Groups the pieces of the init-file pipeline; it has no state.
struct MemoryInitFile {
  /// Declaration order is the order offered to users and agents.
  enum class Format { hexWords, hexBytes, binary, intelHex, coe, mif };
  /// With little, a word's first byte in the file is its least significant.
  enum class ByteOrder { little, big };

  /// Whether the format's values are bytes at byte addresses.
  static bool holdsBytes(Format format);

  struct Token {
    std::string text;
    std::int64_t line = 1;
    friend bool operator==(const Token&, const Token&) = default;
  };

  struct Entry {
    std::int64_t address = 0;  ///< words for word formats, bytes for byte formats
    std::uint64_t value = 0;
    std::int64_t line = 0;  ///< 1-based; 0 for a binary file
    std::string text;       ///< as written; empty for a binary file
    friend bool operator==(const Entry&, const Entry&) = default;
  };

  struct Image {
    std::vector<std::uint64_t> words;  ///< exactly depth words; unset words are 0
    std::int64_t used = 0;             ///< words set at least once
    Format format = Format::hexWords;
    friend bool operator==(const Image&, const Image&) = default;
  };

  struct Problem {
    struct Unreadable {
      std::string path;  ///< as the request names it, or the system's description of a failed write
      std::string message() const;
      friend bool operator==(const Unreadable&, const Unreadable&) = default;
    };
    struct BadValue {
      std::int64_t line = 0;
      std::string text;
      std::string message() const;
      friend bool operator==(const BadValue&, const BadValue&) = default;
    };
    struct ValueTooWide {
      std::int64_t line = 0;
      std::string text;
      std::int64_t width = 0;
      std::string message() const;
      friend bool operator==(const ValueTooWide&, const ValueTooWide&) = default;
    };
    struct AddressOutOfRange {
      std::int64_t line = 0;
      std::int64_t address = 0;
      std::int64_t depth = 0;
      std::optional<std::int64_t> suggestedBase;
      std::string message() const;
      friend bool operator==(const AddressOutOfRange&, const AddressOutOfRange&) = default;
    };
    struct BelowBase {
      std::int64_t line = 0;
      std::int64_t address = 0;
      std::int64_t base = 0;
      std::string message() const;
      friend bool operator==(const BelowBase&, const BelowBase&) = default;
    };
    struct Checksum {
      std::int64_t line = 0;
      std::string message() const;
      friend bool operator==(const Checksum&, const Checksum&) = default;
    };
    struct BadRecord {
      std::int64_t line = 0;
      std::string message() const;
      friend bool operator==(const BadRecord&, const BadRecord&) = default;
    };
    struct WidthMismatch {
      std::int64_t file = 0;
      std::int64_t memory = 0;
      std::string message() const;
      friend bool operator==(const WidthMismatch&, const WidthMismatch&) = default;
    };
    struct Empty {
      std::string message() const { return "The init file holds no values."; }
      friend bool operator==(const Empty&, const Empty&) = default;
    };
    /// A path that leads outside the project folder, which only a path the
    /// user chose may do.
    struct OutsideProject {
      std::string path;
      std::string message() const;
      friend bool operator==(const OutsideProject&, const OutsideProject&) = default;
    };
    std::variant<Unreadable, BadValue, ValueTooWide, AddressOutOfRange, BelowBase, Checksum, BadRecord,
                 WidthMismatch, Empty, OutsideProject>
        value;
    std::string message() const;
    /// The line of the init file the problem is on (from 1); none for a
    /// problem of the whole file.
    std::optional<std::int64_t> line() const;
    friend bool operator==(const Problem&, const Problem&) = default;
  };

  template <class T>
  using Result = std::expected<T, Problem>;

  /// Receives what a reader reads: `count` entries at consecutive
  /// addresses from `first.address`, all with `first`'s value, line and
  /// text (a MIF range is one call, so a range over gigabytes costs
  /// nothing). A problem stops the reader with it.
  using Sink = std::function<std::optional<Problem>(const Entry& first, std::uint64_t count)>;

  // Plain hexadecimal text.
  static std::vector<Token> tokens(std::string_view text);
  static std::optional<std::uint64_t> hexValue(std::string_view text);
  static Result<std::vector<Entry>> parseHex(std::string_view text, bool bytes);
  /// One word per line in lower-case hexadecimal of (width + 3) / 4 digits.
  static std::string hexWords(const std::vector<std::uint64_t>& words, std::int64_t width);

  // Record formats.
  static Result<std::vector<Entry>> parseIntelHex(std::string_view text);
  static Result<std::vector<Entry>> parseCOE(std::string_view text);
  static Result<std::vector<Entry>> parseMIF(std::string_view text, std::int64_t width);
  static Result<std::uint64_t> number(std::string_view text, std::int64_t line, int radix, std::int64_t width);
  static Result<int> radix(std::string_view text, std::int64_t line);
  static std::vector<std::string> splitValues(std::string_view text);

  /// The readers in their streaming form, which the loader places from
  /// without keeping every entry.
  static std::optional<Problem> readHex(std::string_view text, bool bytes, const Sink& sink);
  static std::optional<Problem> readIntelHex(std::string_view text, const Sink& sink);
  static std::optional<Problem> readCOE(std::string_view text, const Sink& sink);
  static std::optional<Problem> readMIF(std::string_view text, std::int64_t width, const Sink& sink);

  // Loading and placement.
  /// Whether a file may be read from outside the project folder: only
  /// when the user chose it, never for a path an agent or a project file
  /// named on its own.
  enum class Access { insideProject, userChosen };
  /// Files larger than this are refused before reading: a depth of 2^20
  /// words of 64 bits written as Intel HEX stays well below it.
  static constexpr std::int64_t maxFileBytes = 64 << 20;

  /// The request's contents, or nothing when it has no init file.
  static Result<std::optional<Image>> load(const MemoryRequest& request, const std::filesystem::path& projectRoot,
                                           Access access = Access::insideProject);
  /// Where a request's path leads: inside the project (links resolved)
  /// or, for a path the user chose, anywhere.
  static Result<std::filesystem::path> location(std::string_view path, const std::filesystem::path& projectRoot,
                                                Access access);
  static Format detectFormat(std::string_view path, std::string_view bytes, std::int64_t width);
  static Result<Image> place(const std::vector<Entry>& entries, Format format, std::int64_t width, std::int64_t depth,
                             ByteOrder byteOrder, std::int64_t base);
  static std::optional<std::int64_t> suggestedBase(const std::vector<Entry>& entries, std::int64_t bytesPerWord,
                                                   std::int64_t depth);
};

constexpr auto jsonNames(MemoryInitFile::Format) {
  using F = MemoryInitFile::Format;
  using P = std::pair<F, std::string_view>;
  return std::array{P{F::hexWords, "hexWords"}, P{F::hexBytes, "hexBytes"}, P{F::binary, "binary"},
                    P{F::intelHex, "intelHex"}, P{F::coe, "coe"},           P{F::mif, "mif"}};
}

constexpr auto jsonNames(MemoryInitFile::ByteOrder) {
  using B = MemoryInitFile::ByteOrder;
  using P = std::pair<B, std::string_view>;
  return std::array{P{B::little, "little"}, P{B::big, "big"}};
}

}  // namespace quarnel
