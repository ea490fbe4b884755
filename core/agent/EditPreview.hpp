#pragma once
// What one of the CLI's file-writing tools (Edit, MultiEdit, Write) does to
// a file: the text before and after, and the lines of a unified diff.

#include "mcp/JSONValue.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quarnel {

struct EditPreview {
  struct Line {
    struct Gap {
      std::int64_t count = 0;  ///< unchanged lines left out here
      friend bool operator==(const Gap&, const Gap&) = default;
    };
    struct Context {
      friend bool operator==(const Context&, const Context&) = default;
    };
    struct Removed {
      friend bool operator==(const Removed&, const Removed&) = default;
    };
    struct Added {
      friend bool operator==(const Added&, const Added&) = default;
    };
    using Kind = std::variant<Gap, Context, Removed, Added>;
    Kind kind;
    std::optional<std::int64_t> oldNumber;  ///< 1-based
    std::optional<std::int64_t> newNumber;
    std::string text;  ///< without its line break
    friend bool operator==(const Line&, const Line&) = default;
  };

  struct Failure {
    struct FileMissing {
      std::string path;
      friend bool operator==(const FileMissing&, const FileMissing&) = default;
    };
    struct NotFound {
      std::string text;
      friend bool operator==(const NotFound&, const NotFound&) = default;
    };
    struct NotUnique {
      std::string text;
      std::int64_t count = 0;
      friend bool operator==(const NotUnique&, const NotUnique&) = default;
    };
    struct NoPath {
      friend bool operator==(const NoPath&, const NoPath&) = default;
    };
    std::variant<FileMissing, NotFound, NotUnique, NoPath> value;
    std::string message() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  std::string path;  ///< "file_path" as given
  std::string before;
  std::string after;
  bool isNewFile = false;
  friend bool operator==(const EditPreview&, const EditPreview&) = default;

  /// Reads a file's text by the path as given; nothing when unreadable.
  using Reader = std::function<std::optional<std::string>(std::string_view path)>;

  /// The panel's reader: a path beginning with "/" as it is, any other
  /// below `root`; only a regular file of at most `limit` bytes is read,
  /// so that a FIFO or a huge file cannot hold up the caller.
  static Reader fileReader(std::filesystem::path root, std::int64_t limit = 8 << 20);

  static const std::set<std::string, std::less<>>& toolNames();
  /// The preview against the file as `read` gives it (called at most once);
  /// nothing for a tool that writes no file.
  static std::optional<std::expected<EditPreview, Failure>> make(std::string_view tool, const JSONValue& input,
                                                                 const Reader& read);
  /// The preview from the tool input alone.
  static std::optional<EditPreview> makeForApproval(std::string_view tool, const JSONValue& input);

  std::vector<Line> lines(std::int64_t context) const;
  /// (added, removed) lines of the same diff.
  std::pair<std::int64_t, std::int64_t> counts() const;
};

}  // namespace quarnel
