#pragma once
// The pin source over the vxJTAG adapter's native interface: the adapter
// is told the register and the SAMPLE, PRELOAD and EXTEST opcodes once and
// then streams captures by itself, whole registers or, in change mode, the
// watched cells that changed with a count of the captures between frames.

#include "jtag/ByteLink.hpp"
#include "jtag/JTAGChain.hpp"
#include "jtag/PinSource.hpp"
#include "jtag/VXJTAG.hpp"
#include "jtag/VXJTAGClient.hpp"
#include "support/Executor.hpp"

#include <functional>
#include <memory>
#include <string>
#include <variant>

namespace quarnel {

class NativePinSource final : public PinSource {
 public:
  struct Failure {
    struct Link {
      ByteLink::Failure failure;
      friend bool operator==(const Link&, const Link&) = default;
    };
    struct Client {
      VXJTAGClient::Failure failure;
      friend bool operator==(const Client&, const Client&) = default;
    };
    struct Chain {
      JTAGChain::Failure failure;
      friend bool operator==(const Chain&, const Chain&) = default;
    };
    struct RegisterTooLong {
      std::int64_t bits = 0;
      std::int64_t limit = 0;
      friend bool operator==(const RegisterTooLong&, const RegisterTooLong&) = default;
    };
    struct NoSampleInstruction {
      friend bool operator==(const NoSampleInstruction&, const NoSampleInstruction&) = default;
    };
    std::variant<Link, Client, Chain, RegisterTooLong, NoSampleInstruction> value;
    std::string message() const;
    std::string agentMessage() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  /// The longest register the adapter's sampler takes.
  static constexpr std::int64_t registerLimit = 1888;

  using Open = std::function<std::expected<std::shared_ptr<ByteLink>, ByteLink::Failure>(const USBDevice&)>;

  /// Opens the adapter, sets up its chain and sampler and starts the
  /// stream; nothing stays open when it fails. Request limits run on `timers`.
  static std::expected<std::unique_ptr<NativePinSource>, Failure> sample(const PinMonitorSetup& setup, const Open& open,
                                                                         std::shared_ptr<Executor> timers);
  /// The payload of the sampler's set-up: length, the three opcodes, the
  /// instruction mask and an all-zero register image.
  static Bytes registerSetup(std::int64_t length, std::uint32_t sample, std::uint32_t preload, std::uint32_t extest,
                             std::uint32_t mask);

  std::optional<std::uint32_t> foundIDCODE() const override { return foundIDCODE_; }
  std::expected<PinReading, PinSourceFailure> nextSample(std::stop_token stop) override;
  void close() override;

  /// The open client, for a virtual-input access that borrows it.
  const std::shared_ptr<VXJTAGClient>& client() const { return client_; }

  NativePinSource(std::uint32_t found, std::shared_ptr<VXJTAGClient> client, std::int64_t length, bool counted);

 private:
  std::optional<std::uint32_t> foundIDCODE_;
  std::shared_ptr<VXJTAGClient> client_;
  std::int64_t length_;
  VXJTAG::StreamVector vector_;
  std::optional<std::uint64_t> origin_;
  bool counted_;
  std::optional<std::uint32_t> lastCaptures_;
};

}  // namespace quarnel
