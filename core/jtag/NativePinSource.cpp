/*
 * Turns the boundary register frames that a VXJTAG probe streams into pin readings. `sample`
 * configures the probe step by step, with the clock, the chain, the register and then the stream,
 * and closes the client if a step fails. `nextSample` waits for frames and applies them to a
 * register state kept between calls, along with the time origin and the last capture count.
 * Whether the probe counts captures is decided once during set-up and governs both the stream
 * request and the decoding of its frames.
 */
#include "jtag/NativePinSource.hpp"

#include "jtag/PinSourceFailure.hpp"

namespace quarnel {

namespace {

using NativeFailure = NativePinSource::Failure;

// Lowest byte first: 0x12345678 is appended as 78 56 34 12.
void appendLE32(Bytes& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(value >> (8 * i)));
}

std::uint32_t readOpcode(const BSDL& bsdl, std::string_view name, std::uint32_t fallback) {
  const auto value = opcodeValue(bsdl, name, 32);
  return value ? std::uint32_t(*value) : fallback;
}

}  // namespace

std::string NativePinSource::Failure::message() const { return PinSourceFailure::nativeText(*this); }
std::string NativePinSource::Failure::agentMessage() const { return PinSourceFailure::nativeAgentText(*this); }

// The payload is the length in two bytes, low byte first, four 32-bit words, then one zero bit per
// cell rounded up to whole bytes. A length of 10 gives 2 + 16 + 2 = 20 bytes. Length bits above
// the sixteenth are lost, so callers limit it first.
Bytes NativePinSource::registerSetup(std::int64_t length, std::uint32_t sample, std::uint32_t preload,
                                     std::uint32_t extest, std::uint32_t mask) {
  Bytes payload{std::uint8_t(length), std::uint8_t(length >> 8)};
  appendLE32(payload, sample);
  appendLE32(payload, preload);
  appendLE32(payload, extest);
  appendLE32(payload, mask);
  payload.resize(payload.size() + std::size_t(length + 7) / 8, 0);
  return payload;
}

std::expected<std::unique_ptr<NativePinSource>, NativeFailure> NativePinSource::sample(const PinMonitorSetup& setup,
                                                                                 const Open& open,
                                                                                 std::shared_ptr<Executor> timers) {
  if (!setup.device) return std::unexpected(NativeFailure{NativeFailure::Link{{ByteLink::Failure::NotFound{}}}});
  const auto& bsdl = setup.bsdl;
  const auto length = bsdl.boundaryLength;
  if (length > registerLimit) return std::unexpected(NativeFailure{NativeFailure::RegisterTooLong{length, registerLimit}});
  const auto sample = sampleOpcode(bsdl, 32);
  if (!sample) return std::unexpected(NativeFailure{NativeFailure::NoSampleInstruction{}});
  // A file without PRELOAD uses the SAMPLE opcode in its place, and one without EXTEST uses 0.
  const auto preload = readOpcode(bsdl, "PRELOAD", std::uint32_t(*sample));
  const auto extest = readOpcode(bsdl, "EXTEST", 0);
  const auto ir = bsdl.instructionLength;
  // One bit for each instruction bit: a length of 10 gives 0x3FF. The outer cases keep the shift
  // count between 1 and 31, as a negative count or one of 64 and more would be undefined.
  const std::uint32_t mask = ir >= 32 ? 0xFFFFFFFFu : ir <= 0 ? 0u : std::uint32_t((1ull << ir) - 1);

  auto link = open(*setup.device);
  if (!link) return std::unexpected(NativeFailure{NativeFailure::Link{link.error()}});
  const auto client = VXJTAGClient::make(*link, std::chrono::seconds(2), std::move(timers));
  client->prepare();
  // From here on the client is open, so every failure goes through this helper, which closes it
  // first.
  auto failed = [&](NativeFailure failure) {
    client->close();
    return std::unexpected(std::move(failure));
  };
  auto refused = [&](const VXJTAGClient::Failure& failure) { return failed(NativeFailure{NativeFailure::Client{failure}}); };
  const auto info = client->info();
  // A failed info request doesn't end the set-up; the stream then simply runs without capture
  // counts.
  const bool counted = info && info->streamsCellMask();
  if (auto clock = client->setTCK(std::uint32_t(std::max<std::int64_t>(1, setup.probe.speedKHz) * 1000)); !clock)
    return refused(clock.error());
  const auto detected = client->detectChain();
  if (!detected) return refused(detected.error());
  const auto target = chainTarget(setup.expectedIDCODE, detected->idcodes);
  auto chain = JTAGChain::make(detected->idcodes, detected->irLength, target,
                               [&](std::uint32_t idcode) { return bsdlIRLength(idcode, bsdl, target); });
  if (!chain) return failed(NativeFailure{NativeFailure::Chain{chain.error()}});
  const auto config = chain->vxjtagConfigPayload();
  if (!config) return failed(NativeFailure{NativeFailure::Chain{{JTAGChain::Failure::IRMismatch{0, detected->irLength}}}});
  if (auto sent = client->request(VXJTAG::Command::chainConfig, *config); !sent) return refused(sent.error());
  const auto setupBytes = registerSetup(length, std::uint32_t(*sample), preload, extest, mask);
  if (auto sent = client->request(VXJTAG::Command::bsrConfig, setupBytes); !sent) return refused(sent.error());
  std::vector<std::int64_t> cells;
  // The cell list is filled only for a probe that takes a cell mask. Signals without an input cell
  // add nothing, and cell numbers are converted to bit positions in the register's order.
  if (counted)
    for (const auto& signal : setup.signals)
      if (signal.inputCell) cells.push_back(PinMonitor::bitPosition(*signal.inputCell, length, setup.boundaryRegister.order));
  // Set before the stream starts, so that it already holds for the first frame.
  client->setDroppingStreamFrames(false);
  // The second argument and the `counted` flag given to the source must agree, because
  // `nextSample` decodes frames by that flag.
  const auto start = VXJTAG::streamStartPayload(0, counted ? 2 : 0, cells, length);
  if (auto sent = client->request(VXJTAG::Command::bsrStreamStart, start); !sent) return refused(sent.error());
  const auto found = chain->devices[std::size_t(chain->active)].idcode;
  return std::make_unique<NativePinSource>(found, client, length, counted);
}

