#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests of network peers: it
// records every request it receives and answers with what the test's
// handler returns. One connection at a time, each closed after its answer.
// An answer can also misbehave as real servers do: stream slowly, announce
// a length other than the body's, close early, or never end.

#include <asio.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <optional>
#include <cctype>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <sys/socket.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quarnel::test {

class TestHTTPServer {
 public:
  struct Received {
    std::string method;
    std::string path;
    std::map<std::string, std::string> headers;  ///< names in lower case
    std::string body;
  };
  struct Reply {
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    /// The Content-Length sent instead of the body's own; a negative one
    /// leaves the header out.
    std::optional<std::int64_t> announcedLength;
    /// Sends the body in pieces of this size with a pause after each.
    std::size_t pieceSize = 0;
    std::chrono::milliseconds pause{0};
    /// Repeats the body until the client goes away (or the server ends).
    bool endless = false;
    /// Served instead of `body` without a copy per request: a benchmark's
    /// archive of tens of MiB.
    std::shared_ptr<const std::string> sharedBody;
  };
  using Handler = std::function<Reply(const Received&)>;

  explicit TestHTTPServer(Handler handler)
      : handler_(std::move(handler)), acceptor_(io_, {asio::ip::make_address("127.0.0.1"), 0}) {
    thread_ = std::thread([this] { serve(); });
  }
  ~TestHTTPServer() {
    // A blocked accept returns once the listening socket is shut down.
    stopping_ = true;
    ::shutdown(acceptor_.native_handle(), SHUT_RDWR);
    thread_.join();
    asio::error_code ignored;
    acceptor_.close(ignored);
  }
  TestHTTPServer(const TestHTTPServer&) = delete;
  TestHTTPServer& operator=(const TestHTTPServer&) = delete;

  std::int64_t port() const { return port_; }
  std::vector<Received> received() const {
    std::lock_guard lock(mutex_);
    return received_;
  }
  /// Runs `change` to what the handler reads while no handler runs: a
  /// request from another process orders nothing with the serving thread.
  template <class Change>
  void change(Change change) {
    std::lock_guard lock(handling_);
    change();
  }

 private:
  void serve() {
    for (;;) {
      asio::ip::tcp::socket socket(io_);
      asio::error_code error;
      acceptor_.accept(socket, error);
      if (error || stopping_) return;
      answer(socket);
    }
  }

  void answer(asio::ip::tcp::socket& socket) {
    asio::error_code error;
    asio::streambuf buffer;
    const auto headerEnd = asio::read_until(socket, buffer, "\r\n\r\n", error);
    if (error) return;
    std::string data(asio::buffers_begin(buffer.data()), asio::buffers_end(buffer.data()));
    Received request;
    std::istringstream head(data.substr(0, headerEnd));
    std::string line;
    std::getline(head, line);
    std::istringstream first(line);
    first >> request.method >> request.path;
    while (std::getline(head, line) && line != "\r") {
      const auto colon = line.find(':');
      if (colon == std::string::npos) continue;
      std::string name = line.substr(0, colon);
      std::ranges::transform(name, name.begin(), [](unsigned char c) { return std::tolower(c); });
      std::string value = line.substr(colon + 1);
      value.erase(0, value.find_first_not_of(' '));
      if (value.ends_with('\r')) value.pop_back();
      request.headers[name] = value;
    }
    request.body = data.substr(headerEnd);
    const auto length = request.headers.contains("content-length") ? std::stoul(request.headers["content-length"]) : 0;
    if (request.body.size() < length) {
      std::string rest(length - request.body.size(), '\0');
      asio::read(socket, asio::buffer(rest), error);
      request.body += rest;
    }
    {
      std::lock_guard lock(mutex_);
      received_.push_back(request);
    }
    const Reply reply = [&] {
      std::lock_guard lock(handling_);
      return handler_(request);
    }();
    const std::string& body = reply.sharedBody ? *reply.sharedBody : reply.body;
    const auto announced = reply.announcedLength.value_or(std::int64_t(body.size()));
    std::string status = "HTTP/1.1 " + std::to_string(reply.status) + " X\r\n";
    if (announced >= 0) status += "Content-Length: " + std::to_string(announced) + "\r\n";
    for (const auto& [name, value] : reply.headers) status += name + ": " + value + "\r\n";
    status += "Connection: close\r\n\r\n";
    asio::write(socket, asio::buffer(status), error);
    do {
      const std::size_t piece = reply.pieceSize ? reply.pieceSize : std::max<std::size_t>(body.size(), 1);
      for (std::size_t at = 0; at < body.size() && !error && !stopping_; at += piece) {
        asio::write(socket, asio::buffer(body.data() + at, std::min(piece, body.size() - at)), error);
        if (reply.pause.count() > 0) std::this_thread::sleep_for(reply.pause);
      }
    } while (reply.endless && !error && !stopping_ && !body.empty());
  }

  Handler handler_;
  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  std::int64_t port_ = acceptor_.local_endpoint().port();
  mutable std::mutex mutex_;
  std::vector<Received> received_;
  std::mutex handling_;  // held while the handler runs
  std::atomic<bool> stopping_ = false;
  std::thread thread_;
};

}  // namespace quarnel::test
