#pragma once
// The application's package index, as far as the toolchain model reads it:
// the packages with their versions and a download per host. Reading and
// verifying the signed index file is left to the code that fetches it.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

struct PackageIndex {
  struct Download {
    std::string url;
    std::string sha256;  ///< hexadecimal
    std::int64_t size = 0;
    friend bool operator==(const Download&, const Download&) = default;
  };

  /// One installable release of a toolchain package for this host.
  struct ToolchainRelease {
    std::string version;
    Download download;
    bool tested = false;
    std::map<std::string, std::string> required;  ///< package id to the version it needs
    std::int64_t revision = 1;
    friend bool operator==(const ToolchainRelease&, const ToolchainRelease&) = default;
  };

  struct Version {
    std::string version;
    std::optional<Download> download;          ///< the one download of a single-host version
    std::map<std::string, Download> hosts;     ///< host triple to download; wins over `download`
    std::optional<bool> tested;
    std::map<std::string, std::string> required;
    std::optional<std::int64_t> revision;
    friend bool operator==(const Version&, const Version&) = default;
  };

  struct Package {
    std::string id;
    std::string type;  ///< "toolchain" for the packages the toolchain model installs
    std::vector<Version> versions;
    friend bool operator==(const Package&, const Package&) = default;
  };

  std::string generated;  ///< the index's generation time stamp
  std::vector<Package> packages;

  /// The releases of a package of this type that have a download for the
  /// host, highest version first (runs of digits compared by value).
  std::vector<ToolchainRelease> toolchainReleases(std::string_view packageId, std::string_view type,
                                                  std::string_view host) const;
  /// The first tested toolchain release for the host, else the first one.
  std::optional<ToolchainRelease> preferredToolchainRelease(std::string_view host,
                                                            std::string_view packageId) const;
  /// The versions of the package's tested toolchain releases for the host.
  std::set<std::string> testedToolchainVersions(std::string_view packageId, std::string_view host) const;

  friend bool operator==(const PackageIndex&, const PackageIndex&) = default;
};

}  // namespace quarnel
