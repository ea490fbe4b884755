#pragma once

#include "support/Date.hpp"
#include "support/Failure.hpp"

#include <expected>
#include <filesystem>
#include <string>
#include <variant>

namespace quarnel {

/// A source file read as text: UTF-8 when it is valid UTF-8, else Latin-1.
struct TextFile {
  enum class Encoding { utf8, latin1 };

  std::filesystem::path url;
  std::u16string text;
  Encoding encoding = Encoding::utf8;
  Date modificationDate{};

  /// Files larger than this are refused.
  static constexpr std::int64_t sizeLimit = 20'971'520;
  /// Only this many leading bytes are searched for a zero byte.
  static constexpr std::size_t binaryProbe = 8192;

  struct Failure {
    struct Unreadable {
      FileError error;
      std::string message() const { return error.message(); }
      friend bool operator==(const Unreadable&, const Unreadable&) = default;
    };
    struct TooLarge {
      std::string path;
      std::int64_t bytes = 0;
      std::string message() const;
      friend bool operator==(const TooLarge&, const TooLarge&) = default;
    };
    struct Binary {
      std::string path;
      std::string message() const;
      friend bool operator==(const Binary&, const Binary&) = default;
    };
    std::variant<Unreadable, TooLarge, Binary> value;
    std::string message() const { return messageOf(value); }
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  static std::expected<TextFile, Failure> read(const std::filesystem::path& url);

  friend bool operator==(const TextFile&, const TextFile&) = default;
};

}  // namespace quarnel
