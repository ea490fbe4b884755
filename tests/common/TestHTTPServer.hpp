#pragma once
// A small HTTP/1.1 server on 127.0.0.1 for tests of network peers: it
// records every request it receives and answers with what the test's
// handler returns. One connection at a time, each closed after its answer.

#include <asio.hpp>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <functional>
#include <map>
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
    const Reply reply = handler_(request);
    const std::string text = "HTTP/1.1 " + std::to_string(reply.status) + " X\r\nContent-Length: " +
                             std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n" + reply.body;
    asio::write(socket, asio::buffer(text), error);
  }

  Handler handler_;
  asio::io_context io_;
  asio::ip::tcp::acceptor acceptor_;
  std::int64_t port_ = acceptor_.local_endpoint().port();
  mutable std::mutex mutex_;
  std::vector<Received> received_;
  std::atomic<bool> stopping_ = false;
  std::thread thread_;
};

}  // namespace quarnel::test
