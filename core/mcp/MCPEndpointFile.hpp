#pragma once
// Where the running application's MCP endpoint is and how to authenticate:
// one compact JSON object that local clients read. It holds the bearer
// token, so it is readable by its owner only and replaced atomically.

#include "support/Failure.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

namespace quarnel {

struct MCPEndpointFile {
  std::string url;    ///< "http://127.0.0.1:<port>/mcp"
  std::string token;  ///< 64 lower-case hex digits
  std::int32_t pid = 0;

  struct Failure {
    /// The file is missing, not JSON or lacks a key of the right type.
    struct Unreadable {
      std::string path;
      std::string detail;
      std::string message() const { return "The endpoint file " + path + " can't be read: " + detail; }
      friend bool operator==(const Unreadable&, const Unreadable&) = default;
    };
    std::variant<FileError, Unreadable> reason;
    std::string message() const { return messageOf(reason); }
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  MCPEndpointFile() = default;
  MCPEndpointFile(int port, std::string token, std::int32_t pid);

  /// The bytes on disk: keys sorted, no white space, no line end.
  std::string encoded() const;
  /// Writes through a new 0600 temporary file in the same folder (created
  /// 0700 when missing) and a rename, which replaces whatever entry is at
  /// the destination without following it.
  std::expected<void, Failure> write(const std::filesystem::path& destination) const;
  static std::expected<MCPEndpointFile, Failure> read(const std::filesystem::path& source);
  /// Reads the file only when it is a regular file of this user, opened
  /// without following a link: what a process may delete as its own.
  static std::expected<MCPEndpointFile, Failure> readOwned(const std::filesystem::path& source);
  /// Creates the missing folders of `folder`, each 0700 from the start;
  /// existing folders are left as they are.
  static std::expected<void, Failure> makeFolder(const std::filesystem::path& folder);

  /// The file's bytes read from `source` (named in a failure).
  static std::expected<MCPEndpointFile, Failure> decode(const std::filesystem::path& source, std::string_view bytes);

  friend bool operator==(const MCPEndpointFile&, const MCPEndpointFile&) = default;
};

}  // namespace quarnel
