/*
 * Takes a bitstream from disk to a configured chip in one pass and turns whatever stops it into a
 * recorded ending. program reads the file, wraps the link in a client and calls runLoad, which
 * checks file, adapter, chain and part in that order before anything is loaded. Each stage returns
 * its own kind of error in one variant, and program hands that to the reporter, which writes the
 * sentence and diagnostic or marks the run cancelled. The client is closed before the record is
 * saved.
 */
#include "programmers/NativeXilinxProgrammer.hpp"

#include "configuration/Xilinx7Configuration.hpp"
#include "jtag/VXJTAGClient.hpp"
#include "support/Failure.hpp"
#include "support/SerialQueue.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>

namespace quarnel {
namespace {

using Code = BuildDiagnostic::Code;
using ClientFailure = VXJTAGClient::Failure;
using LoadFailure = Xilinx7Configuration::Failure;

// Bits of the capability word that the adapter reports with its firmware version. Raw scans decide
// whether a chain with several chips can be loaded; fast shifts only change the firmware line
// here.
constexpr std::uint32_t rawScansCapability = 0x40;
constexpr std::uint32_t fastShiftsCapability = 0x80;

// Pads to eight digits, so 0x1a reads 0x0000001a and IDCODEs line up with the usual notation.
std::string xilinxHex8(std::uint32_t value) { return fmt::format("0x{:08x}", value); }
// Writes no leading zeros: a capture of 5 gives 101, whatever the register's width. Callers put
// the 0b in front.
std::string binary(std::uint32_t value) { return fmt::format("{:b}", value); }

// A ready sentence that ends the run.
struct XilinxStop {
  std::string sentence;
  Code code;
};
using XilinxEnding = std::variant<XilinxStop, LoadFailure, ClientFailure>;

// Maps typed failures to the one sentence and code a run ends with. It adds no fields to Ending,
// so passing it to finish as a plain Ending loses nothing.
struct XilinxReporter : NativeRun::Ending {
  void clientFailure(const ClientFailure& failure) {
    std::visit(Overloaded{
                   [&](const ClientFailure::Timeout& f) {
                     this->fail("The vxJTAG didn't answer " + std::string(VXJTAG::name(f.command)) + " in time.",
                                   Code::timedOut);
                   },
                   [&](const VXJTAG::ProtocolError& f) {
                     // Only a refusal carries a status. Two statuses point to the board's power or
                     // cabling and get their own advice with the tdoStuck code; other refusals and
                     // protocol errors fall through to the general sentence.
                     const auto* refused = std::get_if<VXJTAG::ProtocolError::Refused>(&f.value);
                     if (refused && refused->status == VXJTAG::noTargetVoltageStatus)
                       this->fail("The vxJTAG sees no target voltage. Is the board switched on?", Code::tdoStuck);
                     else if (refused && refused->status == VXJTAG::stuckTDOStatus)
                       this->fail("TDO is stuck: no chip answers. Is the board switched on and the JTAG cable "
                                     "connected?",
                                     Code::tdoStuck);
                     else
                       this->fail("The vxJTAG answered something Quarnel didn't expect: " + f.message(),
                                     Code::toolFailed);
                   },
                   [&](const ClientFailure::Link& f) {
                     this->fail("The USB connection to the vxJTAG failed: " + f.text + ". Program again.",
                                   Code::usbTransferFailed);
                   },
                   [&](const ClientFailure::Closed&) {
                     // The connection can end in the middle of a load, hence the warning about a
                     // partial design.
                     this->fail("The vxJTAG stopped answering (unplugged?). The chip may hold a partial design: "
                                   "program again.",
                                   Code::usbTransferFailed);
                   },
                   [&](const ClientFailure::Cancelled&) { cancel(); },
               },
               failure.value);
  }

