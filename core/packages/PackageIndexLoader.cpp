/*
 * Obtains the application's index as bytes, from the network or from files, and turns bytes into a
 * VerifiedIndex. The cached and the shipped copy both pass through verified, which checks the
 * signature before it decodes. offlineIndex chooses between those two, while fetchIndexData
 * returns raw text that its caller still has to verify.
 */
#include "packages/PackageIndexLoader.hpp"

#include "packages/DocumentFetch.hpp"
#include "packages/BuildSettings.hpp"
#include "support/Failure.hpp"
#include "support/Files.hpp"
#include "support/UserFolders.hpp"

namespace quarnel {

namespace fs = std::filesystem;

namespace {

// A missing, unreadable or oversized file all end as nothing; callers can't tell them apart.
std::optional<std::string> readSmallFile(const fs::path& path) {
  auto bytes = readFileLimited(path, PackageIndexLoader::documentLimit);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

}  // namespace

// Nested failures are wrapped in turn, as in index(newerSchema(2)).
std::string PackageIndexLoader::Failure::caseText() const {
  return std::visit(Overloaded{[](const Signature& s) { return "signature(" + s.failure.caseText() + ")"; },
                               [](const Index& i) { return "index(" + i.error.caseText() + ")"; },
                               [](const Download& d) { return quarnel::caseText("download", d.text); },
                               [](const Missing&) { return quarnel::caseText("missing"); }},
                    reason);
}

// Joined without a separator, so the site's text has to end in its own slash.
std::string PackageIndexLoader::appIndexURL() { return BuildSettings::updateSite() + "index.json"; }

fs::path PackageIndexLoader::cacheFolder() { return UserFolders::fromEnvironment().cache / "PackageIndex"; }

std::expected<std::string, std::string> PackageIndexLoader::fetchIndexData(const std::string& url,
                                                                          std::stop_token stop) {
  auto fetched = DocumentFetch::fetch({.url = url,
                                       .headers = {"Cache-Control: no-cache", "Pragma: no-cache"},
                                       .limit = documentLimit},
                                      stop);
  // Only the error's text is passed on, because the Fetch type carries failures as plain strings.
  if (!fetched) return std::unexpected(fetched.error().text);
  return std::move(*fetched);
}

std::expected<VerifiedIndex, PackageIndexLoader::Failure> PackageIndexLoader::verified(
    std::string_view index, std::string_view signature, const std::vector<IndexSigningKey>& trusted,
    VerifiedIndex::Source source) {
  // The signature covers the exact bytes, so pass the index as it was read, never re-encoded text.
  // Checking it first keeps unverified bytes away from the JSON reader.
  auto key = IndexSignature::verify(index, signature, trusted);
  if (!key) return std::unexpected(Failure{Failure::Signature{key.error()}});
  auto decoded = PackageIndex::decode(index);
  if (!decoded) return std::unexpected(Failure{Failure::Index{decoded.error()}});
  return VerifiedIndex{std::move(*decoded), key->id, std::move(source)};
}

// Every failure becomes an empty result, so a damaged or half-written cache counts as no cache and
// offlineIndex can fall back to the shipped copy.
std::optional<VerifiedIndex> PackageIndexLoader::cachedIndex(const fs::path& folder,
                                                            const std::vector<IndexSigningKey>& trusted) {
  const auto index = readSmallFile(folder / "index.json");
  if (!index) return std::nullopt;
  const auto signature = readSmallFile(folder / "index.json.sig");
  if (!signature) return std::nullopt;
  auto result = verified(*index, *signature, trusted, VerifiedIndex::Cached{});
  if (!result) return std::nullopt;
  return std::move(*result);
}

std::expected<VerifiedIndex, PackageIndexLoader::Failure> PackageIndexLoader::bundledIndex(
    const fs::path& resources, const std::vector<IndexSigningKey>& trusted) {
  const auto index = readSmallFile(resources / shippedName);
  // Missing also stands for a file that can't be read or exceeds the limit, as readSmallFile
  // doesn't say why it gave nothing.
  if (!index) return std::unexpected(Failure{Failure::Missing{}});
  const auto signature = readSmallFile(resources / (std::string(shippedName) + ".sig"));
  if (!signature) return std::unexpected(Failure{Failure::Missing{}});
  return verified(*index, *signature, trusted, VerifiedIndex::Bundled{});
}

std::optional<VerifiedIndex> PackageIndexLoader::offlineIndex(const fs::path& cache, const fs::path& resources,
                                                             const std::vector<IndexSigningKey>& trusted) {
  std::optional<VerifiedIndex> chosen = cachedIndex(cache, trusted);
  // A shipped copy that fails is ignored here and its reason dropped. The strict comparison keeps
  // the cached copy when both texts are equal; with no usable cache any verified shipped copy is
  // taken, and with neither the result is empty.
  if (auto shipped = bundledIndex(resources, trusted);
      shipped && (!chosen || shipped->index.generated > chosen->index.generated))
    chosen = std::move(*shipped);
  return chosen;
}

}  // namespace quarnel
