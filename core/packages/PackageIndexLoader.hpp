#pragma once
// The application's own package index (the recommended toolchains and the
// agent CLI) is used only when its signature verifies against a built-in
// key. It is read from the copy the background refresh cached, or from the
// copy shipped with the program, whichever is newer; this also holds the
// plain fetch of an index or signature file that the refresh and the
// index sources use, and the failures of loading an index.

#include "packages/IndexSignature.hpp"
#include "packages/PackageIndex.hpp"
#include "packages/VerifiedIndex.hpp"

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

namespace quarnel {

struct PackageIndexLoader {
  /// Why an index could not be used; the views word it.
  struct Failure {
    struct Signature {
      IndexSignature::Failure failure;
      friend bool operator==(const Signature&, const Signature&) = default;
    };
    struct Index {
      PackageIndex::DecodeError error;
      friend bool operator==(const Index&, const Index&) = default;
    };
    struct Download {
      std::string text;  ///< the fetch's own account
      friend bool operator==(const Download&, const Download&) = default;
    };
    /// No copy to read: the shipped index or its signature is absent.
    struct Missing {
      friend bool operator==(const Missing&, const Missing&) = default;
    };
    std::variant<Signature, Index, Download, Missing> reason;
    std::string caseText() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  /// Fetches the body at a URL, or fails with a readable account; runs on
  /// a worker thread and ends early on a stop request.
  using Fetch = std::function<std::expected<std::string, std::string>(const std::string& url, std::stop_token)>;

  /// The most bytes an index or signature document may have.
  static constexpr std::int64_t documentLimit = 64 * 1024 * 1024;
  static constexpr const char* shippedName = "vintrop-index.json";

  /// The application's own index: "index.json" on the maker's update site.
  static std::string appIndexURL();
  /// The cache of the application's own index: "PackageIndex" in the
  /// user's cache folder (index.json and index.json.sig as fetched).
  static std::filesystem::path cacheFolder();

  /// A GET that no cache answers, with a 60 s time-out; a status outside
  /// 200-299 fails. Protocols, redirects and stalls as for downloads.
  static std::expected<std::string, std::string> fetchIndexData(const std::string& url, std::stop_token stop);

  /// The cached copy when both files are there, verify and decode; none
  /// otherwise, without a word.
  static std::optional<VerifiedIndex> cachedIndex(const std::filesystem::path& folder,
                                                  const std::vector<IndexSigningKey>& trusted);
  /// The copy shipped among the resources (vintrop-index.json and its .sig).
  static std::expected<VerifiedIndex, Failure> bundledIndex(const std::filesystem::path& resources,
                                                            const std::vector<IndexSigningKey>& trusted);
  /// Of the cached and the shipped copy, each only when it verifies, the
  /// one whose "generated" text sorts last (the cached one on a tie).
  static std::optional<VerifiedIndex> offlineIndex(const std::filesystem::path& cache,
                                                   const std::filesystem::path& resources,
                                                   const std::vector<IndexSigningKey>& trusted);
  /// Verifies and decodes index bytes with their signature document.
  static std::expected<VerifiedIndex, Failure> verified(std::string_view index, std::string_view signature,
                                                        const std::vector<IndexSigningKey>& trusted,
                                                        VerifiedIndex::Source source);
};

}  // namespace quarnel