NativePinSource::NativePinSource(std::uint32_t found, std::shared_ptr<VXJTAGClient> client, std::int64_t length,
                                 bool counted)
    : foundIDCODE_(found), client_(std::move(client)), length_(length), counted_(counted) {
  vector_.length = length;
}

std::expected<PinReading, PinSourceFailure> NativePinSource::nextSample(std::stop_token stop) {
  // A stop ends the wait for a frame: the client is finished, and the
  // monitor closes the source right after.
  std::stop_callback cancel(stop, [client = client_] {
    // If the stop was requested before the call, this runs at once on the calling thread;
    // otherwise it runs on the thread that requests the stop. The lambda holds its own reference
    // to the client.
    client->finish(VXJTAGClient::Failure{VXJTAGClient::Failure::Cancelled{}});
  });
  // Frames are applied to a copy, which is stored only once it has bits. A frame that can't be
  // decoded therefore leaves the stored state as it was.
  auto vector = vector_;
  for (;;) {
    const auto delivery = client_->nextStreamFrame();
    // The end of the stream is reported as `Closed` whatever caused it, a stop included.
    if (!delivery)
      return std::unexpected(PinSourceFailure{NativeFailure{NativeFailure::Client{{VXJTAGClient::Failure::Closed{}}}}});
    const auto frame = VXJTAG::StreamFrame::decode(delivery->frame.payload, length_, counted_);
    if (!frame) return std::unexpected(PinSourceFailure{NativeFailure{NativeFailure::Client{{frame.error()}}}});
    vector.apply(*frame);
    if (!vector.bits) continue;
    vector_ = vector;
    // The first frame that yields a reading is time zero: with an origin of 1000000, a frame at
    // 2500000 microseconds is at 1.5 s.
    if (!origin_) origin_ = frame->microseconds;
    std::int64_t captures = 1;
    if (frame->captures) {
      // The difference is taken modulo 2^32, so a counter that wraps still counts right: from
      // 0xFFFFFFFE to 3 makes 5 captures.
      if (lastCaptures_) captures = std::int64_t(std::uint32_t(*frame->captures - *lastCaptures_));
      lastCaptures_ = frame->captures;
    }
    // An unchanged counter still produced a reading, so it counts as one capture, like the first
    // frame and frames without a count.
    if (captures == 0) captures = 1;
    return PinReading{*vector_.bits, double(frame->microseconds - *origin_) / 1e6, std::int64_t(frame->dropped),
                      captures};
  }
}

// The stop request needs the client still open, so it comes first. Its result is ignored because
// the client is closed either way.
void NativePinSource::close() {
  (void)client_->request(VXJTAG::Command::bsrStreamStop, {});
  client_->close();
}

}  // namespace quarnel
