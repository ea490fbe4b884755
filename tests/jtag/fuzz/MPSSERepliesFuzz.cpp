// Fuzz target: whatever an FTDI chip in MPSSE mode answers (the input's
// bytes, read in turn; a read past their end times out) carries the JTAG
// driver through opening, chain detection with the chain it finds, scans,
// a register's length and samples to a result or a failure, never a crash
// or a hang.

#include "jtag/JTAGChain.hpp"
#include "jtag/MPSSEJTAG.hpp"
#include "jtag/MPSSELink.hpp"

#include <cstdint>
#include <memory>
#include <span>

using namespace quarnel;

namespace {

class AnsweringChip final : public MPSSELink {
 public:
  explicit AnsweringChip(std::span<const std::uint8_t> answers) : answers_(answers) {}
  std::expected<void, JTAGScanFailure> control(std::uint8_t, std::uint16_t) override { return {}; }
  std::expected<void, JTAGScanFailure> write(std::span<const std::uint8_t>) override { return {}; }
  std::expected<Bytes, JTAGScanFailure> read(std::int64_t count, std::chrono::nanoseconds) override {
    if (count < 0 || std::size_t(count) > answers_.size()) return std::unexpected(JTAGScanFailure::timeout());
    Bytes answer(answers_.begin(), answers_.begin() + count);
    answers_ = answers_.subspan(std::size_t(count));
    return answer;
  }
  void close() override {}
  MPSSE::Variant variant() const override { return MPSSE::Variant::highSpeed; }

 private:
  std::span<const std::uint8_t> answers_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  MPSSEJTAG jtag(std::make_unique<AnsweringChip>(std::span(data, size)));
  if (!jtag.open()) return 0;
  if (const auto reading = jtag.detectChain()) {
    const auto target = reading->idcodes.empty() ? 0 : reading->idcodes.back();
    const auto chain = JTAGChain::make(reading->idcodes, reading->irLength, target,
                                       [](std::uint32_t) { return std::optional<std::int64_t>(6); });
    if (chain) jtag.setChain(*chain);
  }
  const Bytes instruction{0x09};
  (void)jtag.scanIR(instruction, 6, true);
  const Bytes word{0x01, 0x02, 0x03, 0x04, 0x05};
  (void)jtag.scanDR(word, 37, true);
  if (const auto length = jtag.measureDRLength(300); length && *length)
    (void)jtag.scanDRThroughPause(Bytes(std::size_t((**length + 7) / 8), 0xA5), **length, true);
  (void)jtag.sampleDR(12, 3);
  (void)jtag.resetTAP();
  jtag.close();
  return 0;
}
