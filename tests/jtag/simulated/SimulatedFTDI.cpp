#include "jtag/simulated/SimulatedFTDI.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <thread>

namespace quarnel {
namespace {

using Status = USBTransport::Status;
using Result = USBTransport::Result;
using namespace std::chrono_literals;

// The order in which the driver must bring the chip into MPSSE mode.
constexpr SimulatedFTDI::ControlRequest setupOrder[] = {
    {0x00, 0x0000}, {0x00, 0x0001}, {0x00, 0x0002}, {0x09, 0x0002}, {0x0B, 0x0000}, {0x0B, 0x0200}};

class Forwarder final : public USBTransport {
 public:
  explicit Forwarder(std::shared_ptr<SimulatedFTDI> chip) : chip_(std::move(chip)) {}
  Result claim(std::int64_t channel) override { return chip_->claim(channel); }
  std::uint16_t bcdDevice() override {
    return chip_->variant() == MPSSE::Variant::fullSpeed ? 0x0500 : 0x0700;
  }
  std::size_t maxPacketSize(std::uint8_t) override { return chip_->packetSize(); }
  Result control(std::uint8_t type, std::uint8_t request, std::uint16_t value, std::uint16_t index,
                 std::chrono::milliseconds) override {
    return chip_->control(type, request, value, index);
  }
  Result bulkOut(std::uint8_t endpoint, std::span<const std::uint8_t> data,
                 std::chrono::milliseconds) override {
    return chip_->bulkOut(endpoint, data);
  }
  Result bulkIn(std::uint8_t endpoint, std::span<std::uint8_t> buffer,
                std::chrono::milliseconds timeout) override {
    return chip_->bulkIn(endpoint, buffer, timeout);
  }
  bool unplugged() override { return chip_->isUnplugged(); }
  void close() override { chip_->release(); }

