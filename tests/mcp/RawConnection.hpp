#pragma once
// A raw HTTP client over a plain socket, so that tests control exactly
// which bytes reach the endpoint and when the sending side ends.

#include <chrono>
#include <string>
#include <string_view>

namespace quarnel::test {

class RawConnection {
 public:
  /// Connects to `address`:`port`; check connected() before use.
  RawConnection(int port, const std::string& address = "127.0.0.1");
  ~RawConnection();
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return fd_ >= 0; }
  void send(std::string_view bytes);
  /// Ends the sending side; the answer can still be read.
  void halfClose();
  /// Everything the server sends until it closes, or what came within
  /// `limit` when it does not.
  std::string readAll(std::chrono::milliseconds limit = std::chrono::seconds(10));
  /// Whether the server closed the connection within `limit`.
  bool closedWithin(std::chrono::milliseconds limit);

 private:
  int fd_ = -1;
};

/// A POST to /mcp with the given headers after Host and Authorization.
std::string mcpPost(int port, const std::string& token, std::string_view body, std::string_view extraHeaders = "");

/// One whole exchange on a fresh connection.
std::string exchange(int port, std::string_view bytes);

}  // namespace quarnel::test
