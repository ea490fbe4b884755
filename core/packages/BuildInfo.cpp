#include "packages/BuildInfo.hpp"

#include "packages/BuildSettings.hpp"

namespace quarnel {

BuildInfo::Channel BuildInfo::channelNamed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t");
  if (first == std::string_view::npos) return Channel::release;
  text = text.substr(first, text.find_last_not_of(" \t") - first + 1);
  if (text == "dev") return Channel::dev;
  if (text == "beta") return Channel::beta;
  return Channel::release;
}

const BuildInfo& BuildInfo::current() {
  static const BuildInfo info{channelNamed(BuildSettings::channel()), BuildSettings::applicationVersion(),
                              BuildSettings::buildNumber().empty() ? "0" : BuildSettings::buildNumber(),
                              BuildSettings::commit()};
  return info;
}

std::string BuildInfo::websiteURL() { return BuildSettings::website(); }
std::string BuildInfo::updatesURL() { return BuildSettings::updateSite(); }

std::optional<std::string> BuildInfo::appcastURL(Channel channel) {
  switch (channel) {
    case Channel::dev: return std::nullopt;
    case Channel::beta: return updatesURL() + "beta/appcast.xml";
    case Channel::release: break;
  }
  return updatesURL() + "release/appcast.xml";
}

}  // namespace quarnel
