/*
 * Reads and writes a design's virtual inputs by scanning one register through the given scanner. A
 * scan returns the old register content while new bits go in, so reading is itself a scan with
 * zeros as data. A write depends on its order of steps: check the core and register length, send
 * the merged image, read back to see the write counter move, then read again until the values are
 * in force. A write failure also carries the last readback obtained, if there was one.
 */
#include "readout/VirtualInputAccess.hpp"

#include "instruments/InstrumentConstants.hpp"
#include "support/Failure.hpp"

#include <thread>

namespace quarnel {

namespace C = InstrumentConstants;

namespace {

using Bytes = VirtualInputScanning::Bytes;
using Readback = VirtualInputLayout::Readback;

std::uint64_t masked(std::uint64_t value, std::int64_t width) {
  return width >= 64 ? value : value & ((std::uint64_t{1} << width) - 1);
}

// Both the check and the plain read go through this test, so neither returns values from a design
// with another magic.
std::expected<Readback, VirtualInputAccess::Failure> decoded(const Bytes& captured, const VirtualInputLayout& layout) {
  auto readback = VirtualInputLayout::readback(captured, layout.inputs);
  if (readback.magic != C::virtualInputMagic)
    return std::unexpected(VirtualInputAccess::Failure{VirtualInputAccess::Failure::NoCore{readback.magic}});
  return readback;
}

}  // namespace

std::string VirtualInputAccess::Failure::NoCore::message() const {
  return "The design on the board has no virtual inputs (it answered " + std::to_string(magic) + ").";
}
std::string VirtualInputAccess::Failure::ClockNotRunning::message() const {
  return "The board took the values but they never reached the design: is the clock " + clock + " running?";
}
std::string VirtualInputAccess::Failure::OtherBuild::message() const {
  return "The board runs virtual inputs of another build; program the last build first.";
}
std::string VirtualInputAccess::Failure::NotApplied::message() const {
  return "The board didn't take the write.";
}
std::string VirtualInputAccess::Failure::message() const { return messageOf(value); }

std::expected<Bytes, VirtualInputAccess::Failure> VirtualInputAccess::scan(VirtualInputScanning& scanner,
                                                                          const Bytes& data, std::int64_t count) {
  auto captured = scanner.write(data, count);
  if (!captured) return std::unexpected(Failure{Failure::Scan{captured.error()}});
  return std::move(*captured);
}

std::expected<Readback, VirtualInputAccess::Failure> VirtualInputAccess::check(VirtualInputScanning& scanner,
                                                                              const VirtualInputLayout& layout) {
  const auto length = VirtualInputLayout::registerLength(layout.inputs);
  // Zeros follow the marker, so the key field that stays in the register is zero and the core ignores the update.
  Bytes data(static_cast<std::size_t>((length + 8 + 7) / 8), 0);
  data[0] = C::lengthMarker;
  auto captured = scan(scanner, data, length + 8);
  if (!captured) return std::unexpected(captured.error());
  auto readback = decoded(*captured, layout);
  if (!readback) return readback;
  // The marker went in first and comes back out after as many bits as the register is long. For a
  // length of 100, 108 bits are scanned in 14 bytes and the marker must sit at captured bits 100
  // to 107.
  if (VirtualInputLayout::bits(*captured, length, 8) != C::lengthMarker)
    return std::unexpected(Failure{Failure::OtherBuild{}});
  return readback;
}

std::expected<Readback, VirtualInputAccess::Failure> VirtualInputAccess::read(VirtualInputScanning& scanner,
                                                                             const VirtualInputLayout& layout) {
  const auto length = VirtualInputLayout::registerLength(layout.inputs);
  auto captured = scan(scanner, Bytes(static_cast<std::size_t>((length + 7) / 8), 0), length);
  if (!captured) return std::unexpected(captured.error());
  return decoded(*captured, layout);
}

std::expected<Readback, VirtualInputAccess::WriteFailure> VirtualInputAccess::write(
    VirtualInputScanning& scanner, const VirtualInputLayout& layout, const std::map<std::string, std::uint64_t>& values,
    const std::set<std::string>& pulsed, int attempts, const std::function<void()>& pause) {
  const auto fail = [](Failure failure, std::optional<Readback> inForce) {
    return std::unexpected(WriteFailure{std::move(failure), std::move(inForce)});
  };
  // The first read is the length check, so a core of another build is never written.
  auto before = check(scanner, layout);
  if (!before) return fail(before.error(), std::nullopt);

  // The image covers the whole register, so inputs the caller leaves out are sent again with the
  // values just read. Paths the readback doesn't have are ignored.
  auto merged = before->values;
  for (const auto& [path, value] : values)
    if (merged.contains(path)) merged[path] = value;
  const auto image = VirtualInputLayout::registerImage(merged, pulsed, layout.inputs);
  if (auto written = scan(scanner, image, VirtualInputLayout::registerLength(layout.inputs)); !written)
    return fail(written.error(), *before);

  std::map<std::string, std::uint64_t> expected;
  // What the readback must show once the write is in force: a pulsed input is back at its default,
  // another holds its merged value cut to its width, as 300 in 8 bits becomes 44.
  for (const auto& input : layout.inputs)
    expected[input.path] = masked(pulsed.contains(input.path) ? input.defaultValue : merged[input.path], input.width);

  auto after = read(scanner, layout);
  if (!after) return fail(after.error(), *before);
  // The counter wraps, so 0 follows 255. It is tested once, before waiting for the values.
  if (after->writes != (before->writes + 1) % 256) return fail({Failure::NotApplied{}}, *after);
  // The read above counts as the first attempt: 3 attempts allow two more reads, and zero or less
  // acts as 1. The pause comes before each further read and may be empty.
  for (int reads = 1; after->values != expected; ++reads) {
    if (reads >= std::max(attempts, 1)) return fail({Failure::ClockNotRunning{layout.clock}}, *after);
    if (pause) pause();
    auto again = read(scanner, layout);
    if (!again) return fail(again.error(), *after);
    after = std::move(again);
  }
  return std::move(*after);
}

void VirtualInputAccess::pause() { std::this_thread::sleep_for(std::chrono::milliseconds(5)); }

}  // namespace quarnel
