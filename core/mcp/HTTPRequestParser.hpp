#pragma once
// The incremental reader of the one request of a connection: HTTP/1.x with
// a fixed-length body, no chunked coding, no pipelining.

#include "mcp/HTTPRequest.hpp"

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace quarnel {

class HTTPRequestParser {
 public:
  static constexpr std::size_t maxHeadBytes = 16384;
  static constexpr std::int64_t maxBodyBytes = 8388608;

  struct Complete {
    HTTPRequest request;
    friend bool operator==(const Complete&, const Complete&) = default;
  };
  struct Invalid {
    int status = 400;
    std::string message;
    friend bool operator==(const Invalid&, const Invalid&) = default;
  };
  struct Incomplete {
    friend bool operator==(const Incomplete&, const Incomplete&) = default;
  };
  using State = std::variant<Complete, Invalid, Incomplete>;

  /// A parsed head: the request without its body, and the body's length.
  struct Head {
    HTTPRequest request;
    std::int64_t bodyLength = 0;
  };

  /// Appends bytes and says whether a whole request is there; bytes past
  /// the body are dropped. Nothing is fed after Complete.
  State feed(std::string_view bytes);
  /// The head once it is complete, so that it can be judged before the body.
  const std::optional<Head>& head() const { return head_; }

  static std::expected<Head, Invalid> parseHead(std::string_view head);

 private:
  std::string buffer_;
  std::optional<Head> head_;
  std::size_t bodyStart_ = 0;
};

}  // namespace quarnel
