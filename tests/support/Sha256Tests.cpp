/*
 * Checks the digest against the known values for the empty text and "abc", whole and in pieces,
 * and which texts count as a digest.
 */
#include "support/Sha256.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

TEST(Sha256Test, KnownDigestsWholeAndInPieces) {
  EXPECT_EQ(Sha256::of(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(Sha256::of("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  Sha256 pieces;
  pieces.update("a");
  // An empty piece must leave the running state as it was.
  pieces.update("");
  pieces.update("bc");
  EXPECT_EQ(pieces.hexDigest(), Sha256::of("abc"));
}

TEST(Sha256Test, DigestTextIsSixtyFourLowerCaseHexDigits) {
  EXPECT_TRUE(Sha256::isDigestText(Sha256::of("x")));
  EXPECT_FALSE(Sha256::isDigestText(std::string(63, 'a')));
  EXPECT_FALSE(Sha256::isDigestText(std::string(64, 'A')));
  // 3 + 61 characters make the right length, so only the dots and the slash can have it refused.
  EXPECT_FALSE(Sha256::isDigestText("../" + std::string(61, 'a')));
}

}  // namespace
}  // namespace quarnel
