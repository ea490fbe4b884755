#pragma once
// A package index: one JSON document ("index.json") that lists board and
// library packs, toolchains with their add-ons and the agent CLI, each with
// versions that name their archive's URL, SHA-256 and size. This is the one
// definition of the document and of what the rest of the system asks of it.
// The system only reads indexes; signatures and sources are elsewhere.

#include "support/Json.hpp"
#include "support/USBMatch.hpp"

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace quarnel {

struct PackageIndex {
  /// The type of a package: an open set of texts, of which the system
  /// gives meaning to "boards", "library", "toolchain" and "agent".
  struct PackageType {
    std::string rawValue;

    PackageType() = default;
    PackageType(std::string raw) : rawValue(std::move(raw)) {}
    PackageType(const char* raw) : rawValue(raw) {}

    static PackageType boards() { return {"boards"}; }
    static PackageType library() { return {"library"}; }
    static PackageType toolchain() { return {"toolchain"}; }
    static PackageType agent() { return {"agent"}; }
    /// The types the pack catalogue lists and the pack installer accepts.
    static const std::set<PackageType>& packTypes();

    friend bool operator==(const PackageType&, const PackageType&) = default;
    friend auto operator<=>(const PackageType&, const PackageType&) = default;
  };

  struct Download {
    std::string url;
    std::string sha256;  ///< hexadecimal, as the index writes it
    std::int64_t size = 0;
    friend bool operator==(const Download&, const Download&) = default;
  };

  /// One installable release of a toolchain or agent package for this host.
  struct ToolchainRelease {
    std::string version;
    Download download;
    bool tested = false;
    std::map<std::string, std::string> required;  ///< the index's "requires": package id to version
    std::int64_t revision = 1;
    friend bool operator==(const ToolchainRelease&, const ToolchainRelease&) = default;
  };

  struct Version {
    std::string version;
    std::optional<Download> download;       ///< the download for every host
    std::map<std::string, Download> hosts;  ///< host triple to download; wins over `download`
    std::optional<bool> tested;
    std::map<std::string, std::string> required;  ///< "requires"
    std::optional<std::int64_t> revision;
    std::optional<std::string> minAppVersion;
    std::optional<std::vector<std::string>> boards;
    std::optional<std::vector<USBMatch>> usb;
    std::optional<std::vector<std::string>> cores;
    std::optional<std::string> notes;
    friend bool operator==(const Version&, const Version&) = default;
  };

  struct Package {
    std::string id;
    PackageType type;
    std::vector<Version> versions;
    std::optional<std::string> name;
    std::optional<std::string> description;
    std::optional<std::string> documentation;  ///< a URL
    std::optional<std::string> maintainer;
    /// The code-signing team that executables of this package must carry.
    std::optional<std::string> signingTeam;
    friend bool operator==(const Package&, const Package&) = default;
  };

  /// The chosen version of a pack, with the whole package.
  struct PackRelease {
    Package package;
    Version version;
    Download download;
    friend bool operator==(const PackRelease&, const PackRelease&) = default;
  };

  /// Why a document was refused. Carries no wording of its own: the views
  /// that report a refused index word it.
  struct DecodeError {
    struct Malformed {
      std::string description;  ///< the reader's account of the first problem
      friend bool operator==(const Malformed&, const Malformed&) = default;
    };
    struct NewerSchema {
      std::int64_t schema = 0;
      friend bool operator==(const NewerSchema&, const NewerSchema&) = default;
    };
    std::variant<Malformed, NewerSchema> reason;
    /// The case's text form: malformed("…") or newerSchema(2).
    std::string caseText() const;
    friend bool operator==(const DecodeError&, const DecodeError&) = default;
  };

  std::string generated;  ///< when the index was made; shown and compared as text only
  std::vector<Package> packages;
  std::int64_t schema = 1;
  std::string name;

  /// The highest schema this system reads.
  static constexpr std::int64_t currentSchema = 1;
  /// The host key of this build's downloads, fixed when it is built.
  static std::string_view hostTriple();

  /// Reads the whole document, then refuses a schema of 2 or more; a
  /// document of a newer schema that also breaks this format is malformed.
  static std::expected<PackageIndex, DecodeError> decode(std::string_view bytes);

  /// The first package with the id, in document order.
  const Package* package(std::string_view id) const;
  /// The releases of the first package with the id when it has the type:
  /// each version's download for the host (its `hosts` entry, else its
  /// `download`), newest first, equal versions in document order.
  std::vector<ToolchainRelease> toolchainReleases(std::string_view packageId, std::string_view type,
                                                  std::string_view host = hostTriple()) const;
  /// The first tested toolchain release for the host, else the newest.
  std::optional<ToolchainRelease> preferredToolchainRelease(std::string_view host,
                                                            std::string_view packageId) const;
  /// The same rule for a package of type "agent".
  std::optional<ToolchainRelease> agentRelease(std::string_view packageId,
                                               std::string_view host = hostTriple()) const;
  /// The versions of the package's tested toolchain releases for the host.
  std::set<std::string> testedToolchainVersions(std::string_view packageId, std::string_view host) const;
  /// For each package of one of the types, in document order, its newest
  /// version that has a download and whose minimum application version the
  /// application meets; packages without one give nothing.
  std::vector<PackRelease> packReleases(const std::set<PackageType>& types, std::string_view appVersion) const;

  friend bool operator==(const PackageIndex&, const PackageIndex&) = default;
};

void readJson(JsonIn& in, PackageIndex::Download& download);
void writeJson(JsonOut& out, const PackageIndex::Download& download);
void readJson(JsonIn& in, PackageIndex::Version& version);
void writeJson(JsonOut& out, const PackageIndex::Version& version);
void readJson(JsonIn& in, PackageIndex::Package& package);
void writeJson(JsonOut& out, const PackageIndex::Package& package);
void readJson(JsonIn& in, PackageIndex& index);
void writeJson(JsonOut& out, const PackageIndex& index);

}  // namespace quarnel
