/*
 * Builds the running build's identity from the texts of BuildSettings and maps a channel to its
 * update feed.
 */
#include "packages/BuildInfo.hpp"

#include "packages/BuildSettings.hpp"
#include "support/TextLines.hpp"

namespace quarnel {

BuildInfo::Channel BuildInfo::channelNamed(std::string_view text) {
  text = trimmedBlanks(text);
  if (text == "dev") return Channel::dev;
  if (text == "beta") return Channel::beta;
  // An unknown or empty text, or "Beta" with a capital, ends here and so leads to the release
  // feed.
  return Channel::release;
}

std::optional<Date> BuildInfo::buildDateNamed(std::string_view text) { return parseISO8601(trimmedBlanks(text)); }

const BuildInfo& BuildInfo::current() {
  // Filled on the first call and shared by reference afterwards; other threads calling meanwhile
  // wait for it.
  static const BuildInfo info{channelNamed(BuildSettings::channel()), BuildSettings::applicationVersion(),
                              BuildSettings::buildNumber().empty() ? "0" : BuildSettings::buildNumber(),
                              buildDateNamed(BuildSettings::buildDate()), BuildSettings::commit()};
  return info;
}

std::string BuildInfo::websiteURL() { return BuildSettings::website(); }
std::string BuildInfo::updatesURL() { return BuildSettings::updateSite(); }

std::optional<std::string> BuildInfo::appcastURL(Channel channel) {
  switch (channel) {
    case Channel::dev: return std::nullopt;
    // updatesURL() ends in "/", so the path is appended without one.
    case Channel::beta: return updatesURL() + "beta/appcast.xml";
    case Channel::release: break;
  }
  return updatesURL() + "release/appcast.xml";
}

}  // namespace quarnel
