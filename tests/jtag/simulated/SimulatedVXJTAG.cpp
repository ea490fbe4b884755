/*
 * Plays the adapter's end of a byte link in front of a chain of model TAPs. send parses the
 * requests, runs each on the chain through answer and queues the encoded replies in inbound_,
 * where nextChunk and takeChunk wait for them. Streamed captures and pushed frames enter the same
 * queue through deliver. mutex_ guards the shared state and arrived_ wakes the readers. For a pin
 * stream, bsrConfig has to come before bsrStreamStart, and streamCaptures then makes the captures.
 */
#include "jtag/simulated/SimulatedVXJTAG.hpp"

#include <algorithm>

namespace quarnel {

using VXJTAG::Command;

SimulatedVXJTAG::SimulatedVXJTAG(std::vector<SimulatedTAP> chain, std::uint32_t capabilities)
    : chain_(std::move(chain)), capabilities_(capabilities) {}

std::expected<void, ByteLink::Failure> SimulatedVXJTAG::send(std::span<const std::uint8_t> bytes) {
  std::unique_lock lock(mutex_);
  if (closed_ || unplugged_) return std::unexpected(Failure{Failure::Unplugged{}});
  // This fault strikes before the counters and the parser, so the failed write leaves no trace in
  // either.
  if (fault_ == Fault::failWrite) {
    fault_ = Fault::none;
    return std::unexpected(Failure{Failure::Failed{"IOReturn 0xe00002d6"}});
  }
  counters_.bytesSent += std::int64_t(bytes.size());
  counters_.writes += 1;
  counters_.writeSizes.push_back(std::int64_t(bytes.size()));
  for (const auto& request : reader_.feed(bytes)) {
    counters_.requests += 1;
    counters_.sequences.push_back(request.sequence);
    // The fault is taken by the first request parsed, even a pipelined one that gets no reply;
    // later requests in the same write are answered normally.
    const auto fault = std::exchange(fault_, Fault::none);
    // The request runs before the fault is applied, so its effect on the chain stays even when the
    // reply is lost or replaced by a refusal.
    VXJTAG::Frame reply{request.command, request.sequence, 0, answer(request)};
    if (request.flags == VXJTAG::pipelinedFlags) continue;  // pipelined scans are not answered
    counters_.roundTrips += 1;
    switch (fault) {
      case Fault::lost: continue;
      case Fault::refuse: reply.payload = {refusal_}; break;
      case Fault::wrongCode: reply.command = VXJTAG::rawValue(Command::getVTref); break;
      // Held back until releaseLateReplies queues it, by which time the driver may have moved on
      // to another sequence number.
      case Fault::late: late_.push_back(reply.encoded()); continue;
      default: break;
    }
    auto encoded = reply.encoded();
    if (fault == Fault::garbage) encoded.insert(encoded.begin(), {0x00, 0xFF, 0x77});
    if (fault == Fault::split) {
      // A reply of 9 bytes arrives as chunks of 4 and 5, so the reader has to join them.
      const auto half = encoded.begin() + std::ptrdiff_t(encoded.size() / 2);
      inbound_.emplace_back(encoded.begin(), half);
      inbound_.emplace_back(half, encoded.end());
    } else {
      inbound_.push_back(std::move(encoded));
    }
  }
  lock.unlock();
  arrived_.notify_all();
  return {};
}

// Builds the reply's payload: a status byte, 0 for done and 1 for a payload it can't use, then the
// data. It takes no lock itself, because send already holds mutex_ and batch calls it again for
// its entries.
Bytes SimulatedVXJTAG::answer(const VXJTAG::Frame& request) {
  const auto command = VXJTAG::commandFromCode(request.command);
  const auto& payload = request.payload;
  Bytes reply{0};
  const auto add = [&reply](const Bytes& more) { reply.insert(reply.end(), more.begin(), more.end()); };
  // A code that is not a known command is treated as tapGoto, which has no case here and so gets
  // the bare status 0.
  switch (command.value_or(Command::tapGoto)) {
    case Command::getInfo:
      add({0x02, 0x01, 1, 0});
      add(littleEndianBytes32(capabilities_));
      add(littleEndianBytes32(4096));
      add(littleEndianBytes(1536));
      add(littleEndianBytes(1024));
      add({4, 'S', 'I', 'M', '1'});
      return reply;
    case Command::setTCK:
      if (payload.size() != 4) return {1};
      // The reply carries the rate after the cap: a request for 50,000,000 is answered with
      // 30,000,000.
      tck_ = std::min<std::uint32_t>(VXJTAG::readLE32(payload, 0), 30'000'000);
      add(littleEndianBytes32(tck_));
      return reply;
    case Command::chainDetect: {
      // Enough clocks with TMS high to reach Test-Logic-Reset from any state, which selects IDCODE
      // in the devices that have one. The data scan below therefore needs no instruction scan
      // first.
      for (int i = 0; i < 6; ++i) SimulatedTAP::clockChain(chain_, true, false);
      const Bytes ones(chain_.size() * 4, 0xFF);
      // 32 bits for each device, device 0 first: two devices with IDCODEs give 64 bits, or 8
      // bytes. A device in BYPASS fills just one bit and moves the later ones up.
      Bytes scanPayload = littleEndianBytes32(std::uint32_t(chain_.size() * 32));
      add({std::uint8_t(chain_.size())});
      scanPayload.insert(scanPayload.end(), {1, 1});
      scanPayload.insert(scanPayload.end(), ones.begin(), ones.end());
      const auto captured = scan(false, scanPayload);
      add(captured.value_or(Bytes{}));
      std::int64_t irLength = 0;
      for (const auto& tap : chain_) irLength += tap.irLength();
      add(littleEndianBytes(std::uint16_t(irLength)));
      return reply;
    }
    case Command::scanIR:
    case Command::scanDR: {
      const auto captured = scan(command == Command::scanIR, payload);
      if (!captured) return {1};
      add(*captured);
      return reply;
    }
    case Command::batch: {
      const auto entries = VXJTAG::decodeBatch(payload);
      if (!entries) return {1};
      // A refused entry doesn't stop the batch. Its status is in its own part of the reply, and
      // the outer status stays 0.
      for (const auto& entry : *entries) {
        const Bytes sub = answer(VXJTAG::Frame{entry.command, 0, 0, entry.bytes});
        add({entry.command});
        add(littleEndianBytes(std::uint16_t(sub.size())));
        add(sub);
      }
      return reply;
    }
    case Command::chainConfig:
      if (payload.size() >= 2) activeDevice_ = payload[1];
      return reply;
    case Command::bsrConfig:
      // The last field starts at byte 14 and takes four bytes, hence at least 18.
      if (payload.size() < 18) return {1};
      sampler_ = Sampler{payload[0] | payload[1] << 8, VXJTAG::readLE32(payload, 2), VXJTAG::readLE32(payload, 14),
                         Bytes(payload.begin(), payload.end())};
      return reply;
    case Command::bsrStreamStart: {
      if (payload.size() < 5) return {1};
      if (!sampler_) return reply;  // nothing to sample: frames come only from push
      streamMode_ = payload[4];
      watched_.clear();
      // The mask starts at byte 5 with one bit for each cell, low bit first: 0x8A watches cells 1,
      // 3 and 7. Cells beyond the end of the mask are not watched.
      for (std::int64_t cell = 0; cell < sampler_->length && std::size_t(5 + cell / 8) < payload.size(); ++cell)
        if ((payload[std::size_t(5 + cell / 8)] >> (cell % 8)) & 1) watched_.push_back(cell);
      // With nothing sent yet, the first frame of the new stream is a full image.
      lastSent_.reset();
      captures_ = 0;
      return reply;
    }
    case Command::bsrStreamStop:
      // The sampler stays configured, so the stream can start again without another bsrConfig.
      streamMode_.reset();
      return reply;
    default:
      return reply;
  }
}

// Makes one capture with an instruction scan and a data scan. The caller holds mutex_ and has
// checked that sampler_ is set.
std::vector<bool> SimulatedVXJTAG::sampleOnce() {
  // The opcode for the active device, BYPASS (all ones) for the others;
  // the device next to TDO takes the first bits shifted in.
  std::vector<bool> ir;
  // With two 8-bit devices, device 1 active and the opcode 0x1C, the packed bytes are 0xFF, 0x1C.
  for (std::size_t i = 0; i < chain_.size(); ++i)
    for (std::int64_t b = 0; b < chain_[i].irLength(); ++b)
      ir.push_back(std::int64_t(i) == activeDevice_ ? (sampler_->sample >> b) & 1 : true);
  const auto packed = [](const std::vector<bool>& bits) {
    Bytes bytes((bits.size() + 7) / 8, 0);
    for (std::size_t i = 0; i < bits.size(); ++i)
      if (bits[i]) bytes[i / 8] |= std::uint8_t(1 << (i % 8));
    return bytes;
  };
  // The layout that scan reads: a 16-bit count, the end state, and a capture flag left at 0
  // because the old instruction bits are of no use.
  Bytes irPayload{std::uint8_t(ir.size()), std::uint8_t(ir.size() >> 8), 0x01, 0};
  const auto irBits = packed(ir);
  irPayload.insert(irPayload.end(), irBits.begin(), irBits.end());
  scan(true, irPayload);
  const auto bypassed = std::int64_t(chain_.size()) - 1;
  // Each device in BYPASS adds one bit to the scan.
  const auto total = std::uint32_t(sampler_->length + bypassed);
  Bytes drPayload = littleEndianBytes32(total);
  drPayload.insert(drPayload.end(), {0x01, 1});
  drPayload.resize(drPayload.size() + (total + 7) / 8, 0);
  const auto captured = scan(false, drPayload).value_or(Bytes{});
  std::vector<bool> bits(std::size_t(sampler_->length), false);
  for (std::int64_t i = 0; i < sampler_->length; ++i) {
    // The devices nearer TDO put their bypass bits out first, so with device 2 active cell 0 is
    // bit 2 of the scan.
    const auto at = std::size_t(i + activeDevice_);
    if (at / 8 < captured.size()) bits[std::size_t(i)] = (captured[at / 8] >> (at % 8)) & 1;
  }
  return bits;
}

// Gives the number of frames queued, which is below count when captures without a change are left
// out, and 0 when no stream runs.
std::int64_t SimulatedVXJTAG::streamCaptures(std::int64_t count, std::uint32_t dropped) {
  std::vector<Bytes> frames;
  {
    std::lock_guard lock(mutex_);
    if (!streamMode_ || !sampler_) return 0;
    const bool counted = *streamMode_ == 2;
    for (std::int64_t n = 0; n < count; ++n) {
      const auto bits = sampleOnce();
      ++captures_;
      // Each capture takes one modelled millisecond. The time goes out as 48 bits, the low 32
      // first.
      microseconds_ += 1000;
      Bytes payload = littleEndianBytes32(std::uint32_t(microseconds_));
      const auto high = littleEndianBytes(std::uint16_t(microseconds_ >> 32));
      payload.insert(payload.end(), high.begin(), high.end());
      std::vector<std::uint16_t> changes;
      // Mode 2 sends one full image and then just the changes; other modes send a full image at
      // every capture.
      const bool full = !counted || !lastSent_;
      if (!full)
        for (const auto cell : watched_)
          if ((*lastSent_)[std::size_t(cell)] != bits[std::size_t(cell)])
            changes.push_back(std::uint16_t(cell | (bits[std::size_t(cell)] ? 0x8000 : 0)));
      // The capture has already been counted. If cell 3 alone is watched and first rises at the
      // fifth capture, the second frame carries the change 0x8003 and the count 5.
      if (!full && changes.empty()) continue;
      // 0xFFFF in place of a number of changes marks a full image, which holds all cells and not
      // just the watched ones.
      const auto countField = littleEndianBytes(std::uint16_t(full ? 0xFFFF : changes.size()));
      payload.insert(payload.end(), countField.begin(), countField.end());
      const auto droppedField = littleEndianBytes32(dropped);
      payload.insert(payload.end(), droppedField.begin(), droppedField.end());
      if (counted) {
        const auto capturesField = littleEndianBytes32(captures_);
        payload.insert(payload.end(), capturesField.begin(), capturesField.end());
      }
      if (full) {
        Bytes image((bits.size() + 7) / 8, 0);
        for (std::size_t i = 0; i < bits.size(); ++i)
          if (bits[i]) image[i / 8] |= std::uint8_t(1 << (i % 8));
        payload.insert(payload.end(), image.begin(), image.end());
      } else {
        for (const auto change : changes) {
          const auto field = littleEndianBytes(change);
          payload.insert(payload.end(), field.begin(), field.end());
        }
      }
      // Set just when a frame goes out, so changes are measured against what the reader last
      // received.
      lastSent_ = bits;
      frames.push_back(VXJTAG::Frame{VXJTAG::rawValue(Command::bsrStreamStart), 0, 0, std::move(payload)}.encoded());
    }
  }
  // deliver locks mutex_ itself, so the frames are queued after the block above has released it.
  for (auto& frame : frames) deliver(std::move(frame));
  return std::int64_t(frames.size());
}

bool SimulatedVXJTAG::isStreaming() const {
  std::lock_guard lock(mutex_);
  return streamMode_.has_value();
}

// Runs one scan from Run-Test/Idle, Test-Logic-Reset or Pause-DR and ends
// in the requested state; gives the captured bits when asked for them.
std::optional<Bytes> SimulatedVXJTAG::scan(bool instruction, std::span<const std::uint8_t> payload) {
  const std::size_t countSize = instruction ? 2 : 4;
  if (payload.size() < countSize + 2) return std::nullopt;
  const std::uint32_t bits = instruction ? (payload[0] | payload[1] << 8) : VXJTAG::readLE32(payload, 0);
  const std::uint8_t endState = payload[countSize];
  const bool capture = payload[countSize + 1] & 1;
  const auto tdi = payload.subspan(countSize + 2);
  // The TDI bytes must match the bit count exactly: 9 bits need 2 bytes.
  if (tdi.size() != (bits + 7) / 8 || chain_.empty() || bits == 0) return std::nullopt;
  const auto clock = [this](bool tms, bool in = false) { return SimulatedTAP::clockChain(chain_, tms, in); };
  using State = SimulatedTAP::State;
  if (chain_[0].state() == State::reset) clock(false);
  // A data scan resumes from Pause-DR through Exit2-DR, without a new capture, so one long scan
  // can be made in parts.
  if (chain_[0].state() == State::pauseDR && !instruction) {
    clock(true);
    clock(false);
  } else {
    // From Run-Test/Idle, TMS 1, 0, 0 leads to Shift-DR and 1, 1, 0, 0 to Shift-IR.
    clock(true);
    if (instruction) clock(true);
    clock(false);
    clock(false);
  }
  Bytes captured((bits + 7) / 8, 0);
  // TMS goes high with the last bit, which is still shifted: three bits are clocked with TMS 0, 0,
  // 1.
  for (std::uint32_t i = 0; i < bits; ++i)
    if (clock(i + 1 == bits, (tdi[i / 8] >> (i % 8)) & 1)) captured[i / 8] |= std::uint8_t(1 << (i % 8));
  // Stopping in Pause leaves out the Update state, so the registers don't act on the bits yet.
  if (endState == static_cast<std::uint8_t>(VXJTAG::EndState::pauseDR)) {
    clock(false);
  } else {
    clock(true);
    clock(false);
  }
  // An empty result means the scan ran without capture; nullopt is kept for a payload that was
  // refused.
  return capture ? captured : Bytes{};
}

std::expected<std::optional<Bytes>, ByteLink::Failure> SimulatedVXJTAG::nextChunk() {
  std::unique_lock lock(mutex_);
  arrived_.wait(lock, [this] { return !inbound_.empty() || closed_ || unplugged_; });
  // Unplugging and closing come before the queue, so chunks still waiting are not handed out. A
  // closed link gives an empty optional, not a failure.
  if (unplugged_) return std::unexpected(Failure{Failure::Unplugged{}});
  if (closed_) return std::optional<Bytes>{};
  auto chunk = std::move(inbound_.front());
  inbound_.pop_front();
  return chunk;
}

// Gives nullopt both on a timeout and when unplugged with an empty queue; isUnplugged tells the
// two apart. Chunks queued before the unplugging are still handed out, and close does not end the
// wait.
std::optional<Bytes> SimulatedVXJTAG::takeChunk(std::chrono::milliseconds wait, std::size_t limit) {
  std::unique_lock lock(mutex_);
  if (!arrived_.wait_for(lock, wait, [this] { return !inbound_.empty() || unplugged_; }) || inbound_.empty())
    return std::nullopt;
  auto& front = inbound_.front();
  if (front.size() <= limit) {
    auto chunk = std::move(front);
    inbound_.pop_front();
    return chunk;
  }
  // A chunk over the limit is handed out in pieces: 10 bytes with a limit of 4 come as 4, 4 and 2.
  Bytes chunk(front.begin(), front.begin() + std::ptrdiff_t(limit));
  front.erase(front.begin(), front.begin() + std::ptrdiff_t(limit));
  return chunk;
}

bool SimulatedVXJTAG::isUnplugged() const {
  std::lock_guard lock(mutex_);
  return unplugged_;
}

void SimulatedVXJTAG::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  arrived_.notify_all();
}

