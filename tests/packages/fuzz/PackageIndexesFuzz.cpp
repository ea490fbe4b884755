// Fuzz target: a downloaded package index reads as an index or a failure
// and is written and read back as the same index; a signature document
// with the index bytes after its first line feed verifies against the
// built-in key or is refused; an appcast gives its releases or a failure.
// The first byte picks which.

#include "common/FuzzInput.hpp"
#include "packages/AppUpdateCheck.hpp"
#include "packages/IndexSignature.hpp"
#include "packages/PackageIndex.hpp"

#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace quarnel;

namespace {

void index(std::string_view bytes) {
  const auto read = PackageIndex::decode(bytes);
  if (!read) return (void)read.error().caseText();
  fuzz::mustReadBack(*read);
  for (const auto& package : read->packages) {
    (void)read->toolchainReleases(package.id, package.type.rawValue);
    (void)read->preferredToolchainRelease(PackageIndex::hostTriple(), package.id);
    (void)read->agentRelease(package.id);
  }
  (void)read->packReleases(PackageIndex::PackageType::packTypes(), "1.0.0");
}

void signature(std::string_view bytes) {
  const auto split = std::min(bytes.find('\n'), bytes.size());
  const auto indexBytes = bytes.substr(std::min(split + 1, bytes.size()));
  const auto key = IndexSignature::verify(indexBytes, bytes.substr(0, split), IndexSigningKey::builtInKeys());
  if (!key) return (void)key.error().caseText();
  if (key->id != IndexSigningKey::builtInKeys().front().id) std::abort();
}

void appcast(std::string_view bytes) {
  const auto releases = AppUpdateCheck::parseAppcast(bytes);
  if (!releases) return (void)releases.error().message();
  const auto feed = [&](const std::string&, std::stop_token) -> std::expected<std::string, DocumentFetch::Failure> {
    return std::string(bytes);
  };
  (void)AppUpdateCheck::check("https://update.quarnel.test/appcast.xml", "0.9.1", feed, {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::dispatch(data, size, std::array<fuzz::Parser, 3>{index, signature, appcast});
}
