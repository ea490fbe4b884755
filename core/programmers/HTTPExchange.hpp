#pragma once
// One HTTP request to a board or adapter on the local network and its
// answer, through a transport that tests replace.

#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

namespace quarnel {

struct HTTPExchange {
  struct Request {
    std::string url;
    std::string method = "GET";
    std::vector<std::pair<std::string, std::string>> headers;
    std::chrono::milliseconds timeout{5000};
    friend bool operator==(const Request&, const Request&) = default;
  };
  struct Answer {
    std::string body;
    /// Absent when the peer answered with something that isn't HTTP.
    std::optional<int> status;
    friend bool operator==(const Answer&, const Answer&) = default;
  };
  /// No answer came: the transport's own sentence, or a stop request.
  struct Error {
    std::string text;
    bool cancelled = false;
    friend bool operator==(const Error&, const Error&) = default;
  };
  /// Sends the request with the body, if any, and waits for the answer;
  /// a stop request ends the wait as cancelled. May be called from any thread.
  using Transport =
      std::function<std::expected<Answer, Error>(const Request&, const std::optional<std::string>& body, std::stop_token)>;

  /// libcurl, one handle per call: plain http only, no proxy (the peers are
  /// on the local network), no redirects, no cookies, nothing kept.
  static Transport sessionTransport();
};

}  // namespace quarnel
