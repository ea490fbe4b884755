// Fuzz target: whatever bytes an adapter sends, the frame reader and the
// reply decoders give frames, values or protocol errors, never a crash.

#include "jtag/VXJTAG.hpp"

#include <cstdint>
#include <cstdlib>
#include <span>

using namespace quarnel;
using namespace quarnel::VXJTAG;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const std::uint8_t> input(data, size);
  // The first byte cuts the stream into chunks, as USB reads would.
  const std::size_t step = 1 + data[0] % 64;
  FrameReader reader;
  for (std::size_t at = 1; at < size; at += step) {
    for (const auto& frame : reader.feed(input.subspan(at, std::min(step, size - at)))) {
      if (frame.payload.size() > maxReceivedPayload) std::abort();
      if (const auto command = commandFromCode(frame.command)) (void)replyData(*command, frame.payload);
    }
  }
  const auto rest = input.subspan(1);
  (void)Info::decode(rest);
  (void)decodeChain(rest);
  (void)decodeBatch(rest);
  (void)StreamFrame::decode(rest, data[0] * 37, data[0] & 1);
  if (auto frame = StreamFrame::decode(rest, data[0], true)) {
    StreamVector vector;
    vector.apply(*frame);
  }
  return 0;
}
