#pragma once
// What the tests of package indexes and packs make for themselves: an
// Ed25519 key pair of their own, index documents signed with it, and
// one-file pack archives, served by the loopback TestHTTPServer.

#include "packages/IndexSignature.hpp"
#include "packages/IndexSigningKey.hpp"
#include "packages/IndexSourceLoader.hpp"
#include "packages/PackCatalog.hpp"
#include "packages/PackageIndex.hpp"
#include "support/Base64.hpp"
#include "support/JsonText.hpp"
#include "support/Sha256.hpp"

#include <openssl/evp.h>

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace quarnel::test {

/// A fresh Ed25519 key pair.
struct TestKey {
  std::string privateKey;  ///< 32 raw bytes
  IndexSigningKey key;

  static TestKey make() {
    EVP_PKEY* made = nullptr;
    const std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> context(
        EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), &EVP_PKEY_CTX_free);
    if (!context || EVP_PKEY_keygen_init(context.get()) != 1 || EVP_PKEY_keygen(context.get(), &made) != 1)
      std::abort();
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> pair(made, &EVP_PKEY_free);
    std::string secret(32, '\0'), open(32, '\0');
    std::size_t secretLength = 32, openLength = 32;
    EVP_PKEY_get_raw_private_key(pair.get(), reinterpret_cast<unsigned char*>(secret.data()), &secretLength);
    EVP_PKEY_get_raw_public_key(pair.get(), reinterpret_cast<unsigned char*>(open.data()), &openLength);
    return {secret, *IndexSigningKey::make(open)};
  }

  std::string publicKeyText() const { return base64Encode(key.publicKey); }
  /// The signature document of the index bytes.
  std::string sign(std::string_view index) const {
    return writeJsonText(encodeJson(*IndexSignature::sign(index, privateKey)), JsonLayout::compact).value();
  }
};

/// An index of the given packages as compact JSON.
inline std::string indexText(const PackageIndex& index) {
  return writeJsonText(encodeJson(index), JsonLayout::compact).value();
}

inline std::string boardText(const std::string& id, const std::string& name = "Board") {
  return R"({"schema": 1, "id": ")" + id + R"(", "name": ")" + name +
         R"(", "vendor": "Acme", "target": {"family": "ice40", "device": "hx1k", "package": "tq144"}})";
}

inline std::string manifestText(const std::string& id, const std::string& version, const std::string& type = "boards") {
  return R"({"schema": 1, "id": ")" + id + R"(", "name": "Pack )" + id + R"(", "version": ")" + version +
         R"(", "type": ")" + type + R"("})";
}

/// A one-file pack archive with a manifest, one board and extra files.
inline std::string packArchive(const std::string& id, const std::string& version,
                               std::map<std::string, std::string> extra = {}, const std::string& type = "boards") {
  nlohmann::json files = {{"pack.json", manifestText(id, version, type)}};
  if (type == "boards") files["boards/" + id + ".fpgaboard"] = boardText(id + "-board");
  for (auto& [path, text] : extra) files[path] = text;
  return nlohmann::json{{"schema", 1}, {"files", files}}.dump();
}

/// A package of type "boards" with one version whose archive is `archive`
/// at `url`.
inline PackageIndex::Package boardPack(const std::string& id, const std::string& version, const std::string& url,
                                       const std::string& archive) {
  PackageIndex::Package package{id, "boards", {}};
  PackageIndex::Version v;
  v.version = version;
  v.download = PackageIndex::Download{url, Sha256::of(archive), std::int64_t(archive.size())};
  v.boards = std::vector<std::string>{id + "-board"};
  package.versions.push_back(v);
  package.name = "Pack " + id;
  return package;
}

/// A package with one version "https://x.test/<id>" offers.
inline PackageIndex::Package offeredPackage(std::string id, std::string version,
                                            std::optional<std::string> name = std::nullopt,
                                            std::string type = "boards") {
  PackageIndex::Version v;
  v.version = std::move(version);
  v.download = PackageIndex::Download{"https://x.test/" + id, "ab", 1};
  PackageIndex::Package p{std::move(id), std::move(type), {v}};
  p.name = std::move(name);
  return p;
}

/// An index of the packages as a source at `url` loaded it.
inline SourcedIndex sourcedIndex(std::string url, std::vector<PackageIndex::Package> packages, bool verified = true) {
  return {{std::move(url), {}},
          std::make_shared<const PackageIndex>(PackageIndex{"g", std::move(packages)}),
          verified ? IndexTrust::verified("k") : IndexTrust::unverified(),
          {}};
}

/// The catalogue entry of the first pack of one package.
inline PackCatalog::Entry catalogEntry(PackageIndex::Package package, std::string url = "https://x.test/index.json",
                                       bool verified = true) {
  const auto& version = package.versions.at(0);
  PackageIndex::PackRelease release{package, version, version.download.value_or(PackageIndex::Download{})};
  return {std::move(release), sourcedIndex(std::move(url), {}, verified)};
}

}  // namespace quarnel::test
