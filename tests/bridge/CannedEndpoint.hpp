#pragma once
// A loopback HTTP listener in the test process that records each request and
// answers it as the test says, including not at all: the far side of the
// bridge for status, header and transport cases.

#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quarnel::test {

class CannedEndpoint {
 public:
  struct Request {
    std::map<std::string, std::string> headers;  ///< names in lower case
    std::string body;
  };
  /// The raw answer bytes; empty closes the connection without an answer.
  using Answer = std::function<std::string(const Request&)>;

  explicit CannedEndpoint(Answer answer);
  ~CannedEndpoint();

  int port() const { return port_; }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/mcp"; }
  std::vector<Request> requests();
  static std::string http(int status, const std::string& body, const std::string& type = "application/json");

 private:
  void serve(int client);

  Answer answer_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stopping_{false};
  std::thread acceptor_;
  std::mutex mutex_;
  std::vector<Request> requests_;
  std::vector<std::thread> clients_;
};

}  // namespace quarnel::test