  void loadFailure(const LoadFailure& failure) {
    // A failure of the adapter during the load is passed on to clientFailure, so it reads the same
    // as one met before the load, and a stop during the load still ends as cancelled.
    std::visit(Overloaded{
                   [&](const LoadFailure::Client& f) { clientFailure(f.failure); },
                   [&](const LoadFailure::NoAnswer& f) {
                     this->fail("No chip answers on JTAG (IR capture 0b" + binary(f.capture) + ").",
                                   Code::noChipAnswer);
                   },
                   [&](const LoadFailure::NotDone& f) {
                     // The INIT level is taken from the same captured status as the printed bits,
                     // so the two can't disagree.
                     const auto capture = f.status.capture;
                     this->fail("DONE stayed low after the load (status 0b" + binary(capture) + ", INIT " +
                                       (capture & Xilinx7Configuration::initBit ? "high" : "low") +
                                       "): the chip didn't accept the bitstream.",
                                   Code::configurationNotDone);
                   },
                   [&](const LoadFailure::NeedsRawScans&) {
                     this->fail("The JTAG chain has other chips besides the target, and the vxJTAG's firmware "
                                   "can't load through them. Update the vxJTAG's firmware (0x0102 or later).",
                                   Code::toolFailed);
                   },
                   [&](const LoadFailure::BadChain&) {
                     this->fail("The JTAG chain can't be set up: its instruction registers don't fit one scan.",
                                   Code::toolFailed);
                   },
               },
               failure.value);
  }
};

// The IR rule of a 7-series target: 6 bits, nothing assumed for the others.
JTAGChain::IRRule xilinxRule(std::uint32_t target) {
  // The target is captured by value because the rule outlives this call. A chip that doesn't match
  // gets no length rather than a guess, leaving JTAGChain::make to deal with it.
  return [target](std::uint32_t idcode) -> std::optional<std::int64_t> {
    if (JTAGChain::idcodesMatch(idcode, target)) return 6;
    return std::nullopt;
  };
}

// Steps from the bitstream check to the DONE check.
std::expected<void, XilinxEnding> runLoad(const NativeXilinxProgrammer::Request& r, const std::string& bytes,
                                    VXJTAGClient& client, NativeRun::Lines& lines, std::uint32_t rate,
                                    const NativeXilinxProgrammer::Progress& progress, std::stop_token stop) {
  const auto size = NativeRun::grouped(std::int64_t(bytes.size()));
  // A view, not a copy: the bytes belong to program, which keeps them until the load has ended.
  const auto data = std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
  const auto bitstream = XilinxBitstream::read(data);
  if (!bitstream)
    return std::unexpected(XilinxStop{r.bitstream + " isn't a Xilinx bitstream (" + bitstream.error().reason() + ").",
                                Code::toolFailed});

  const auto info = client.info();
  if (!info) return std::unexpected(info.error());
  // The two notes are independent: capabilities of 0x80 print both the fast shifts and the missing
  // raw scans, while 0x40 prints neither.
  lines.add(fmt::format("Firmware 0x{:04x}{}{}", info->firmwareVersion,
                        info->capabilities & fastShiftsCapability ? " (fast write-only shifts)" : "",
                        info->capabilities & rawScansCapability
                            ? ""
                            : " (no raw scans: update it for chains with several chips)"));
  // The chain is read at the fixed control clock, not at the requested rate, which is used for the
  // data. Setting it first means detection doesn't depend on whatever clock the adapter had
  // before.
  if (auto set = client.setTCK(NativeXilinxProgrammer::controlHertz); !set) return std::unexpected(set.error());
  const auto read = client.detectChain();
  if (!read) return std::unexpected(read.error());
  std::vector<std::string> found;
  for (const auto idcode : read->idcodes) found.push_back(xilinxHex8(idcode));
  lines.add(fmt::format("Chain: {}, IR {} bits", found.empty() ? "no device" : fmt::format("{}", fmt::join(found, ", ")),
                        read->irLength));
  // An IDCODE of all ones is what a TDO line held high reads as, so a single such entry is enough
  // to distrust the chain. Stopping on an empty list also matters below, where front() needs at
  // least one entry.
  const bool allOnes = std::ranges::any_of(read->idcodes, [](std::uint32_t id) { return id == 0xFFFFFFFFu; });
  if (read->idcodes.empty() || allOnes)
    return std::unexpected(XilinxStop{fmt::format("No chip answers on JTAG (the chain reads {}).",
                                            read->idcodes.empty() ? "empty" : "0xffffffff"),
                                Code::noChipAnswer});

  // An expected IDCODE wins. Without one, a lone chip is taken as the target; with several, 0 is
  // used because nothing tells which one is meant.
  const std::uint32_t target = r.expectedIDCODE.value_or(read->idcodes.size() == 1 ? read->idcodes.front() : 0);
  const auto chain = JTAGChain::make(read->idcodes, read->irLength, target, xilinxRule(target));
  if (!chain) {
    if (std::holds_alternative<JTAGChain::Failure::TargetMissing>(chain.error().value))
      return std::unexpected(XilinxStop{fmt::format("The chain has {}, not the project's chip: bitstream has {} hardware "
                                              "requires {}.",
                                              fmt::join(found, ", "), xilinxHex8(target), xilinxHex8(read->idcodes.front())),
                                  Code::wrongChip});
    return std::unexpected(XilinxStop{"The JTAG chain can't be set up: " + chain.error().text() + ".", Code::toolFailed});
  }
  const auto& target_ = r.project.target;
  // The IDCODE check above concerns the chip on the board; this one compares the file with the
  // project's device and package, so a file built for another part is stopped even when the right
  // chip answers. The message reads the part name directly, relying on a mismatch being reported
  // only for a file that names one.
  if (!bitstream->partMatches(target_.device, target_.package))
    return std::unexpected(XilinxStop{fmt::format("{} was built for {}, the project's chip is {} (bitstream has {} hardware "
                                            "requires {}). Nothing was loaded.",
                                            r.bitstream, *bitstream->part, target_.device, *bitstream->part,
                                            xilinxHex8(chain->devices[std::size_t(chain->active)].idcode)),
                                Code::wrongChip});

  lines.add("JPROGRAM, CFG_IN, " + size + " bytes at " + NativeRun::megahertzText(rate) + ", JSTART");
  // The raw scan capability goes along so that the load can refuse a chain with other chips when
  // the firmware lacks it.
  const Xilinx7Configuration configuration{*chain, bool(info->capabilities & rawScansCapability)};
  const auto status =
      configuration.load(*bitstream, client, rate, NativeXilinxProgrammer::controlHertz, progress, stop);
  if (!status) return std::unexpected(status.error());
  lines.add("DONE high (status 0b" + binary(status->capture) + ").");
  return {};
}

}  // namespace

std::vector<std::string> NativeXilinxProgrammer::methodSummary(const std::string& bitstream) {
  return {"vxJTAG", "JPROGRAM", "CFG_IN", bitstream, "JSTART"};
}

std::expected<BuildRun, NativeXilinxProgrammer::Failure> NativeXilinxProgrammer::program(
    Request request, const NativeRun::LineHandler& line, const Progress& progress, std::stop_token stop) {
  auto& r = request;
  auto bytes = NativeRun::readBitstream(r.projectFolder, r.bitstream, readLimit);
  if (!bytes) {
    // No client exists yet to close the link, so it is closed here. The link may be null on this
    // path.
    if (r.link) r.link->close();
    return std::unexpected(bytes.error());
  }
  BuildRun run = NativeRun::recordFor(r.run, r.project);
  // Started after the file was read, so the reported duration leaves that reading out.
  const auto started = std::chrono::steady_clock::now();
  NativeRun::Lines lines(line);
  XilinxReporter report{{lines, toolName, {}, false}};
  // A request of 20 MHz runs at 15 MHz and one of 50 kHz at 100 kHz; the line written before the
  // load shows the clamped rate.
  const auto rate = std::clamp(r.hertz, lowestHertz, highestHertz);
  const auto timers = r.timers ? r.timers : std::make_shared<SerialQueue>("vxJTAG request limits");
  const auto client = VXJTAGClient::make(r.link, std::chrono::seconds(2), timers);
  client->prepare();
  lines.add(r.adapterName + ": native JTAG, " + r.bitstream + " (" + NativeRun::grouped(std::int64_t(bytes->size())) +
            " bytes)");
  // Success adds nothing to the report, and without an error or a cancellation finish records the
  // run as succeeded.
  if (const auto ended = runLoad(r, *bytes, *client, lines, rate, progress, stop); !ended)
    std::visit(Overloaded{
                   [&](const XilinxStop& s) { report.fail(s.sentence, s.code); },
                   [&](const LoadFailure& f) { report.loadFailure(f); },
                   [&](const ClientFailure& f) { report.clientFailure(f); },
               },
               ended.error());
  // Reached after success, failure and cancellation alike, before the log and record are written.
  client->close();
  return NativeRun::finish(std::move(run), r.projectFolder, std::move(report), methodSummary(r.bitstream), started);
}

}  // namespace quarnel
