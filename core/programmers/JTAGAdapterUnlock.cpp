/*
 * Asks a network JTAG adapter to unlock with a single POST that carries the token in a header and
 * has no body, and sorts the answer into unlocked, token refused or failed.
 */
#include "programmers/JTAGAdapterUnlock.hpp"

namespace quarnel {

std::optional<HTTPExchange::Request> JTAGAdapterUnlock::makeRequest(const NetworkJTAGAdapter& adapter,
                                                                    const std::string& token) {
  const auto url = adapter.httpURL("/jtag/unlock");
  if (!url) return std::nullopt;
  return HTTPExchange::Request{.url = *url, .method = "POST", .headers = {{"X-Adapter-Token", token}},
                               .timeout = std::chrono::seconds(5)};
}

JTAGAdapterUnlock::Outcome JTAGAdapterUnlock::send(const NetworkJTAGAdapter& adapter, const std::string& token,
                                                   std::stop_token stop) const {
  const auto request = makeRequest(adapter, token);
  // Without a URL nothing is sent, and the failure names the adapter's host, as it does for an
  // answer without a status.
  if (!request) return {Outcome::UnlockFailed{adapter.toolHost()}};
  const auto answer = transport(*request, std::nullopt, stop);
  if (!answer) return {Outcome::UnlockFailed{answer.error().text}};
  if (!answer->status) return {Outcome::UnlockFailed{adapter.toolHost()}};
  // Only 200 counts as unlocked; a 204 would end as "HTTP 204".
  if (*answer->status == 200) return {Outcome::Unlocked{}};
  if (*answer->status == 401) return {Outcome::TokenRefused{}};
  return {Outcome::UnlockFailed{"HTTP " + std::to_string(*answer->status)}};
}

}  // namespace quarnel
