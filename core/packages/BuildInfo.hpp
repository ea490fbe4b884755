#pragma once
// Which build is running: its release channel, version, build number, date
// and commit (build settings), the product's web site, and the address of
// the update feed of a channel. Development builds have no feed.

#include "support/Date.hpp"

#include <optional>
#include <string>
#include <string_view>

namespace quarnel {

struct BuildInfo {
  enum class Channel { dev, beta, release };

  Channel channel = Channel::release;
  std::string version = "0";
  std::string build = "0";
  std::optional<Date> buildDate;  ///< absent when unknown
  std::string commit;             ///< empty when unknown

  /// The running build, from the build settings.
  static const BuildInfo& current();
  /// "dev", "beta" and "release" exactly (spaces and tabs around are
  /// trimmed); anything else is release.
  static Channel channelNamed(std::string_view text);
  /// An ISO 8601 date and time with its time zone (spaces and tabs around
  /// are trimmed); a date alone, or no date, gives none.
  static std::optional<Date> buildDateNamed(std::string_view text);

  static std::string websiteURL();
  static std::string updatesURL();
  /// The channel's appcast below the update site; none for dev.
  static std::optional<std::string> appcastURL(Channel channel);

  friend bool operator==(const BuildInfo&, const BuildInfo&) = default;
};

}  // namespace quarnel
