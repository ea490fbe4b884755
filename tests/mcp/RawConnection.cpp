/*
 * Drives one blocking IPv4 TCP connection from the client's side, with the bytes sent exactly as
 * given. The constructor connects, send and halfClose work on the outgoing side, and readAll and
 * closedWithin both consume the incoming side, so bytes taken by one are gone for the other.
 * mcpPost only builds request text, which exchange can carry over a connection of its own.
 */
#include "RawConnection.hpp"

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quarnel::test {

RawConnection::RawConnection(int port, const std::string& address) {
  fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(std::uint16_t(port));
  ::inet_pton(AF_INET, address.c_str(), &to.sin_addr);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    ::close(fd_);
    // Marks the object unconnected and keeps the destructor from closing the descriptor a second
    // time.
    fd_ = -1;
  }
}

RawConnection::~RawConnection() {
  if (fd_ >= 0) ::close(fd_);
}

void RawConnection::send(std::string_view bytes) {
  while (!bytes.empty()) {
    // With MSG_NOSIGNAL a peer that has gone gives an error here instead of a SIGPIPE that would
    // end the test process. A short write goes round again with the rest.
    const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return;
    bytes.remove_prefix(std::size_t(n));
  }
}

void RawConnection::halfClose() { ::shutdown(fd_, SHUT_WR); }

std::string RawConnection::readAll(std::chrono::milliseconds limit) {
  std::string out;
  const auto end = std::chrono::steady_clock::now() + limit;
  char buffer[65536];
  for (;;) {
    // Recomputed each round, so the limit covers the whole answer: of 10000 ms, a piece arriving
    // after 4000 leaves 6000.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return out;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, int(left.count())) <= 0) return out;
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) return out;
    out.append(buffer, std::size_t(n));
  }
}

bool RawConnection::closedWithin(std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  char buffer[4096];
  while (std::chrono::steady_clock::now() < end) {
    pollfd p{fd_, POLLIN, 0};
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (::poll(&p, 1, int(std::max<long>(left.count(), 0))) <= 0) return false;
    // Pending data is read and dropped, because the close shows only after it. A receive error,
    // such as a reset, counts as closed too.
    if (::recv(fd_, buffer, sizeof buffer, 0) <= 0) return true;
  }
  return false;
}

std::string mcpPost(int port, const std::string& token, std::string_view body, std::string_view extraHeaders) {
  // Each extra header must bring its own CRLF, since Content-Length follows directly.
  return fmt::format(
      "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:{}\r\nAuthorization: Bearer {}\r\nContent-Type: application/json\r\n"
      "{}Content-Length: {}\r\n\r\n{}",
      port, token, extraHeaders, body.size(), body);
}

std::string exchange(int port, std::string_view bytes) {
  RawConnection connection(port);
  connection.send(bytes);
  return connection.readAll();
}

}  // namespace quarnel::test
