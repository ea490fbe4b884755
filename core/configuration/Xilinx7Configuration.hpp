#pragma once
// Loads an AMD 7-series chip's configuration memory over JTAG through the
// vxJTAG adapter: TAP reset, a presence check, JPROGRAM, the wait for INIT,
// CFG_IN with the data as one continuous DR shift, JSTART and the DONE
// check. Writes no text; the caller turns outcomes into sentences.

#include "configuration/XilinxBitstream.hpp"
#include "jtag/JTAGChain.hpp"
#include "jtag/VXJTAGClient.hpp"

#include <cstdint>
#include <expected>
#include <functional>
#include <stop_token>
#include <variant>
#include <vector>

namespace quarnel {

struct Xilinx7Configuration {
  static constexpr std::uint64_t bypass = 0x3F;
  static constexpr std::uint64_t jprogram = 0x0B;
  static constexpr std::uint64_t cfgIn = 0x05;
  static constexpr std::uint64_t jstart = 0x0C;
  static constexpr std::uint32_t initBit = 1u << 4;
  static constexpr std::uint32_t doneBit = 1u << 5;
  static constexpr std::int64_t chunkBits = 4096;
  static constexpr std::size_t batchBytes = 16384;
  static constexpr int initPolls = 20;

  /// The target's instruction capture: bits 1..0 read 01, bit 4 INIT, bit 5 DONE.
  struct Status {
    std::uint32_t capture = 0;
    friend bool operator==(const Status&, const Status&) = default;
  };

  struct Failure {
    struct Client {
      VXJTAGClient::Failure failure;
      friend bool operator==(const Client&, const Client&) = default;
    };
    struct NoAnswer {
      std::uint32_t capture = 0;
      friend bool operator==(const NoAnswer&, const NoAnswer&) = default;
    };
    struct NotDone {
      Status status;
      friend bool operator==(const NotDone&, const NotDone&) = default;
    };
    /// Several devices on the chain and an adapter without raw scans.
    struct NeedsRawScans {
      friend bool operator==(const NeedsRawScans&, const NeedsRawScans&) = default;
    };
    /// No devices, a target outside the chain, or more IR bits than a scan carries.
    struct BadChain {
      friend bool operator==(const BadChain&, const BadChain&) = default;
    };
    std::variant<Client, NoAnswer, NotDone, NeedsRawScans, BadChain> value;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  JTAGChain chain;
  /// The adapter shifts every scan over the whole chain as built.
  bool rawScans = false;

  using Progress = std::function<void(std::int64_t done, std::int64_t total)>;

  /// Runs the sequence; `loadHertz` only during the data shift,
  /// `controlHertz` for everything else. A stop ends it as the client's
  /// `cancelled`.
  std::expected<Status, Failure> load(const XilinxBitstream& bitstream, VXJTAGClient& client, std::uint32_t loadHertz,
                                      std::uint32_t controlHertz, const Progress& progress,
                                      std::stop_token stop = {}) const;

  // The pieces of the sequence.
  static Bytes bitReversedBytes(const Bytes& payload);
  /// The IR bits of the whole chain, packed, for one instruction of the target.
  Bytes instructionBits(std::uint64_t instruction) const;
  /// The target's bits out of an instruction scan's answer.
  std::uint32_t targetCapture(const Bytes& answer) const;
  /// The scanDR payloads carrying the reversed data through the chain.
  std::vector<Bytes> chainPaddedPayload(const Bytes& reversed) const;
};

}  // namespace quarnel
