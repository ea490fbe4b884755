/*
 * Samples a target's boundary register through an FTDI chip and puts the failures on the way into
 * words. `sample` does the set-up in a fixed order: open the link, enter MPSSE mode, set TCK, read
 * the chain, load the instruction, measure the register. It then hands the driver to the source,
 * which owns it from there. `nextSample` takes readings from a queue and runs a new batch of scans
 * only when the queue is empty. Scans use the length measured on the chip, while readings always
 * have the length of the BSDL file.
 */
#include "jtag/MPSSEPinSource.hpp"

#include "jtag/PinSourceFailure.hpp"
#include "support/Failure.hpp"

#include <fmt/format.h>

namespace quarnel {

namespace {

using MPSSEFailure = MPSSEPinSource::Failure;

}  // namespace

std::string MPSSEPinSource::Failure::message() const {
  return std::visit(
      Overloaded{
          [](const Link& c) { return c.failure.message(); },
          [](const Scan& c) -> std::string {
            if (const auto* stuck = std::get_if<JTAGScanFailure::TDOStuck>(&c.failure.value))
              return fmt::format("TDO is stuck at {}: no chip answers. Is the board switched on?", stuck->high ? 1 : 0);
            if (std::holds_alternative<JTAGScanFailure::Timeout>(c.failure.value))
              return "The FTDI chip didn't answer in time.";
            return "The FTDI chip failed: " + c.failure.text();
          },
          [](const Chain& c) -> std::string {
            if (const auto* missing = std::get_if<JTAGChain::Failure::TargetMissing>(&c.failure.value))
              return "The JTAG chain has " + idcodeListText(missing->found) + ", but not the project's chip " +
                     idcodeText(missing->expected) + ". Is the right board connected?";
            return "The JTAG chain couldn't be set up: " + c.failure.text();
          },
          [](const NoSampleInstruction&) -> std::string { return "The BSDL file has no SAMPLE instruction."; },
      },
      value);
}

// Both visits handle each alternative by its own type, so a new kind of failure doesn't compile
// until it has a text here and in `message`.
std::string MPSSEPinSource::Failure::agentMessage() const {
  return std::visit(
      Overloaded{
          [](const Link& c) -> std::string {
            return std::visit(
                Overloaded{
                    [](const FTDIUSBLink::Failure::NotFound&) -> std::string {
                      return "The FTDI chip's JTAG channel wasn't found (unplugged?).";
                    },
                    [](const FTDIUSBLink::Failure::InUse&) -> std::string {
                      return "Another program is using the FTDI chip's JTAG channel.";
                    },
                    [](const FTDIUSBLink::Failure::Failed& f) { return "The FTDI chip didn't answer: " + f.text; },
                    [&](const FTDIUSBLink::Failure::NoPermission&) { return c.failure.message(); },
                },
                c.failure.value);
          },
          [](const Scan& c) { return "The FTDI chip failed: " + c.failure.text(); },
          [](const Chain& c) { return "The JTAG chain couldn't be set up: " + c.failure.text(); },
          [](const NoSampleInstruction&) -> std::string { return "The BSDL file has no SAMPLE instruction."; },
      },
      value);
}

// `sample` repeats the device and route checks but not the one on the probe's driver, so callers
// ask here first.
bool MPSSEPinSource::supports(const PinMonitorSetup& setup) {
  return setup.ftdiRoute && setup.device && !std::holds_alternative<JTAGProbe::Driver::JTAGVPI>(setup.probe.driver.kind);
}

std::expected<std::unique_ptr<MPSSEPinSource>, MPSSEFailure> MPSSEPinSource::sample(const PinMonitorSetup& setup,
                                                                               const FTDIUSBLink::Opener& open) {
  if (!setup.device || !setup.ftdiRoute) return std::unexpected(MPSSEFailure{MPSSEFailure::Link{{FTDIUSBLink::Failure::NotFound{}}}});
  // Looked up before the channel is opened, so a BSDL file without the instruction fails without
  // touching the hardware.
  const auto opcode = sampleOpcode(setup.bsdl, 64);
  if (!opcode) return std::unexpected(MPSSEFailure{MPSSEFailure::NoSampleInstruction{}});
  auto link = open(*setup.device, setup.ftdiRoute->channel);
  if (!link) return std::unexpected(MPSSEFailure{MPSSEFailure::Link{link.error()}});
  // Read now because the next statement moves the link into the driver.
  const auto variant = (*link)->variant();
  auto jtag = std::make_unique<MPSSEJTAG>(std::move(*link), setup.ftdiRoute->value, setup.ftdiRoute->direction,
                                          std::chrono::seconds(2), std::nullopt, 0, 65536);
  // Every scan failure after this point leaves through here, so the channel is closed before the
  // caller sees the error.
  auto fail = [&](JTAGScanFailure failure) {
    jtag->close();
    return std::unexpected(MPSSEFailure{MPSSEFailure::Scan{std::move(failure)}});
  };
  if (auto opened = jtag->open(); !opened) return fail(opened.error());
  // A speed of 0 or less counts as 1 kHz, so the divisor is never computed for 0 Hz; 6000 kHz
  // gives 6000000.
  const auto wanted = std::uint32_t(std::max<std::int64_t>(1, setup.probe.speedKHz) * 1000);
  const auto [divisor, reached] = MPSSE::clockDivisor(wanted, variant);
  // This has to follow `open`, which sets TCK to 1 MHz itself. The driver doesn't see a divisor
  // written straight to the link, so `setHertz` tells it the frequency reached.
  if (auto written = jtag->link().write(MPSSE::divisorCommand(divisor)); !written) return fail(written.error());
  jtag->setHertz(reached);
  auto reading = jtag->detectChain();
  if (!reading) return fail(reading.error());
  const auto target = chainTarget(setup.expectedIDCODE, reading->idcodes);
  auto chain = JTAGChain::make(reading->idcodes, reading->irLength, target, [&](std::uint32_t idcode) {
    return bsdlIRLength(idcode, setup.bsdl, target);
  });
  // A chain failure has another type than the scan failures `fail` takes, so this branch closes
  // the driver itself.
  if (!chain) {
    jtag->close();
    return std::unexpected(MPSSEFailure{MPSSEFailure::Chain{chain.error()}});
  }
  const auto found = chain->devices[std::size_t(chain->active)].idcode;
  // The driver pads scans only for a chain it knows, so this comes before the first instruction
  // scan; otherwise the opcode would not line up with the target in a chain of several devices.
  jtag->setChain(*chain);
  const auto instruction = bitsFromUInt64(*opcode, setup.bsdl.instructionLength);
  if (auto loaded = jtag->scanIR(instruction, setup.bsdl.instructionLength, false); !loaded) return fail(loaded.error());
  const auto fileLength = setup.bsdl.boundaryLength;
  // The search limit is twice the file's length but at least 4096 bits: 500 cells search up to
  // 4096, 3000 cells up to 6000. When no length is found, the file's length is used.
  auto measured = jtag->measureDRLength(std::max<std::int64_t>(4096, 2 * fileLength));
  if (!measured) return fail(measured.error());
  return std::make_unique<MPSSEPinSource>(found, fileLength, measured->value_or(fileLength), std::move(jtag));
}

MPSSEPinSource::MPSSEPinSource(std::optional<std::uint32_t> found, std::int64_t fileLength, std::int64_t chipLength,
                               std::unique_ptr<MPSSEJTAG> jtag)
    : foundIDCODE_(found), fileLength_(fileLength), chipLength_(chipLength), jtag_(std::move(jtag)) {}

// The two registers are aligned at their last bit. With 10 cells in the file and 8 on the chip,
// `shift` is 2: cells 0 and 1 stay false and cell 2 takes capture bit 0. With 12 on the chip,
// `shift` is -2 and cell 0 takes bit 2. Bits are read from the low end of each byte, and cells
// beyond a short capture stay false.
std::vector<bool> MPSSEPinSource::alignedBits(std::span<const std::uint8_t> capture, std::int64_t chipLength,
                                              std::int64_t fileLength) {
  std::vector<bool> bits(std::size_t(std::max<std::int64_t>(0, fileLength)), false);
  const auto shift = fileLength - chipLength;
  for (std::int64_t i = 0; i < fileLength; ++i) {
    const auto j = i - shift;
    if (j < 0 || j >= chipLength || std::size_t(j / 8) >= capture.size()) continue;
    bits[std::size_t(i)] = (capture[std::size_t(j / 8)] >> (j % 8)) & 1;
  }
  return bits;
}

double MPSSEPinSource::seconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - origin_).count();
}

