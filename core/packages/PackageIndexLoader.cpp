#include "packages/PackageIndexLoader.hpp"

#include "packages/CurlHandle.hpp"
#include "packages/BuildSettings.hpp"
#include "support/Failure.hpp"
#include "support/Files.hpp"
#include "support/UserFolders.hpp"

namespace quarnel {

namespace fs = std::filesystem;

namespace {

struct Body {
  std::string bytes;
  std::stop_token stop;
  bool tooLarge = false;
};

std::size_t collectIndexBytes(char* data, std::size_t one, std::size_t count, void* userData) {
  auto& body = *static_cast<Body*>(userData);
  const std::size_t size = one * count;
  if (std::int64_t(body.bytes.size() + size) > PackageIndexLoader::documentLimit) {
    body.tooLarge = true;
    return 0;
  }
  body.bytes.append(data, size);
  return size;
}

int stopIndexFetch(void* userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Body*>(userData)->stop.stop_requested() ? 1 : 0;
}

std::optional<std::string> readSmallFile(const fs::path& path) {
  auto bytes = readFileLimited(path, PackageIndexLoader::documentLimit);
  if (!bytes) return std::nullopt;
  return std::move(*bytes);
}

}  // namespace

std::string PackageIndexLoader::Failure::caseText() const {
  return std::visit(Overloaded{[](const Signature& s) { return "signature(" + s.failure.caseText() + ")"; },
                               [](const Index& i) { return "index(" + i.error.caseText() + ")"; },
                               [](const Download& d) { return quarnel::caseText("download", d.text); },
                               [](const Missing&) { return quarnel::caseText("missing"); }},
                    reason);
}

std::string PackageIndexLoader::appIndexURL() { return BuildSettings::updateSite() + "index.json"; }

fs::path PackageIndexLoader::cacheFolder() { return UserFolders::fromEnvironment().cache / "PackageIndex"; }

std::expected<std::string, std::string> PackageIndexLoader::fetchIndexData(const std::string& url,
                                                                          std::stop_token stop) {
  if (stop.stop_requested()) return std::unexpected("cancelled");
  char errorText[CURL_ERROR_SIZE];
  auto handle = makeCurlHandle(url, errorText);
  if (!handle) return std::unexpected("libcurl couldn't start a transfer.");
  Body body{.stop = stop};
  curl_slist* headers = curl_slist_append(nullptr, "Cache-Control: no-cache");
  headers = curl_slist_append(headers, "Pragma: no-cache");
  const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headerList(headers, &curl_slist_free_all);
  curl_easy_setopt(handle.get(), CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(handle.get(), CURLOPT_TIMEOUT, 60L);
  curl_easy_setopt(handle.get(), CURLOPT_WRITEFUNCTION, &collectIndexBytes);
  curl_easy_setopt(handle.get(), CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(handle.get(), CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(handle.get(), CURLOPT_XFERINFOFUNCTION, &stopIndexFetch);
  curl_easy_setopt(handle.get(), CURLOPT_XFERINFODATA, &body);
  const CURLcode code = curl_easy_perform(handle.get());
  if (code == CURLE_ABORTED_BY_CALLBACK || stop.stop_requested()) return std::unexpected("cancelled");
  if (body.tooLarge) return std::unexpected("the document is larger than an index may be");
  if (code != CURLE_OK) return std::unexpected(curlErrorText(code, errorText));
  long status = 0;
  curl_easy_getinfo(handle.get(), CURLINFO_RESPONSE_CODE, &status);
  if (!isSuccessStatus(status)) return std::unexpected(httpStatusText(status));
  return std::move(body.bytes);
}

std::expected<VerifiedIndex, PackageIndexLoader::Failure> PackageIndexLoader::verified(
    std::string_view index, std::string_view signature, const std::vector<IndexSigningKey>& trusted,
    VerifiedIndex::Source source) {
  auto key = IndexSignature::verify(index, signature, trusted);
  if (!key) return std::unexpected(Failure{Failure::Signature{key.error()}});
  auto decoded = PackageIndex::decode(index);
  if (!decoded) return std::unexpected(Failure{Failure::Index{decoded.error()}});
  return VerifiedIndex{std::move(*decoded), key->id, std::move(source)};
}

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
  if (!index) return std::unexpected(Failure{Failure::Missing{}});
  const auto signature = readSmallFile(resources / (std::string(shippedName) + ".sig"));
  if (!signature) return std::unexpected(Failure{Failure::Missing{}});
  return verified(*index, *signature, trusted, VerifiedIndex::Bundled{});
}

std::optional<VerifiedIndex> PackageIndexLoader::offlineIndex(const fs::path& cache, const fs::path& resources,
                                                             const std::vector<IndexSigningKey>& trusted) {
  std::optional<VerifiedIndex> chosen = cachedIndex(cache, trusted);
  if (auto shipped = bundledIndex(resources, trusted);
      shipped && (!chosen || shipped->index.generated > chosen->index.generated))
    chosen = std::move(*shipped);
  return chosen;
}

}  // namespace quarnel
