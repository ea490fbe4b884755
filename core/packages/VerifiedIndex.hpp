#pragma once
// An index whose signature has been verified with a trusted key, with
// where it came from. There is no unverified form.

#include "packages/PackageIndex.hpp"

#include <string>
#include <variant>

namespace quarnel {

struct VerifiedIndex {
  struct Remote {
    std::string url;
    friend bool operator==(const Remote&, const Remote&) = default;
  };
  struct Bundled {
    friend bool operator==(const Bundled&, const Bundled&) = default;
  };
  struct Cached {
    friend bool operator==(const Cached&, const Cached&) = default;
  };
  using Source = std::variant<Remote, Bundled, Cached>;

  PackageIndex index;
  std::string keyID;  ///< the id of the key that verified it
  Source source = Cached{};

  friend bool operator==(const VerifiedIndex&, const VerifiedIndex&) = default;
};

}  // namespace quarnel
