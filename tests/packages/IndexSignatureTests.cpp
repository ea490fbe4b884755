/*
 * Checks the signature on the package index from three sides: verify() on documents made in the
 * test, the key built into this build on the shipped index, and the signing script run with
 * openssl. In all three, a key is found by the id in the signature document and then applied to
 * the exact bytes of the index. Key ids are derived from the public key, so signer and verifier
 * agree on them without further data.
 */
#include "packages/IndexSignature.hpp"

#include "common/PackageFixtures.hpp"
#include "common/TestSupport.hpp"
#include "packages/BuildSettings.hpp"
#include "packages/PackageIndexLoader.hpp"
#include "support/Base64.hpp"
#include "support/UserFolders.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

using SignatureFailureKind = IndexSignature::Failure;

// The rows also fix the order of the checks: first the form of the document with its base64, then
// the algorithm, then the key id, and the signature itself last. A document with several faults
// reports the earliest.
TEST(IndexSignature, VerifiesTheExactBytesWithTheKeyOfItsId) {
  const auto key = test::TestKey::make();
  const std::string index = R"({"schema": 1})";
  const auto signature = key.sign(index);
  const auto other = test::TestKey::make();
  // Builds a signature document by hand. It adds the member "extra" each time, so the rows made
  // with it also depend on unknown members being ignored.
  const auto document = [&](std::string algorithm, std::string keyId, std::string text) {
    return R"({"algorithm": ")" + algorithm + R"(", "keyId": ")" + keyId + R"(", "signature": ")" + text +
           R"(", "extra": 1})";
  };
  // Decoded to get the real key id and signature, which the rows below put back with one part
  // changed.
  const auto good = decodeJsonText<IndexSignature>(signature).value();
  std::string upper = good.keyId;
  // The cast is needed because toupper is undefined for a negative char.
  for (auto& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  struct Case {
    std::string name;
    std::string index;
    std::string signature;
    std::vector<IndexSigningKey> keys;
    std::optional<SignatureFailureKind> failure;
  };
  // Ids are compared exactly, so the upper-case id is an unknown key. Another key filed under the
  // right id is found and then fails as an invalid signature. "rsa" with the signature "***" is
  // malformed, but "rsa" with readable base64 and the id "nope" is an unsupported algorithm. The
  // "\\n" reaches the JSON as an escape and becomes a real line break in the decoded signature.
  const std::vector<Case> cases{
      {"good, other keys first", index, signature, {other.key, key.key}, std::nullopt},
      {"an extra member", index, document("ed25519", good.keyId, good.signature), {key.key}, std::nullopt},
      {"one byte of white space more", index + " ", signature, {key.key}, SignatureFailureKind{SignatureFailureKind::InvalidSignature{}}},
      {"Ed25519", index, document("Ed25519", good.keyId, good.signature), {key.key}, SignatureFailureKind{SignatureFailureKind::UnsupportedAlgorithm{"Ed25519"}}},
      {"upper-case key id", index, document("ed25519", upper, good.signature), {key.key}, SignatureFailureKind{SignatureFailureKind::UnknownKey{upper}}},
      {"no trusted keys", index, signature, {}, SignatureFailureKind{SignatureFailureKind::UnknownKey{good.keyId}}},
      {"signed with another key", index, signature, {IndexSigningKey{good.keyId, other.key.publicKey}}, SignatureFailureKind{SignatureFailureKind::InvalidSignature{}}},
      {"line break in the base64", index, document("ed25519", good.keyId, good.signature.substr(0, 8) + "\\n" +
                                                                         good.signature.substr(8)),
       {key.key}, SignatureFailureKind{SignatureFailureKind::Malformed{}}},
      {"bad base64 before a bad algorithm", index, document("rsa", good.keyId, "***"), {key.key}, SignatureFailureKind{SignatureFailureKind::Malformed{}}},
      {"bad algorithm before an unknown key", index, document("rsa", "nope", good.signature), {key.key},
       SignatureFailureKind{SignatureFailureKind::UnsupportedAlgorithm{"rsa"}}},
      {"no keyId", index, R"({"algorithm": "ed25519", "signature": "AAAA"})", {key.key}, SignatureFailureKind{SignatureFailureKind::Malformed{}}},
      {"not JSON", index, "ed25519", {key.key}, SignatureFailureKind{SignatureFailureKind::Malformed{}}},
  };
  for (const auto& c : cases) {
    const auto verified = IndexSignature::verify(c.index, c.signature, c.keys);
    if (!c.failure) {
      ASSERT_TRUE(verified) << c.name << ": " << verified.error().caseText();
      // Success returns the key that matched, which is the second of two in the first row.
      EXPECT_EQ(*verified, key.key) << c.name;
    } else {
      ASSERT_FALSE(verified) << c.name;
      EXPECT_EQ(verified.error(), *c.failure) << c.name << ": " << verified.error().caseText();
    }
  }
}

