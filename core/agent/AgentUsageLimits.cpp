/*
 * Reads the plan limits out of a rate-limit event, brings them up to date against a given time and
 * converts them to and from their stored JSON form. Parsing is lenient: a missing or mistyped
 * field becomes an absent value or leaves the default, and the whole event is dropped only if no
 * window comes out of it.
 */
#include "agent/AgentUsageLimits.hpp"

#include <chrono>

namespace quarnel {

namespace {

// Accepts 1 as well as 0.5, but a number held in a string gives none, so a mistyped field reads as
// missing.
std::optional<double> numberOf(const std::optional<JSONValue>& value) {
  if (!value) return std::nullopt;
  const auto kind = value->kind();
  if (kind != JSONValue::Kind::integer && kind != JSONValue::Kind::number) return std::nullopt;
  return value->doubleValue();
}

std::optional<Date> unixDate(const std::optional<JSONValue>& value) {
  const auto seconds = numberOf(value);
  if (!seconds) return std::nullopt;
  return Date{} + std::chrono::duration_cast<Date::duration>(std::chrono::duration<double>(*seconds));
}

std::optional<AgentUsageLimits::Window> windowOf(const std::optional<JSONValue>& info, std::string_view key) {
  if (!info) return std::nullopt;
  const auto windows = info->member("unifiedWindows");
  const auto window = windows ? windows->member(key) : std::nullopt;
  if (!window) return std::nullopt;
  // A window without a numeric utilization is dropped, while one without resetsAt is kept with no
  // reset time.
  const auto utilization = numberOf(window->member("utilization"));
  if (!utilization) return std::nullopt;
  return AgentUsageLimits::Window{*utilization, unixDate(window->member("resetsAt"))};
}

}  // namespace

std::optional<AgentUsageLimits> AgentUsageLimits::parse(const JSONValue& event) {
  const auto info = event.member("rate_limit_info");
  AgentUsageLimits limits;
  if (info) {
    if (auto status = info->member("status"); status && status->stringValue()) limits.status = *status->stringValue();
    if (auto overage = info->member("isUsingOverage"); overage && overage->boolValue())
      limits.isUsingOverage = *overage->boolValue();
  }
  limits.session = windowOf(info, "five_hour");
  limits.week = windowOf(info, "seven_day");
  if (limits.status == "rejected" && info) {
    const auto type = info->member("rateLimitType");
    const auto typeText = type ? type->stringValue() : std::nullopt;
    if (typeText) {
      // A rejection can name its limit without giving that window. With rateLimitType "five_hour"
      // and no session read, the session becomes 1.0 with the resetsAt of the info object itself;
      // a window already read is left alone.
      const Window full{1.0, unixDate(info->member("resetsAt"))};
      if (*typeText == "five_hour" && !limits.session) limits.session = full;
      else if (*typeText == "seven_day" && !limits.week) limits.week = full;
    }
  }
  if (!limits.session && !limits.week) return std::nullopt;
  return limits;
}

AgentUsageLimits AgentUsageLimits::refreshed(Date now) const {
  AgentUsageLimits copy = *this;
  bool replaced = false;
  for (auto* window : {&copy.session, &copy.week}) {
    // A reset exactly at now counts as passed, and a window with no reset time stays as it is.
    if (*window && (*window)->resetsAt && *(*window)->resetsAt <= now) {
      *window = Window{0, std::nullopt};
      replaced = true;
    }
  }
  if (replaced && copy.status == "rejected") copy.status = "allowed";
  return copy;
}

void readJson(JsonIn& in, AgentUsageLimits::Window& value) {
  in.required("utilization", value.utilization);
  in.optional("resetsAt", value.resetsAt);
}

void writeJson(JsonOut& out, const AgentUsageLimits::Window& value) {
  out.put("utilization", value.utilization);
  out.put("resetsAt", value.resetsAt);
}

void readJson(JsonIn& in, AgentUsageLimits& value) {
  in.required("status", value.status);
  in.required("isUsingOverage", value.isUsingOverage);
  // Either window may be absent, since parse needs only one of the two.
  in.optional("session", value.session);
  in.optional("week", value.week);
}

void writeJson(JsonOut& out, const AgentUsageLimits& value) {
  out.put("status", value.status);
  out.put("isUsingOverage", value.isUsingOverage);
  out.put("session", value.session);
  out.put("week", value.week);
}

}  // namespace quarnel
