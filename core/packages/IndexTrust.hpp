#pragma once
// How far an index from an index source is trusted: verified by the
// signature of a key the source names, or used unverified because the
// source names none. It travels with the index and every pack offered
// from it; installing from an unverified index needs the user's consent.

#include <string>
#include <variant>

namespace quarnel {

struct IndexTrust {
  struct Verified {
    std::string keyID;  ///< the id of the key that checked the signature
    friend bool operator==(const Verified&, const Verified&) = default;
  };
  struct Unverified {
    friend bool operator==(const Unverified&, const Unverified&) = default;
  };
  std::variant<Verified, Unverified> value = Unverified{};

  static IndexTrust verified(std::string keyID) { return {Verified{std::move(keyID)}}; }
  static IndexTrust unverified() { return {Unverified{}}; }
  bool isVerified() const { return std::holds_alternative<Verified>(value); }

  friend bool operator==(const IndexTrust&, const IndexTrust&) = default;
};

}  // namespace quarnel
