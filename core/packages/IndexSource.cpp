/*
 * Decides which keys an index source is checked against. A match of the URL with a built-in source
 * comes first and settles the matter; otherwise the source's own base64 key is decoded on each
 * call. hasUnusableKey builds on the same two answers.
 */
#include "packages/IndexSource.hpp"

#include "packages/BuildSettings.hpp"
#include "support/TextLines.hpp"
#include "support/URLText.hpp"

#include <algorithm>

namespace quarnel {

IndexSource IndexSource::defaultBoards() { return {BuildSettings::indexSite() + "fpgaboards/index.json", {}}; }

IndexSource IndexSource::defaultCores() { return {BuildSettings::indexSite() + "fpgacores/index.json", {}}; }

std::vector<IndexSource> IndexSource::defaults() { return {defaultBoards(), defaultCores()}; }

const IndexSource::BuiltIn& IndexSource::BuiltIn::standard() {
  static const BuiltIn builtIn{defaults(), IndexSigningKey::builtInKeys()};
  return builtIn;
}

bool IndexSource::isBuiltIn(const BuiltIn& builtIn) const {
  // Only the URL text counts, compared exactly; the key a source names plays no part.
  return std::ranges::any_of(builtIn.sources, [&](const IndexSource& s) { return s.url == url; });
}

std::vector<IndexSigningKey> IndexSource::trustedKeys(const BuiltIn& builtIn) const {
  if (isBuiltIn(builtIn)) return builtIn.keys;
  if (!publicKey) return {};
  if (auto key = IndexSigningKey::fromBase64(*publicKey)) return {std::move(*key)};
  return {};
}

bool IndexSource::hasUnusableKey(const BuiltIn& builtIn) const {
  // A blank key counts as none named, so it isn't reported as unusable.
  if (!publicKey || trimmedOfSpace(*publicKey).empty()) return false;
  if (isBuiltIn(builtIn)) return builtIn.keys.empty();
  return trustedKeys(builtIn).empty();
}

void readJson(JsonIn& in, IndexSource& s) {
  in.required("url", s.url);
  // Skipped once reading has failed, so that the URL check doesn't add to an earlier error.
  if (!in.failed() && !isURLText(s.url))
    in.fail(JsonError::Kind::dataCorrupted, "The value of \"url\" is not a URL.");
  in.optional("publicKey", s.publicKey);
}

void writeJson(JsonOut& out, const IndexSource& s) {
  out.put("url", s.url);
  out.put("publicKey", s.publicKey);
}

}  // namespace quarnel
