#pragma once
// Loading the index of one index source: the index, and for a source with
// keys its signature, fetched and checked, decoded, and kept in a cache
// folder of its own; and reading that cached copy back (checked again on
// every read). A failure concerns that source alone and leaves its cache
// as it was.

#include "packages/IndexSource.hpp"
#include "packages/IndexTrust.hpp"
#include "packages/PackageIndex.hpp"
#include "packages/PackageIndexLoader.hpp"
#include "support/Date.hpp"

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>

namespace quarnel {

/// An index with where it came from, how far it is trusted and when it
/// was fetched (for a cached copy, its file's modification time). The
/// index is shared: every pack offered from it carries it along.
struct SourcedIndex {
  IndexSource source;
  std::shared_ptr<const PackageIndex> index;
  IndexTrust trust;
  Date fetched{};

  friend bool operator==(const SourcedIndex& a, const SourcedIndex& b) {
    return a.source == b.source && a.trust == b.trust && a.fetched == b.fetched &&
           (a.index == b.index || (a.index && b.index && *a.index == *b.index));
  }
};

struct IndexSourceLoader {
  /// The outcome of the last load of one source: the index to use (the
  /// fresh one, or after a failure the cached copy) and why it failed.
  struct Result {
    IndexSource source;
    std::optional<SourcedIndex> index;
    std::optional<PackageIndexLoader::Failure> failure;
    friend bool operator==(const Result&, const Result&) = default;
  };

  /// The date a cached copy gets when its time can't be read: old enough
  /// for every age check to find it stale.
  static Date distantPast();

  /// The source's cache folder: the first 16 hexadecimal digits of the
  /// SHA-256 of its URL's text, under the cache root.
  static std::filesystem::path cacheFolder(const std::string& url, const std::filesystem::path& cacheRoot);
  /// The cached copy, checked with the source's keys; none on any failure.
  static std::optional<SourcedIndex> cached(const IndexSource& source, const std::filesystem::path& cacheRoot,
                                            const IndexSource::BuiltIn& builtIn = IndexSource::BuiltIn::standard());
  /// Fetches the index (and, for a source with keys, its signature),
  /// checks and decodes it, then replaces the cached copy (errors there
  /// are ignored) dated `now`.
  static std::expected<SourcedIndex, PackageIndexLoader::Failure> load(
      const IndexSource& source, const std::filesystem::path& cacheRoot, Date now,
      const PackageIndexLoader::Fetch& fetch, std::stop_token stop,
      const IndexSource::BuiltIn& builtIn = IndexSource::BuiltIn::standard());
};

}  // namespace quarnel