TEST(IndexSigningKey, KeysAreThirtyTwoBytesAndTheirIdsSixteenHexDigits) {
  // make() takes the raw key bytes, not base64, and refuses one byte too few as well as one too
  // many.
  EXPECT_EQ(IndexSigningKey::make(std::string(31, 'a')), std::nullopt);
  EXPECT_EQ(IndexSigningKey::make(std::string(33, 'a')), std::nullopt);
  const auto key = test::TestKey::make().key;
  EXPECT_EQ(key.id.size(), 16u);
  EXPECT_EQ(key.id.find_first_not_of("0123456789abcdef"), std::string::npos);
  // The id is the first 16 hex digits of the key's SHA-256, that is its first 8 bytes.
  EXPECT_EQ(key.id, Sha256::of(key.publicKey).substr(0, 16));
  // White space around the text is dropped, as a key read from a file or a program's output ends
  // in a line break. Inside the 44 characters of the key a line break is refused.
  EXPECT_EQ(IndexSigningKey::fromBase64("  " + base64Encode(key.publicKey) + "\n"), key);
  EXPECT_EQ(IndexSigningKey::fromBase64(base64Encode(key.publicKey).insert(10, "\n")), std::nullopt);
}

// The shipped copy of the application's index is signed with the private
// half of the key this build trusts.
TEST(IndexSigningKey, TheBuiltInKeyVerifiesTheShippedIndex) {
  // Stops the test when the count is wrong, because element 0 is used below; the message shows the
  // key text of the build.
  ASSERT_EQ(IndexSigningKey::builtInKeys().size(), 1u) << BuildSettings::publicKeyText();
  const auto shipped = PackageIndexLoader::bundledIndex(resourcesFolder(), IndexSigningKey::builtInKeys());
  ASSERT_TRUE(shipped) << shipped.error().caseText();
  EXPECT_EQ(shipped->keyID, IndexSigningKey::builtInKeys()[0].id);
  const auto cli = shipped->index.agentRelease("claude-code");
  ASSERT_TRUE(cli);
  // The size is fixed here, so a shipped index that lists another download size for this agent
  // fails the test and needs a new number.
  EXPECT_EQ(cli->download.size, 32770);
  EXPECT_TRUE(Sha256::isDigestText(cli->download.sha256));
}

// The signing script with a key made by openssl, as the publisher runs it:
// its signature checks out with the key it prints.
TEST(IndexSignatureRealTools, TheSigningScriptSignsWhatTheCheckAccepts) {
  QUARNEL_NEEDS_PROGRAMS("openssl");
  test::TempFolder temp;
  const auto key = temp.path() / "key.pem";
  // The final line break belongs to the signed bytes, so the check below reads the file back
  // instead of using a text without it.
  const auto index = temp.write("index.json", R"({"schema": 1, "name": "n", "generated": "g", "packages": []})" "\n");
  const std::string script = std::string(QUARNEL_TESTS_DIR) + "/../scripts/sign-index";
  ASSERT_EQ(test::runShell("openssl genpkey -algorithm ed25519 -out '" + key.string() + "'").status, 0);
  // The whole output is read as the key, so the script must not print anything else there;
  // fromBase64 drops the line break at its end.
  const auto printed = test::runShell("'" + script + "' --public-key '" + key.string() + "'", test::ShellErrors::leftAlone);
  ASSERT_EQ(printed.status, 0);
  const auto publicKey = IndexSigningKey::fromBase64(printed.output);
  ASSERT_TRUE(publicKey) << printed.output;
  // The script leaves its result beside the index, under the same name with ".sig" added.
  const auto signing = test::runShell("'" + script + "' '" + key.string() + "' '" + index.string() + "'");
  ASSERT_EQ(signing.status, 0) << signing.output;
  const auto verified = IndexSignature::verify(temp.read("index.json"), temp.read("index.json.sig"), {*publicKey});
  ASSERT_TRUE(verified) << verified.error().caseText();
  EXPECT_EQ(verified->id, publicKey->id);
  // The index is passed where the key belongs: the script has to report that with its exit status.
  EXPECT_NE(test::runShell("'" + script + "' '" + index.string() + "' '" + index.string() + "'").status, 0);
}

}  // namespace
}  // namespace quarnel
