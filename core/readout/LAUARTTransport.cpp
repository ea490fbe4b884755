/*
 * Reads the analyzer over a serial port, where each operation is a request followed by an answer
 * of known length. Status, arm and sample reads build their requests and pass them to exchange,
 * which does the port traffic and turns port failures into transport failures. The answers are
 * then checked and decoded by LAProtocol. Each public operation holds mutex_ throughout, so
 * requests from different threads can't mix on the line.
 */
#include "readout/LAUARTTransport.hpp"

#include "instruments/InstrumentConstants.hpp"

#include <algorithm>

namespace quarnel {

namespace C = InstrumentConstants;

namespace {

// Time-outs and cancellations keep their own kinds so that callers can tell them from a broken
// link; other port failures become IO with their text.
LATransportFailure fromPort(const SerialPort::Failure& failure) {
  if (std::holds_alternative<SerialPort::Failure::Timeout>(failure.value)) return {LATransportFailure::NoAnswer{}};
  if (std::holds_alternative<SerialPort::Failure::Cancelled>(failure.value)) return {LATransportFailure::Cancelled{}};
  return {LATransportFailure::IO{failure.message()}};
}

}  // namespace

LAUARTTransport::LAUARTTransport(SerialPort& port, std::int64_t width) : port_(port), width_(width) {}

std::expected<LAProtocol::Bytes, LATransportFailure> LAUARTTransport::exchange(const LAProtocol::Bytes& request,
                                                                               std::int64_t answer,
                                                                               const std::stop_token& stop) {
  // Bytes left from an earlier exchange, such as one that timed out, would otherwise be taken for
  // the start of this answer.
  port_.discardInput();
  if (auto written = port_.write(request, std::chrono::seconds(2), stop); !written)
    return std::unexpected(fromPort(written.error()));
  // Twice the time of ten bits a byte for everything that crosses, plus a second.
  const auto baud = port_.baud() < 2 ? std::int64_t{1} : port_.baud();
  const auto crossing = static_cast<std::int64_t>(request.size()) + answer;
  // A 7-byte request with a 2048-byte answer at 115200 baud gives 1000 + 20000 * 2055 / 115200 =
  // 1356 ms. Baud rates below 2 count as 1, which keeps the divisor above zero.
  const auto limit = std::chrono::milliseconds(1000 + 20'000 * crossing / baud);
  auto read = port_.readUntil(answer, limit, stop);
  if (!read) return std::unexpected(fromPort(read.error()));
  return std::move(*read);
}

std::expected<LAProtocol::Status, LATransportFailure> LAUARTTransport::readStatus(std::stop_token stop) {
  std::lock_guard lock(mutex_);
  auto answer = exchange({C::uartStatus}, 8, stop);
  if (!answer) return std::unexpected(answer.error());
  if (answer->size() < 8)
    return std::unexpected(LATransportFailure::protocol({LAProtocol::Failure::ShortReply{8, static_cast<std::int64_t>(answer->size())}}));
  // The answer is aligned to bytes, so the status word starts at bit 0 and no offset has to be
  // searched.
  auto status = LAProtocol::decodeStatus(LAProtocol::word(*answer, 0, 64));
  if (!status) return std::unexpected(LATransportFailure::protocol(status.error()));
  return *status;
}

std::expected<void, LATransportFailure> LAUARTTransport::sendCommand(std::stop_token stop) {
  std::lock_guard lock(mutex_);
  auto answer = exchange({C::uartArm}, 1, stop);
  if (!answer) return std::unexpected(answer.error());
  if (auto acknowledged = LAProtocol::checkAcknowledge(*answer); !acknowledged)
    return std::unexpected(LATransportFailure::protocol(acknowledged.error()));
  return {};
}

std::expected<std::vector<LAProtocol::Bytes>, LATransportFailure> LAUARTTransport::readSamples(
    std::int64_t start, std::int64_t count, std::int64_t depth, const std::function<void(std::int64_t)>& progress,
    std::stop_token stop) {
  std::lock_guard lock(mutex_);
  std::vector<LAProtocol::Bytes> samples;
  depth = std::max<std::int64_t>(depth, 1);
  const std::int64_t each = (width_ + 7) / 8;
  // Each pass asks for the next chunk by its own wrapped start address, followed by its length,
  // both as three bytes. A failure in a later chunk discards the samples already collected, and a
  // count of zero or less sends nothing.
  while (static_cast<std::int64_t>(samples.size()) < count) {
    const auto done = static_cast<std::int64_t>(samples.size());
    const auto chunk = std::min(count - done, chunkSamples);
    LAProtocol::Bytes request{C::uartRead};
    for (const auto& part : {LAProtocol::threeBytes((start + done) % depth), LAProtocol::threeBytes(chunk)})
      request.insert(request.end(), part.begin(), part.end());
    auto answer = exchange(request, chunk * each, stop);
    if (!answer) return std::unexpected(answer.error());
    // A successful split gives exactly chunk samples, which keeps the next start address and the
    // progress count right.
    auto cut = LAProtocol::splitSamples(*answer, width_, chunk);
    if (!cut) return std::unexpected(LATransportFailure::protocol(cut.error()));
    samples.insert(samples.end(), std::make_move_iterator(cut->begin()), std::make_move_iterator(cut->end()));
    if (progress) progress(static_cast<std::int64_t>(samples.size()));
  }
  return samples;
}

}  // namespace quarnel
