#pragma once
// A byte pipe to an adapter: whole blocks out, chunks in as they arrive.
// The vxJTAG client owns one for its whole life; it does no framing.

#include "jtag/JTAGBits.hpp"

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <variant>

namespace quarnel {

class ByteLink {
 public:
  struct Failure {
    struct Failed {
      std::string text;
      friend bool operator==(const Failed&, const Failed&) = default;
    };
    struct NotFound {
      friend bool operator==(const NotFound&, const NotFound&) = default;
    };
    struct InUse {
      friend bool operator==(const InUse&, const InUse&) = default;
    };
    struct Unplugged {
      friend bool operator==(const Unplugged&, const Unplugged&) = default;
    };
    std::variant<Failed, NotFound, InUse, Unplugged> value;

    std::string message() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  virtual ~ByteLink() = default;
  /// Sends one block; returns once the adapter's endpoint has accepted it.
  virtual std::expected<void, Failure> send(std::span<const std::uint8_t> bytes) = 0;
  /// Blocks for the next received chunk; none once the link was closed,
  /// a failure when it ended otherwise (unplugged, a failed read). Meant
  /// for one reader.
  virtual std::expected<std::optional<Bytes>, Failure> nextChunk() = 0;
  /// Ends the chunk stream normally; may be called at any time, repeatedly.
  virtual void close() = 0;
};

}  // namespace quarnel