// The stop token is not looked at, so a batch that has begun runs to its end or to the driver's
// timeout.
std::expected<PinReading, PinSourceFailure> MPSSEPinSource::nextSample(std::stop_token) {
  if (pending_.empty()) {
    const double t0 = seconds();
    auto captures = jtag_->sampleDR(chipLength_, batch);
    if (!captures) return std::unexpected(PinSourceFailure{MPSSEFailure{MPSSEFailure::Scan{captures.error()}}});
    const double t1 = seconds();
    // Captures carry no time of their own, so the batch's duration is spread evenly over them. 16
    // captures in 32 ms are 2 ms apart, the first at `t0` + 2 ms and the last at `t1`.
    const double step = (t1 - t0) / double(std::max<std::size_t>(captures->size(), 1));
    for (std::size_t i = 0; i < captures->size(); ++i)
      pending_.push_back({alignedBits((*captures)[i], chipLength_, fileLength_), t0 + double(i + 1) * step, 0, 1});
    // An empty answer has to fail here, since `front` on an empty queue is undefined.
    if (pending_.empty()) return std::unexpected(PinSourceFailure{MPSSEFailure{MPSSEFailure::Scan{JTAGScanFailure::unexpectedAnswer("no capture")}}});
  }
  auto reading = std::move(pending_.front());
  pending_.pop_front();
  return reading;
}

void MPSSEPinSource::close() {
  if (jtag_) jtag_->close();
}

}  // namespace quarnel