// Holds one fault at a time, so a second call before the next request replaces the first. The
// status matters for Fault::refuse alone.
void SimulatedVXJTAG::injectNext(Fault fault, std::uint8_t status) {
  std::lock_guard lock(mutex_);
  fault_ = fault;
  refusal_ = status;
}

void SimulatedVXJTAG::releaseLateReplies() {
  {
    std::lock_guard lock(mutex_);
    // Late replies go behind whatever is already queued and keep their own order.
    for (auto& reply : late_) inbound_.push_back(std::move(reply));
    late_.clear();
  }
  arrived_.notify_all();
}

void SimulatedVXJTAG::push(const VXJTAG::Frame& frame) { deliver(frame.encoded()); }

void SimulatedVXJTAG::deliver(Bytes chunk) {
  {
    std::lock_guard lock(mutex_);
    inbound_.push_back(std::move(chunk));
  }
  arrived_.notify_all();
}

void SimulatedVXJTAG::unplug() {
  {
    std::lock_guard lock(mutex_);
    unplugged_ = true;
  }
  // Wakes readers that are blocked, so they notice the unplugging at once.
  arrived_.notify_all();
}

SimulatedVXJTAG::Counters SimulatedVXJTAG::counters() const {
  std::lock_guard lock(mutex_);
  return counters_;
}

std::uint32_t SimulatedVXJTAG::appliedTCK() const {
  std::lock_guard lock(mutex_);
  return tck_;
}

}  // namespace quarnel