 private:
  std::shared_ptr<SimulatedFTDI> chip_;
};

}  // namespace

std::shared_ptr<SimulatedFTDI> SimulatedFTDI::make(MPSSE::Variant variant,
                                                   std::vector<SimulatedTAP> chain) {
  return std::shared_ptr<SimulatedFTDI>(new SimulatedFTDI(variant, std::move(chain)));
}

std::unique_ptr<USBTransport> SimulatedFTDI::transport() {
  return std::make_unique<Forwarder>(shared_from_this());
}

std::unique_ptr<FTDIUSBLink> SimulatedFTDI::openLink(std::int64_t channel) {
  auto link = FTDIUSBLink::open(transport(), channel);
  return link ? std::move(*link) : nullptr;
}

FTDIUSBLink::Opener SimulatedFTDI::opener() {
  return [chip = shared_from_this()](const USBDevice&, std::int64_t channel)
             -> std::expected<std::unique_ptr<MPSSELink>, FTDIUSBLink::Failure> {
    auto link = FTDIUSBLink::open(chip->transport(), channel);
    if (!link) return std::unexpected(link.error());
    return std::unique_ptr<MPSSELink>(std::move(*link));
  };
}

void SimulatedFTDI::setStuckTDO(std::optional<bool> level) {
  std::lock_guard lock(mutex_);
  stuckTDO_ = level;
}
void SimulatedFTDI::setAnswerDelay(std::chrono::milliseconds delay) {
  std::lock_guard lock(mutex_);
  answerDelay_ = delay;
}
void SimulatedFTDI::setSilent(bool silent) {
  std::lock_guard lock(mutex_);
  silent_ = silent;
}
void SimulatedFTDI::setGarbledEcho(bool garbled) {
  std::lock_guard lock(mutex_);
  garbledEcho_ = garbled;
}
void SimulatedFTDI::unplugAfterOutBytes(std::int64_t bytes) {
  std::lock_guard lock(mutex_);
  unplugAfter_ = bytes;
}
void SimulatedFTDI::unplug() {
  std::lock_guard lock(mutex_);
  unplugged_ = true;
}
void SimulatedFTDI::setClaimResult(Status status) {
  std::lock_guard lock(mutex_);
  claimResult_ = status;
}
std::shared_ptr<SimulatedTime> SimulatedFTDI::time() const {
  std::lock_guard lock(mutex_);
  return time_;
}
void SimulatedFTDI::setTime(std::shared_ptr<SimulatedTime> time) {
  std::lock_guard lock(mutex_);
  time_ = std::move(time);
}
void SimulatedFTDI::setDivisor(std::uint16_t divisor) {
  divisor_ = divisor;
  const std::int64_t base = variant_ == MPSSE::Variant::highSpeed ? 30'000'000 : 6'000'000;
  periodFemtoseconds_ = (std::int64_t(divisor) + 1) * 1'000'000'000'000'000 / base;
}

SimulatedFTDI::Counters SimulatedFTDI::counters() const {
  std::lock_guard lock(mutex_);
  return counters_;
}
void SimulatedFTDI::resetCounters() {
  std::lock_guard lock(mutex_);
  counters_ = {};
}
std::vector<SimulatedFTDI::ControlRequest> SimulatedFTDI::controlRequests() const {
  std::lock_guard lock(mutex_);
  return controls_;
}
std::vector<Bytes> SimulatedFTDI::writes() const {
  std::lock_guard lock(mutex_);
  return writes_;
}
void SimulatedFTDI::clearWrites() {
  std::lock_guard lock(mutex_);
  writes_.clear();
}
void SimulatedFTDI::setRecordWrites(bool record) {
  std::lock_guard lock(mutex_);
  recordWrites_ = record;
}
std::vector<std::string> SimulatedFTDI::violations() const {
  std::lock_guard lock(mutex_);
  return violations_;
}
bool SimulatedFTDI::inMPSSEMode() const {
  std::lock_guard lock(mutex_);
  return mpsse_;
}
std::uint16_t SimulatedFTDI::divisor() const {
  std::lock_guard lock(mutex_);
  return divisor_;
}
bool SimulatedFTDI::released() const {
  std::lock_guard lock(mutex_);
  return !claimed_;
}
bool SimulatedFTDI::isUnplugged() const {
  std::lock_guard lock(mutex_);
  return unplugged_;
}

void SimulatedFTDI::violation(std::string text) { violations_.push_back(std::move(text)); }

Result SimulatedFTDI::claim(std::int64_t channel) {
  std::lock_guard lock(mutex_);
  if (unplugged_) return {Status::noDevice};
  if (claimResult_ != Status::ok) return {claimResult_, 0, "LIBUSB_ERROR_OTHER"};
  if (claimed_) return {Status::busy};
  claimed_ = true;
  channel_ = channel;
  return {};
}

void SimulatedFTDI::release() {
  std::lock_guard lock(mutex_);
  claimed_ = false;
}

Result SimulatedFTDI::control(std::uint8_t requestType, std::uint8_t request, std::uint16_t value,
                              std::uint16_t index) {
  std::lock_guard lock(mutex_);
  if (unplugged_) return {Status::noDevice};
  if (requestType != 0x40) violation(fmt::format("request type {:#04x}", requestType));
  if (index != channel_ + 1) violation(fmt::format("wIndex {} for channel {}", index, channel_));
  const ControlRequest got{request, value};
  controls_.push_back(got);
  if (got == setupOrder[0]) {  // channel reset: back to the start
    setupStep_ = 1;
    mpsse_ = false;
    commands_.clear();
    answers_.clear();
    return {};
  }
  if (setupStep_ < std::size(setupOrder) && got == setupOrder[setupStep_]) ++setupStep_;
  else if (!mpsse_ && request != 0x00) setupStep_ = 0;  // out of order: start over
  if (got == ControlRequest{0x0B, 0x0200}) {
    mpsse_ = setupStep_ == std::size(setupOrder);
    if (!mpsse_) violation("MPSSE mode requested out of order");
  }
  if (got == ControlRequest{0x0B, 0x0000}) mpsse_ = false;
  // Purging the receive buffer drops the answers the chip holds; bytes
  // already on their way to the host are beyond its reach.
  if (got == ControlRequest{0x00, 0x0001}) {
    const auto now = Clock::now();
    std::erase_if(answers_, [&](const Segment& s) { return s.release <= now; });
  }
  if (got == ControlRequest{0x00, 0x0002}) commands_.clear();
  return {};
}

Result SimulatedFTDI::bulkOut(std::uint8_t endpoint, std::span<const std::uint8_t> data) {
  std::lock_guard lock(mutex_);
  if (unplugged_) return {Status::noDevice};
  if (endpoint != 0x02 + 2 * channel_) violation(fmt::format("OUT endpoint {:#04x}", endpoint));
  if (unplugAfter_) {
    if (*unplugAfter_ < std::int64_t(data.size())) {
      unplugged_ = true;
      return {Status::noDevice, std::size_t(*unplugAfter_)};
    }
    *unplugAfter_ -= std::int64_t(data.size());
  }
  counters_.outBytes += std::int64_t(data.size());
  counters_.bulkOuts += 1;
  wroteSinceRead_ = true;
  if (recordWrites_) writes_.emplace_back(data.begin(), data.end());
  if (!mpsse_) {
    violation("bytes written outside MPSSE mode");
    return {Status::ok, data.size()};
  }
  commands_.insert(commands_.end(), data.begin(), data.end());
  execute();
  return {Status::ok, data.size()};
}

Result SimulatedFTDI::bulkIn(std::uint8_t endpoint, std::span<std::uint8_t> buffer,
                             std::chrono::milliseconds timeout) {
  std::unique_lock lock(mutex_);
  if (unplugged_) return {Status::noDevice};
  if (endpoint != 0x81 + 2 * channel_) violation(fmt::format("IN endpoint {:#04x}", endpoint));
  // Without answers the chip sends a status-only packet when its latency
  // timer (2 ms) runs out, or nothing before the request's own time-out.
  if (releasedBytes() == 0) {
    const auto until = Clock::now() + std::min<std::chrono::milliseconds>(timeout, 2ms);
    lock.unlock();
    std::this_thread::sleep_until(until);
    lock.lock();
    if (unplugged_) return {Status::noDevice};
  }
  const std::size_t payload = packetSize() - 2;
  std::size_t moved = 0;
  std::int64_t delivered = 0;
  const auto now = Clock::now();
  do {
    if (buffer.size() - moved < 3 && moved > 0) break;
    buffer[moved++] = 0x32;  // modem status
    buffer[moved++] = 0x60;  // line status
    std::size_t room = std::min(payload, buffer.size() - moved);
    while (room > 0 && !answers_.empty() && answers_.front().release <= now) {
      auto& segment = answers_.front().bytes;
      const std::size_t take = std::min(room, segment.size());
      std::copy_n(segment.begin(), take, buffer.begin() + std::ptrdiff_t(moved));
      segment.erase(segment.begin(), segment.begin() + std::ptrdiff_t(take));
      if (segment.empty()) answers_.pop_front();
      moved += take;
      delivered += std::int64_t(take);
      room -= take;
    }
    if (room > 0) break;  // a short packet ends the transfer
  } while (releasedBytes() > 0 && moved < buffer.size());
  counters_.inBytes += delivered;
  if (delivered > 0 && wroteSinceRead_) {
    counters_.roundTrips += 1;
    wroteSinceRead_ = false;
  }
  return {Status::ok, moved};
}

std::size_t SimulatedFTDI::releasedBytes() const {
  const auto now = Clock::now();
  std::size_t total = 0;
  for (const auto& segment : answers_) {
    if (segment.release > now) break;
    total += segment.bytes.size();
  }
  return total;
}

void SimulatedFTDI::answer(std::uint8_t byte) {
  if (!silent_) answerBuffer_.push_back(byte);
}

std::size_t SimulatedFTDI::commandLength(std::size_t at) const {
  const auto available = commands_.size() - at;
  const bool high = variant_ == MPSSE::Variant::highSpeed;
  switch (commands_[at]) {
    case 0x19:
    case 0x39: {
      if (available < 3) return 0;
      const std::size_t length = commands_[at + 1] + 256u * commands_[at + 2] + 1;
      return 3 + length;
    }
    case 0x1B: case 0x3B: case 0x4B: case 0x6B: case 0x86: case 0x80: case 0x82: return 3;
    case 0x8E: return high ? 2 : 1;
    case 0x8F: return high ? 3 : 1;
    default: return 1;
  }
}

void SimulatedFTDI::execute() {
  std::size_t at = 0;
  while (at < commands_.size()) {
    const std::size_t length = commandLength(at);
    if (length == 0 || at + length > commands_.size()) break;  // wait for the rest
    runCommand(at, length);
    at += length;
  }
  commands_.erase(commands_.begin(), commands_.begin() + std::ptrdiff_t(at));
  if (!answerBuffer_.empty()) {
    answers_.push_back({Clock::now() + answerDelay_, std::move(answerBuffer_)});
    answerBuffer_.clear();
  }
}

bool SimulatedFTDI::clockOnce(bool tms, bool tdi) {
  counters_.tckCycles += 1;
  time_->advance(periodFemtoseconds_);
  const bool out = SimulatedTAP::clockChain(chain_, tms, tdi);
  return stuckTDO_.value_or(out);
}

void SimulatedFTDI::clockIdle(std::int64_t clocks) {
  using State = SimulatedTAP::State;
  const bool still = !tms_ && std::ranges::all_of(chain_, [](const SimulatedTAP& tap) {
    return tap.state() == State::idle || tap.state() == State::pauseDR || tap.state() == State::pauseIR;
  });
  if (!still) {
    for (std::int64_t i = 0; i < clocks; ++i) clockOnce(tms_, tdi_);
    return;
  }
  counters_.tckCycles += clocks;
  time_->advance(clocks * periodFemtoseconds_);
}

void SimulatedFTDI::runCommand(std::size_t at, std::size_t length) {
  const std::uint8_t op = commands_[at];
  const bool high = variant_ == MPSSE::Variant::highSpeed;
  const auto arg = [&](std::size_t i) { return commands_[at + i]; };
  const auto invalid = [&] {
    answer(garbledEcho_ ? 0x00 : MPSSE::badCommand);
    answer(garbledEcho_ ? 0x00 : op);
  };
  switch (op) {
    case 0x19:
    case 0x39: {
      const std::size_t count = length - 3;
      if (!high && count > 61) violation(fmt::format("{}-byte shift on a full-speed chip", count));
      for (std::size_t b = 0; b < count; ++b) {
        std::uint8_t in = 0;
        for (int i = 0; i < 8; ++i) {
          tdi_ = (arg(3 + b) >> i) & 1;
          if (clockOnce(tms_, tdi_)) in |= std::uint8_t(1u << i);
        }
        if (op == 0x39) answer(in);
      }
      return;
    }
    case 0x1B:
    case 0x3B: {
      std::uint8_t in = 0;
      for (int i = 0; i <= arg(1) % 8; ++i) {
        tdi_ = (arg(2) >> i) & 1;
        in = std::uint8_t((in >> 1) | (clockOnce(tms_, tdi_) ? 0x80 : 0));
      }
      if (op == 0x3B) answer(in);
      return;
    }
    case 0x4B:
    case 0x6B: {
      std::uint8_t in = 0;
      tdi_ = arg(2) & 0x80;
      if (arg(1) > 6) violation("TMS run longer than 7 bits");
      for (int i = 0; i <= arg(1) % 8; ++i) {
        tms_ = (arg(2) >> i) & 1;
        in = std::uint8_t((in >> 1) | (clockOnce(tms_, tdi_) ? 0x80 : 0));
      }
      if (op == 0x6B) answer(in);
      return;
    }
    case 0x8E:
      if (!high) return invalid();
      return clockIdle(arg(1) % 8 + 1);
    case 0x8F:
      if (!high) return invalid();
      return clockIdle((arg(1) + 256 * arg(2) + 1) * 8);
    case 0x8A: case 0x97: case 0x8D:
      if (!high) return invalid();
      return;
    case 0x86: return setDivisor(std::uint16_t(arg(1) + 256 * arg(2)));
    case 0x87: case 0x85: return;
    case 0x80:
      // TDI is bit 1 and TMS bit 3 of the low byte.
      tdi_ = arg(1) & 0x02;
      tms_ = arg(1) & 0x08;
      return;
    case 0x82: return;
    default: return invalid();
  }
}

}  // namespace quarnel
