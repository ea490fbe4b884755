// Fuzz target: whatever a board's logic analyzer answers, through openocd
// (one Tcl result a line, in the order the transport asks) or over its
// UART readout (the bytes of one answer), ends in a capture or a failure,
// never a crash or a read the analyzer's status didn't bound. The first
// byte picks which.

#include "common/FuzzInput.hpp"
#include "readout/LACapturing.hpp"
#include "readout/LAJTAGTransport.hpp"
#include "readout/LAProtocol.hpp"

#include <cstdint>
#include <string>
#include <string_view>

using namespace quarnel;

namespace {

// One 8-bit lane, 16 samples deep, 4 of them before the trigger.
LogicAnalyzerLayout layout() {
  return {.lanes = {{"count", 0, 8}}, .addressBits = 4, .preTrigger = 4, .clock = "clk"};
}

void overOpenOCD(std::string_view bytes) {
  auto replies = bytes;
  const auto run = [&](const std::string&, TclRun::Deadline, std::stop_token) -> std::expected<std::string, TclRun::Failure> {
    if (replies.empty()) return std::unexpected(TclRun::Failure{TclRun::Failure::Kind::timedOut, "no answer"});
    const auto end = std::min(replies.find('\n'), replies.size());
    std::string reply(replies.substr(0, end));
    replies.remove_prefix(std::min(end + 1, replies.size()));
    return reply;
  };
  LAJTAGTransport transport(run, 0x32, 8);
  if (const auto opened = transport.open({}); !opened) return (void)opened.error().message();
  const auto capture = LACapturing::readLast(transport, layout(), {}, {});
  if (!capture) (void)capture.error().message();
}

void overUART(std::string_view bytes) {
  const LAProtocol::Bytes reply(bytes.begin(), bytes.end());
  (void)LAProtocol::checkAcknowledge(reply);
  (void)LAProtocol::splitSamples(reply, 8, 16);
  (void)LAProtocol::splitSamples(reply, 70, 2);
  const auto bits = std::int64_t(reply.size()) * 8;
  if (const auto found = LAProtocol::findStatus(reply, bits)) {
    (void)LAProtocol::checkLayout(layout(), found->status);
    if (LAProtocol::checkWindow(layout(), found->status)) (void)LAProtocol::readWindow(found->status, layout());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::dispatch(data, size, std::array<fuzz::Parser, 2>{overOpenOCD, overUART});
}
