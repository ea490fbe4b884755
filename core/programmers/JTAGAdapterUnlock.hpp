#pragma once
// Unlocks a Wi-Fi JTAG adapter that wants a token before it takes JTAG
// traffic: one HTTP POST to its "/jtag/unlock" with the token in a header.
// The token is passed in by the caller; it is never stored or logged here.

#include "jtag/NetworkJTAGAdapter.hpp"
#include "programmers/HTTPExchange.hpp"

#include <optional>
#include <stop_token>
#include <string>
#include <variant>

namespace quarnel {

struct JTAGAdapterUnlock {
  struct Outcome {
    struct Unlocked {
      friend bool operator==(const Unlocked&, const Unlocked&) = default;
    };
    struct TokenRefused {
      friend bool operator==(const TokenRefused&, const TokenRefused&) = default;
    };
    /// "HTTP <status>", the transport's sentence, or the adapter's host
    /// when no request could be made.
    struct UnlockFailed {
      std::string detail;
      friend bool operator==(const UnlockFailed&, const UnlockFailed&) = default;
    };
    std::variant<Unlocked, TokenRefused, UnlockFailed> value;
    friend bool operator==(const Outcome&, const Outcome&) = default;
  };

  HTTPExchange::Transport transport = HTTPExchange::sessionTransport();

  /// None when the adapter's host gives no usable URL.
  static std::optional<HTTPExchange::Request> makeRequest(const NetworkJTAGAdapter& adapter, const std::string& token);
  /// Every failure is one of the outcomes; may be called from any thread.
  Outcome send(const NetworkJTAGAdapter& adapter, const std::string& token, std::stop_token stop = {}) const;
};

}  // namespace quarnel
