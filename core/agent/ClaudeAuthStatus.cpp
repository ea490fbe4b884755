/*
 * Turns what a claude executable prints about its sign-in into values. The status path starts a
 * short child process, waits for it, and hands its standard output and exit status to the parser,
 * which trusts the JSON answer first and uses the exit status where the JSON is silent. An empty
 * optional means "can't tell", which callers must keep apart from "signed out". The sign-in lines
 * take a separate path, read one at a time with no state kept between them.
 */
#include "agent/ClaudeAuthStatus.hpp"

#include "agent/ClaudeInvocation.hpp"
#include "mcp/JSONValue.hpp"
#include "tools/Runner.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace quarnel {

namespace {

std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

bool isSpace(unsigned char c) { return std::isspace(c) != 0; }

// Any text with a host and no space or control character will do.
bool isAddress(std::string_view url) {
  constexpr std::string_view scheme = "https://";
  if (url.size() <= scheme.size()) return false;
  const auto host = url.substr(scheme.size());
  if (host.front() == '/' || host.front() == '?' || host.front() == '#') return false;
  // The cast matters where char is signed: bytes of UTF-8 text from 0x80 up would be negative and
  // pass for control characters. Spaces are not tested, because nextSpace has already cut the
  // address before the first one.
  return std::ranges::none_of(url, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f || c == '"' || c == '<' || c == '>'; });
}

// Finds "Error:" in "ERROR: no network" too. An empty word counts as not found, since the search
// then returns an empty range.
bool containsIgnoringCase(std::string_view text, std::string_view word) {
  return !std::ranges::search(text, word, [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
          }).empty();
}

// Without a space the result is the text's length, so the caller's subtraction takes the rest of
// the line.
std::size_t nextSpace(std::string_view text, std::size_t from) {
  for (std::size_t i = from; i < text.size(); ++i) {
    if (isSpace(static_cast<unsigned char>(text[i]))) return i;
    // Unicode spaces that may follow an address: no-break, line and paragraph separators.
    if (text.substr(i).starts_with("\u00A0") || text.substr(i).starts_with("\u2028") ||
        text.substr(i).starts_with("\u2029") || text.substr(i).starts_with("\u0085"))
      return i;
  }
  return text.size();
}

}  // namespace

std::optional<ClaudeAuthStatus> ClaudeAuthStatus::parse(std::string_view output, int exitStatus) {
  const auto value = JSONValue::parse(output);
  if (!value || !value->isObject()) {
    // With no JSON object, status 1 reads as signed out; another status, 0 included, tells
    // nothing.
    if (exitStatus == 1) return ClaudeAuthStatus{};
    return std::nullopt;
  }
  const auto loggedInMember = value->member("loggedIn");
  const auto loggedIn = loggedInMember ? loggedInMember->boolValue() : std::nullopt;
  const auto methodMember = value->member("authMethod");
  const auto method = methodMember ? methodMember->stringValue() : std::nullopt;
  const auto subscriptionMember = value->member("subscriptionType");
  ClaudeAuthStatus status;
  // "loggedIn" outranks the exit status: true with status 1 is signed in, while an object without
  // it and status 0 is signed in as well. The method "none" overrules both; an absent method does
  // not.
  status.signedIn = loggedIn.value_or(exitStatus == 0) && method != "none";
  if (method != "none") status.method = method;
  if (subscriptionMember) status.subscription = subscriptionMember->stringValue();
  return status;
}

std::optional<ClaudeAuthStatus> ClaudeAuthStatus::query(const std::filesystem::path& executable,
                                                        const std::map<std::string, std::string>& environment,
                                                        std::stop_token stop) {
  Runner::Request request{.executable = executable,
                          .arguments = {"auth", "status", "--json"},
                          .environment = environment,
                          .removedEnvironment = ClaudeInvocation::removedEnvironment(),
                          .timeout = std::chrono::seconds(15)};
  Collector output;
  const auto result = Runner::run(request, output.handler(), stop);
  if (!result) return std::nullopt;
  // A run stopped at its limit or cancelled may still exit by itself, with
  // a status that says nothing about the sign-in: that is "can't tell".
  if (result->timedOut || result->wasCancelled) return std::nullopt;
  // A process that ended without exiting has no status for parse to weigh.
  const auto* exited = std::get_if<Runner::Exited>(&result->termination);
  if (!exited) return std::nullopt;
  return parse(output.text(Runner::Stream::standardOutput), exited->status);
}

std::optional<ClaudeAuthStatus::LoginLine> ClaudeAuthStatus::parseLoginLine(std::string_view line) {
  const auto trimmed = trimBlanks(line);
  if (const auto at = trimmed.find("https://"); at != std::string_view::npos) {
    const auto url = trimmed.substr(at, nextSpace(trimmed, at) - at);
    if (isAddress(url)) return Address{std::string(url)};
  }
  constexpr std::array<std::string_view, 4> problems{"failed:", "timed out", "Invalid code", "Error:"};
  for (const auto word : problems)
    if (containsIgnoringCase(trimmed, word)) return Problem{std::string(trimmed)};
  return std::nullopt;
}

}  // namespace quarnel
