#pragma once
// The plan limits that the CLI reports in its rate-limit lines.

#include "mcp/JSONValue.hpp"
#include "support/Date.hpp"

#include <optional>
#include <string>

namespace quarnel {

struct AgentUsageLimits {
  struct Window {
    double utilization = 0;  ///< 1.0 is the whole allowance
    std::optional<Date> resetsAt;
    friend bool operator==(const Window&, const Window&) = default;
  };

  std::string status = "allowed";
  bool isUsingOverage = false;
  std::optional<Window> session;  ///< the five-hour window
  std::optional<Window> week;     ///< the seven-day window

  /// Reads a whole "rate_limit_event" object; none when it gives no window.
  static std::optional<AgentUsageLimits> parse(const JSONValue& event);
  /// The limits as they stand at `now`: windows whose reset has passed are empty.
  AgentUsageLimits refreshed(Date now) const;

  friend bool operator==(const AgentUsageLimits&, const AgentUsageLimits&) = default;
};

// The stored copy's form; dates as the JSON layer's default strategy writes
// them (seconds since 2001).
void readJson(JsonIn& in, AgentUsageLimits::Window& value);
void writeJson(JsonOut& out, const AgentUsageLimits::Window& value);
void readJson(JsonIn& in, AgentUsageLimits& value);
void writeJson(JsonOut& out, const AgentUsageLimits& value);

}  // namespace quarnel
