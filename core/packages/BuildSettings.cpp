/*
 * Hands out the macros set by the build as strings, giving each site address a closing slash so
 * that callers can append a relative path directly.
 */
#include "packages/BuildSettings.hpp"

namespace quarnel {

namespace {
// "a/b" becomes "a/b/", "a/b/" stays as it is, and an empty text becomes "/".
std::string withSlash(std::string site) {
  if (!site.ends_with('/')) site += '/';
  return site;
}
}  // namespace

std::string BuildSettings::applicationVersion() { return QUARNEL_VERSION; }
std::string BuildSettings::indexSite() { return withSlash(QUARNEL_INDEX_SITE); }
std::string BuildSettings::updateSite() { return withSlash(QUARNEL_UPDATE_SITE); }
std::string BuildSettings::publicKeyText() { return QUARNEL_INDEX_PUBLIC_KEY; }
std::string BuildSettings::changelogSite() { return withSlash(QUARNEL_CHANGELOG_SITE); }
std::string BuildSettings::website() { return withSlash(QUARNEL_WEBSITE); }
std::string BuildSettings::channel() { return QUARNEL_CHANNEL; }
std::string BuildSettings::buildNumber() { return QUARNEL_BUILD_NUMBER; }
std::string BuildSettings::commit() { return QUARNEL_COMMIT; }
std::string BuildSettings::buildDate() { return QUARNEL_BUILD_DATE; }

}  // namespace quarnel
