#include "packages/BuildSettings.hpp"

namespace quarnel {

namespace {
std::string withSlash(std::string site) {
  if (!site.ends_with('/')) site += '/';
  return site;
}
}  // namespace

std::string BuildSettings::applicationVersion() { return QUARNEL_VERSION; }
std::string BuildSettings::indexSite() { return withSlash(QUARNEL_INDEX_SITE); }
std::string BuildSettings::updateSite() { return withSlash(QUARNEL_UPDATE_SITE); }
std::string BuildSettings::publicKeyText() { return QUARNEL_INDEX_PUBLIC_KEY; }

}  // namespace quarnel
