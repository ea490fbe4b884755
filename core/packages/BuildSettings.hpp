#pragma once
// What this build was configured with: the application's version, and the
// maker's index sites and signing key (CMake settings QUARNEL_INDEX_SITE,
// QUARNEL_UPDATE_SITE and QUARNEL_INDEX_PUBLIC_KEY), the changelog service,
// the web site and the build's channel, number, commit and date.

#include <string>

namespace quarnel {

struct BuildSettings {
  /// The application's version ("0.1.0"), which releases' minimum
  /// application versions are compared with.
  static std::string applicationVersion();
  /// The site of the board and core indexes, ending in "/".
  static std::string indexSite();
  /// The site of the application's own index, ending in "/".
  static std::string updateSite();
  /// The base64 text of the Ed25519 public key that signs the maker's
  /// indexes (44 characters for its 32 bytes).
  static std::string publicKeyText();
  /// The base address of the toolchain changelog service ("…/v1/").
  static std::string changelogSite();
  /// The product's web site, ending in "/".
  static std::string website();
  /// The release channel ("release", "beta", "dev"), the build number and
  /// the commit the build was configured at (empty outside a git tree).
  static std::string channel();
  static std::string buildNumber();
  static std::string commit();
  /// When the build was made, in ISO 8601 with its time zone: the commit's
  /// date in a git tree, else the time it was configured.
  static std::string buildDate();
};

}  // namespace quarnel
