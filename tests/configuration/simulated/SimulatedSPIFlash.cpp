/*
 * Models the flash one SPI clock at a time. select() clears the transfer, shift() packs MOSI bits
 * into received_ and, for a command that reads, sends the answer back bit by bit, and deselect()
 * passes the collected bytes to execute(), so erases and programs happen only on release. They
 * change contents_ at once and move busyUntil_ ahead on the shared modelled time. Until that time
 * is reached, the status shows busy and further writes are dropped.
 */
#include "configuration/simulated/SimulatedSPIFlash.hpp"

#include <algorithm>

namespace quarnel::test {

namespace {
constexpr std::uint8_t busyBit = 0x01, writeEnableBit = 0x02, protectionBits = 0x1C;
constexpr std::int64_t blockBytes = 65536, pageBytes = 256;
}  // namespace

SimulatedSPIFlash::SimulatedSPIFlash(Options options, std::shared_ptr<SimulatedTime> time)
    : options_(std::move(options)), time_(std::move(time)) {
  // The clamp keeps at least one 64 KB block, so that a block erase stays inside contents_, and at
  // most the 16 MB that three address bytes reach. The default 0x17 is 23, giving 8 MB; an ID that
  // isn't three bytes long gives 4 MB.
  const int capacity = options_.jedec.size() == 3 ? std::clamp<int>(options_.jedec[2], 16, 24) : 22;
  contents_.assign(std::size_t(1) << capacity, 0xFF);
}

bool SimulatedSPIFlash::busy() const { return time_->femtoseconds() < busyUntil_; }

std::uint8_t SimulatedSPIFlash::statusRegister() const {
  const bool isBusy = busy();
  // Busy and write enable follow the model's state, so the configured values of these two bits are
  // masked out.
  std::uint8_t status = std::uint8_t(options_.status & ~(busyBit | writeEnableBit));
  if (isBusy) status |= busyBit | writeEnableBit;
  else if (writeEnabled_) status |= writeEnableBit;
  return status;
}

Bytes SimulatedSPIFlash::read(std::int64_t offset, std::int64_t count) const {
  Bytes out;
  for (std::int64_t i = 0; i < count; ++i) out.push_back(contents_[std::size_t((offset + i) % std::int64_t(contents_.size()))]);
  return out;
}

void SimulatedSPIFlash::load(std::int64_t offset, const Bytes& bytes) {
  // Addresses wrap at the end of the chip, as the chip's own do.
  const auto size = std::int64_t(contents_.size());
  for (std::size_t i = 0; i < bytes.size(); ++i)
    contents_[std::size_t(((offset + std::int64_t(i)) % size + size) % size)] = bytes[i];
}

void SimulatedSPIFlash::select() {
  received_.clear();
  incoming_ = 0;
  bits_ = 0;
  header_ = -1;
}

std::uint8_t SimulatedSPIFlash::answerByte(std::int64_t index) {
  switch (received_.front()) {
    case 0x9F: return index < std::int64_t(options_.jedec.size()) ? options_.jedec[std::size_t(index)] : 0xFF;
    case 0x05: return statusRegister();
    case 0x03: {
      const auto address = (readAddress_ + index) % std::int64_t(contents_.size());
      std::uint8_t byte = contents_[std::size_t(address)];
      // The count went up when the address was complete, hence the minus one. The mask gets the
      // address before it wraps.
      if (options_.readNoise) byte ^= options_.readNoise(counters_.reads - 1, readAddress_ + index);
      return byte;
    }
    default: return 0xFF;
  }
}

bool SimulatedSPIFlash::shift(bool mosi) {
  const std::int64_t j = bits_++;
  incoming_ = std::uint8_t(incoming_ << 1 | (mosi ? 1 : 0));
  if (j % 8 == 7) {
    received_.push_back(incoming_);
    incoming_ = 0;
    if (received_.size() == 1 && (received_[0] == 0x9F || received_[0] == 0x05)) header_ = 1;
    if (received_.size() == 4 && received_[0] == 0x03) {
      header_ = 4;
      readAddress_ = std::int64_t(received_[1]) << 16 | std::int64_t(received_[2]) << 8 | received_[3];
      counters_.reads += 1;
    }
  }
  // The answer's bit m leaves at the clock after the one that took bit
  // 8 × header + m of the transfer: one TCK late.
  if (header_ < 0 || j < 8 * header_) return false;
  const std::int64_t m = j - 8 * header_;
  // A new byte is fetched at each byte boundary, so one long status transfer sees the busy bit
  // fall. For 0x9F the clock j = 8 gives m = 0, the top bit of the first ID byte.
  if (m % 8 == 0) answer_ = answerByte(m / 8);
  return (answer_ >> (7 - m % 8)) & 1;
}

void SimulatedSPIFlash::deselect() {
  // A transfer released before its eighth bit has no command and does nothing.
  if (!received_.empty()) execute();
  received_.clear();
}

void SimulatedSPIFlash::execute() {
  const std::uint8_t command = received_.front();
  const bool isBusy = busy();
  const auto startBusy = [&](std::chrono::nanoseconds span) {
    // Nanoseconds become femtoseconds. The write enable latch drops here, so each erase or program
    // needs its own 0x06.
    busyUntil_ = time_->femtoseconds() + std::int64_t(span.count()) * 1'000'000;
    counters_.busyTime += span;
    writeEnabled_ = false;
  };
  const bool writable = writeEnabled_ && (options_.status & protectionBits) == 0;
  switch (command) {
    case 0x06:
      if (!isBusy) writeEnabled_ = true;
      return;
    case 0x04:
      if (!isBusy) writeEnabled_ = false;
      return;
    case 0x99: writeEnabled_ = false; return;
    case 0xD8: {
      if (received_.size() < 4) return;
      // Busy is tested before the latch: the running operation has already cleared the latch, so
      // the other order would return without counting the ignored command.
      if (isBusy) {
        counters_.ignoredWhileBusy += 1;
        return;
      }
      if (!writable) return;
      // Only the top address byte picks the block. On a 1 MB chip 0x12 gives 0x120000, which wraps
      // to 0x020000.
      const auto start = (std::int64_t(received_[1]) << 16) % std::int64_t(contents_.size()) / blockBytes * blockBytes;
      std::fill_n(contents_.begin() + std::ptrdiff_t(start), blockBytes, 0xFF);
      counters_.blocksErased += 1;
      startBusy(options_.blockEraseTime);
      return;
    }
    case 0x02: {
      if (received_.size() < 5) return;
      if (isBusy) {
        counters_.ignoredWhileBusy += 1;
        return;
      }
      if (!writable) return;
      const auto address =
          (std::int64_t(received_[1]) << 16 | std::int64_t(received_[2]) << 8 | received_[3]) % std::int64_t(contents_.size());
      // Four bytes sent to 0x0001FE land at 0x1FE, 0x1FF, 0x100 and 0x101.
      const auto page = address / pageBytes * pageBytes;
      // NOR programming only clears bits, wrapping inside the page.
      for (std::size_t i = 4; i < received_.size(); ++i)
        contents_[std::size_t(page + (address + std::int64_t(i) - 4) % pageBytes)] &= received_[i];
      counters_.pagesProgrammed += 1;
      startBusy(options_.pageProgramTime);
      return;
    }
    default: return;
  }
}

}  // namespace quarnel::test
