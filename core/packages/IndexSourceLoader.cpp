#include "packages/IndexSourceLoader.hpp"

#include "support/Files.hpp"
#include "support/Sha256.hpp"

namespace quarnel {

namespace fs = std::filesystem;

namespace {

using SourceLoadFailure = PackageIndexLoader::Failure;

std::optional<std::string> readDocument(const fs::path& path) {
  auto bytes = readFileLimited(path, PackageIndexLoader::documentLimit);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

std::optional<Date> modificationDate(const fs::path& path) {
  std::error_code error;
  const auto time = fs::last_write_time(path, error);
  if (error) return std::nullopt;
  return std::chrono::time_point_cast<Date::duration>(std::chrono::file_clock::to_sys(time));
}

// The trust of index bytes under the source's keys; none when keys exist
// and the signature is missing or doesn't verify.
std::expected<IndexTrust, SourceLoadFailure> trustOf(std::string_view index, const std::optional<std::string>& signature,
                                           const std::vector<IndexSigningKey>& keys) {
  if (keys.empty()) return IndexTrust::unverified();
  if (!signature) return std::unexpected(SourceLoadFailure{SourceLoadFailure::Missing{}});
  auto key = IndexSignature::verify(index, *signature, keys);
  if (!key) return std::unexpected(SourceLoadFailure{SourceLoadFailure::Signature{key.error()}});
  return IndexTrust::verified(key->id);
}

void writeCache(const fs::path& folder, std::string_view index, const std::optional<std::string>& signature,
                Date now) {
  std::error_code ignored;
  fs::create_directories(folder, ignored);  // writes: the index cache in the user's cache folder
  if (!writeFileAtomically(folder / "index.json", index)) return;  // writes: the index cache in the user's cache folder
  // writes: the index cache in the user's cache folder
  if (signature) (void)writeFileAtomically(folder / "index.json.sig", *signature);
  else fs::remove(folder / "index.json.sig", ignored);  // writes: the index cache in the user's cache folder
  // writes: the index cache in the user's cache folder
  fs::last_write_time(folder / "index.json", std::chrono::file_clock::from_sys(now), ignored);
}

}  // namespace

Date IndexSourceLoader::distantPast() {
  // Within the clock's range, so that ages computed from it don't overflow.
  return std::chrono::sys_days{std::chrono::year{1800} / 1 / 1};
}

fs::path IndexSourceLoader::cacheFolder(const std::string& url, const fs::path& cacheRoot) {
  return cacheRoot / Sha256::of(url).substr(0, 16);
}

std::optional<SourcedIndex> IndexSourceLoader::cached(const IndexSource& source, const fs::path& cacheRoot,
                                                      const IndexSource::BuiltIn& builtIn) {
  const auto folder = cacheFolder(source.url, cacheRoot);
  const auto index = readDocument(folder / "index.json");
  if (!index) return std::nullopt;
  const auto signature = readDocument(folder / "index.json.sig");
  const Date fetched = modificationDate(folder / "index.json").value_or(distantPast());
  const auto trust = trustOf(*index, signature, source.trustedKeys(builtIn));
  if (!trust) return std::nullopt;
  auto decoded = PackageIndex::decode(*index);
  if (!decoded) return std::nullopt;
  return SourcedIndex{source, std::make_shared<const PackageIndex>(std::move(*decoded)), *trust, fetched};
}

std::expected<SourcedIndex, PackageIndexLoader::Failure> IndexSourceLoader::load(
    const IndexSource& source, const fs::path& cacheRoot, Date now, const PackageIndexLoader::Fetch& fetch,
    std::stop_token stop, const IndexSource::BuiltIn& builtIn) {
  auto index = fetch(source.url, stop);
  if (!index) return std::unexpected(SourceLoadFailure{SourceLoadFailure::Download{index.error()}});
  const auto keys = source.trustedKeys(builtIn);
  std::optional<std::string> signature;
  if (!keys.empty()) {
    auto fetched = fetch(IndexSignature::signatureURL(source.url), stop);
    if (!fetched) return std::unexpected(SourceLoadFailure{SourceLoadFailure::Download{fetched.error()}});
    signature = std::move(*fetched);
  }
  auto trust = trustOf(*index, signature, keys);
  if (!trust) return std::unexpected(trust.error());
  auto decoded = PackageIndex::decode(*index);
  if (!decoded) return std::unexpected(SourceLoadFailure{SourceLoadFailure::Index{decoded.error()}});
  writeCache(cacheFolder(source.url, cacheRoot), *index, signature, now);
  return SourcedIndex{source, std::make_shared<const PackageIndex>(std::move(*decoded)), *trust, now};
}

}  // namespace quarnel
