/*
 * Reads the chip on a JTAG chain and matches it against the boards a USB device or Wi-Fi adapter
 * may be. `identify` goes from the adapter's own protocol over a known FTDI channel to the outside
 * tools, and a route either settles the answer or leaves it to the next. The tool runs of both
 * identifications pass through `chipsOfRun`, which separates an empty chain from a run that
 * failed. `resultOf` then builds the result that the notice functions put into words. A result
 * without a chip means that nothing answered, while a `Failure` means that the question couldn't
 * be asked properly.
 */
#include "programmers/ChipIdentifier.hpp"

#include "jtag/JTAGProbe.hpp"
#include "jtag/MPSSEJTAG.hpp"
#include "jtag/OpenOCD.hpp"
#include "jtag/VXJTAGClient.hpp"
#include "programmers/NativeFTDI.hpp"
#include "support/ListText.hpp"
#include "support/SearchText.hpp"
#include "support/SerialQueue.hpp"
#include "support/TextLines.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>

namespace quarnel {

namespace {

using Chip = ChipIdentification::Chip;
using Identified = std::expected<std::optional<ChipIdentifier::Result>, ChipIdentifier::Failure>;

constexpr std::uint16_t vxjtagVendor = 0x1209;
constexpr std::uint16_t vxjtagProduct = 0x5306;
// The refusal that `identify` reports as a chain without chips instead of as a failure.
constexpr std::uint8_t tdoStuckStatus = 6;

ChipIdentifier::Failure didntRun(std::string_view tool, std::string text) {
  return {ChipIdentifier::Failure::DidntRun{std::string(tool), std::move(text)}};
}

ChipIdentifier::Failure noTool(std::string_view tool) { return {ChipIdentifier::Failure::NoTool{std::string(tool)}}; }

// The words of a native chain read that are chips: a word of zeros is a
// device in bypass, all ones the end of the chain. The index counts the
// dropped words, as the chain holds them.
std::vector<Chip> chipsOf(const std::vector<std::uint32_t>& words) {
  std::vector<Chip> chips;
  for (std::size_t i = 0; i < words.size(); ++i)
    if (words[i] != 0 && words[i] != 0xFFFFFFFFu) {
      Chip chip;
      // For the words {0, 0x12345678, 0xFFFFFFFF} the one chip kept has index 1, not 0.
      chip.index = std::int64_t(i);
      chip.idcode = words[i];
      chips.push_back(std::move(chip));
    }
  return chips;
}

// Matching sees the whole chain, but only the first chip is kept to be named in the alerts. With
// no chips `chip` stays empty, and the notice functions check for that before they read it.
ChipIdentifier::Result resultOf(const std::vector<Chip>& chips, const std::vector<std::string>& candidates,
                                const BoardLibrary& library, const DeviceDatabase* database, std::string output,
                                std::string_view tool) {
  return {ChipIdentification::boardsMatching(chips, candidates, library, database),
          chips.empty() ? std::nullopt : std::optional(chips.front()), std::move(output), std::string(tool)};
}

// The board already taken comes first, so its route and its arguments are tried before those of
// the others. It appears twice when it is also a candidate; `identify` drops the repeated argument
// list that follows from this.
std::vector<std::string> boardAndCandidates(const BoardDetection::Detected& detected) {
  std::vector<std::string> ids;
  if (detected.board) ids.push_back(*detected.board);
  ids.insert(ids.end(), detected.candidates.begin(), detected.candidates.end());
  return ids;
}

// The pointer leads into `library.entries`, so it holds only as long as the library lives and its
// entries don't move. It is null for an unknown id, which callers must check.
const BoardLibrary::Entry* firstEntry(const std::string& id, const BoardLibrary& library) {
  const auto found = std::ranges::find_if(library.entries, [&](const auto& entry) { return entry.board.id == id; });
  return found == library.entries.end() ? nullptr : &*found;
}

bool hasJTAGIDCODE(const BoardLibrary::Entry& entry) {
  return !ChipIdentification::familiesWithoutJTAGIdentification().contains(entry.board.target.family);
}

// Why a finished run can't be trusted: its limit ended it, a signal did,
// or it said it failed. Then "no chip" is never concluded from it.
std::expected<std::vector<Chip>, std::string> chipsOfRun(const ChipIdentifier::ToolRun& run, std::vector<Chip> chips,
                                                         std::chrono::seconds limit) {
  // A run without an exit status goes in as -1, so it can't pass for one that exited with 0. This
  // check comes first: chips it accepts are returned even from a run that hit its limit, and the
  // branches below only choose the words for a refusal.
  const auto checked = ChipIdentification::detectionResult(run.status.value_or(-1), std::move(chips), run.output);
  if (checked) return *checked;
  // Tested before the missing status, because a run that timed out has no status either and would
  // be reported as ended by a signal. With a limit of 10 s and a last line "x" the text is "it
  // didn't finish within 10 s: x"; without a last line it ends in a full stop.
  if (run.timedOut) {
    const auto& last = checked.error().lastLine;
    return std::unexpected(fmt::format("it didn't finish within {} s", limit.count()) +
                           (last.empty() ? std::string(".") : ": " + last));
  }
  if (!run.status) return std::unexpected(checked.error().lastLine.empty() ? std::string("it was ended by a signal.")
                                                                          : "it was ended: " + checked.error().lastLine);
  return std::unexpected(checked.error().message());
}

// The limit given here should also be the one handed to `chipsOfRun`, which names it in its
// sentence about a run that didn't finish.
Runner::Request toolRequest(const std::filesystem::path& tool, std::vector<std::string> arguments,
                            std::chrono::seconds limit) {
  Runner::Request request;
  request.executable = tool;
  request.arguments = std::move(arguments);
  request.timeout = limit;
  return request;
}

}  // namespace

std::string ChipIdentifier::Failure::message() const {
  return std::visit(
      [](const auto& failure) -> std::string {
        // The choice is made at compile time for each alternative of the variant. A third kind of
        // failure would land in the last branch and be worded as a tool that wasn't found.
        if constexpr (std::is_same_v<std::decay_t<decltype(failure)>, DidntRun>)
          return failure.tool + " didn't run: " + failure.text;
        else
          return failure.tool + " wasn't found. Install the toolchain in Settings \u25B8 Toolchains.";
      },
      value);
}

std::expected<ChipIdentifier::ToolRun, std::string> ChipIdentifier::runCollectingOutput(const Runner::Request& request,
                                                                                       std::stop_token stop) {
  std::mutex lock;
  std::string out;
  std::string err;
  // Both streams share one collector, and the lock keeps each append whole if lines arrive on
  // different threads.
  const auto collect = [&](const Runner::Line& line) {
    const std::scoped_lock guard(lock);
    (line.stream == Runner::Stream::standardError ? err : out) += line.text + "\n";
  };
  const auto result = Runner::run(request, collect, std::move(stop));
  if (!result) return std::unexpected(result.error().message());
  ToolRun run;
  // Only a normal exit within the limit sets the status. A signal and a timeout both leave it
  // empty, and `timedOut` tells the two apart.
  if (const auto* exited = std::get_if<Runner::Exited>(&result->termination); exited && !result->timedOut)
    run.status = exited->status;
  run.timedOut = result->timedOut;
  // The order in which lines of the two streams arrived is lost: "a" on standard output and "b" on
  // standard error become "a", an empty line and "b", whichever came first.
  run.output = out + "\n" + err;
  return run;
}

// The path of an outside tool is looked at only once its route is reached, so a missing tool is no
// failure for a device that a native route has already answered.
std::expected<ChipIdentifier::Result, ChipIdentifier::Failure> ChipIdentifier::identify(
    const BoardDetection::Detected& detected, const BoardLibrary& library, const DeviceDatabase* database,
    const std::optional<std::filesystem::path>& openFPGALoader, const std::optional<std::filesystem::path>& openocd,
    std::stop_token stop) const {
  const auto& device = detected.device;
  // Matches against the candidates alone. A board in `detected.board` that isn't among them can
  // steer the routes below, but it can't be the reason for a match.
  const auto result = [&](const std::vector<Chip>& chips, std::string output, std::string_view tool) {
    return resultOf(chips, detected.candidates, library, database, std::move(output), tool);
  };

  // The adapter's own protocol, when it speaks it.
  if (openNative && device.vendorID == vxjtagVendor && device.productID == vxjtagProduct &&
      std::ranges::find(device.interfaces, "vxjtag native") != device.interfaces.end()) {
    auto link = openNative(device);
    if (!link) {
      // Only an adapter that wasn't found falls through to the later routes. One that is in use,
      // or fails to open in another way, ends the identification here with its own reason.
      if (std::holds_alternative<ByteLink::Failure::InUse>(link.error().value))
        return std::unexpected(didntRun(vxjtagTool, "another program is using the vxJTAG (stop its live pins first)"));
      if (!std::holds_alternative<ByteLink::Failure::NotFound>(link.error().value))
        return std::unexpected(didntRun(vxjtagTool, link.error().message()));
    } else {
      const auto client = VXJTAGClient::make(*link, std::chrono::seconds(2),
                                             timers ? timers : std::make_shared<SerialQueue>("vxJTAG request limits"));
      client->prepare();
      // Gathers a failed clock setting and a failed chain read in one value, so that the single
      // `close` below runs on both paths as well as after success. The clock is set first, and the
      // chain isn't read if that fails.
      auto read = [&]() -> std::expected<std::vector<std::uint32_t>, VXJTAGClient::Failure> {
        if (auto clock = client->setTCK(1'000'000); !clock) return std::unexpected(clock.error());
        auto chain = client->detectChain();
        if (!chain) return std::unexpected(chain.error());
        return chain->idcodes;
      }();
      // Closed before anyone may open the adapter again.
      client->close();
      // A chain that was read is final here even when it holds no chips; the FTDI route below
      // passes an empty one on to the tools instead.
      if (read) return result(chipsOf(*read), "", vxjtagTool);
      // Unwraps the failure in two steps, each giving null when it is of another kind, so only a
      // refusal by the adapter reaches the status comparison. That one status counts as an answer
      // of "no chips"; the rest is reported as a failure.
      const auto* protocol = std::get_if<VXJTAG::ProtocolError>(&read.error().value);
      const auto* refused = protocol ? std::get_if<VXJTAG::ProtocolError::Refused>(&protocol->value) : nullptr;
      if (refused && refused->status == tdoStuckStatus) return result({}, "", vxjtagTool);
      return std::unexpected(didntRun(vxjtagTool, read.error().message()));
    }
  }

  // A board whose FTDI channel is known is read natively; an empty chain
  // or any trouble leaves it to the tools.
  if (openFTDI)
    if (const auto route = NativeFTDI::routeForCandidates(boardAndCandidates(detected), library.entries, &device))
      if (auto link = openFTDI(device, route->channel)) {
        // The link is moved into `jtag`, so from here on the adapter is released through
        // `jtag.close()`.
        MPSSEJTAG jtag(std::move(*link), route->value, route->direction, std::chrono::seconds(2), std::nullopt, 0, 65536);
        const auto opened = jtag.open();
        // The chain is read only after a successful open, but `close` is called either way, and
        // before a tool below may need the same device.
        const auto read = opened ? jtag.detectChain() : std::unexpected(opened.error());
        jtag.close();
        if (read)
          if (const auto chips = chipsOf(read->idcodes); !chips.empty()) return result(chips, "", ftdiTool);
      }

  // Each path in this branch returns, so a probe that needs openocd is never handed to
  // openFPGALoader, not even when openocd is missing or its run fails.
  if (const auto probe = JTAGProbe::fromUSB(device); probe && JTAGProbe::cmsisDAPNeedsOpenOCD(device)) {
    if (!openocd) return std::unexpected(noTool(openocdTool));
    // When the dialect can't be told, the default one is used and the run goes ahead.
    const auto dialect = OpenOCD::detectDialect(*openocd).value_or(OpenOCD::Dialect{});
    const auto ran = run(toolRequest(*openocd, OpenOCD::commandLineArguments(*probe, device.serial, dialect), usbTimeLimit),
                         stop);
    if (!ran) return std::unexpected(didntRun(openocdTool, ran.error()));
    auto chips = chipsOfRun(*ran, ChipIdentification::parseScanOutput(ran->output), usbTimeLimit);
    if (!chips) return std::unexpected(didntRun(openocdTool, chips.error()));
    return result(*chips, ran->output, openocdTool);
  }

  if (!openFPGALoader) return std::unexpected(noTool(openFPGALoaderTool));
  // Holds each distinct argument list once, in the order of the boards. Boards that would be
  // probed with the same command share one run.
  std::vector<std::vector<std::string>> lists;
  for (const auto& id : boardAndCandidates(detected)) {
    const auto* entry = firstEntry(id, library);
    // A board skipped here adds no run of its own, but it stays among the candidates that the chip
    // is matched against.
    if (!entry || !hasJTAGIDCODE(*entry) || !entry->board.programmer || entry->board.programmer->tool != "openFPGALoader")
      continue;
    auto arguments = ChipIdentification::probeArguments(&*entry->board.programmer, &device);
    if (std::ranges::find(lists, arguments) == lists.end()) lists.push_back(std::move(arguments));
  }
  // Keeps the loop below from having nothing to run. `last` would then still hold its initial
  // empty list, which reads as a chain without chips though no tool had looked.
  if (lists.empty()) lists.push_back(ChipIdentification::probeArguments(nullptr, &device));
  // Cuts from the end, so the board already taken keeps its place. With five lists the first three
  // run, which bounds the wait at about 3 × 10 s.
  if (lists.size() > mostAttempts) lists.resize(mostAttempts);
  std::expected<std::vector<Chip>, std::string> last;
  std::string output;
  // A failed run and an empty chain both lead to the next list; only a tool that can't start ends
  // the loop with an error. If no run finds a chip, the last one decides: a failure followed by an
  // empty chain is reported as no chip, the reverse order as a failure. `output` always belongs to
  // that same run.
  for (const auto& arguments : lists) {
    const auto ran = run(toolRequest(*openFPGALoader, arguments, usbTimeLimit), stop);
    if (!ran) return std::unexpected(didntRun(openFPGALoaderTool, ran.error()));
    output = ran->output;
    last = chipsOfRun(*ran, ChipIdentification::parseDetectTable(ran->output), usbTimeLimit);
    if (last && !last->empty()) break;
  }
  if (!last) return std::unexpected(didntRun(openFPGALoaderTool, last.error()));
  return result(*last, output, openFPGALoaderTool);
}

std::expected<ChipIdentifier::Result, ChipIdentifier::Failure> ChipIdentifier::identifyAdapter(
    const NetworkJTAGAdapter& adapter, const ProgrammerSettings* settings, const std::vector<std::string>& candidates,
    const BoardLibrary& library, const DeviceDatabase* database,
    const std::optional<std::filesystem::path>& openFPGALoader, const std::optional<std::filesystem::path>& openocd,
    std::stop_token stop) const {
  std::optional<Runner::Request> request;
  // `tool` must change together with `request`: it names the tool in failures and also picks the
  // parser for the output below.
  std::string_view tool = openFPGALoaderTool;
  // openFPGALoader is preferred whenever the adapter's settings give arguments for it; openocd is
  // used only when they don't and the adapter offers a VPI probe.
  if (auto arguments = ChipIdentification::adapterProbeArguments(settings, adapter)) {
    if (!openFPGALoader) return std::unexpected(noTool(openFPGALoaderTool));
    request = toolRequest(*openFPGALoader, std::move(*arguments), wifiTimeLimit);
  } else if (const auto probe = adapter.vpiProbe()) {
    tool = openocdTool;
    if (!openocd) return std::unexpected(noTool(openocdTool));
    const auto dialect = OpenOCD::detectDialect(*openocd).value_or(OpenOCD::Dialect{});
    request = toolRequest(*openocd, OpenOCD::commandLineArguments(*probe, std::nullopt, dialect), wifiTimeLimit);
  } else {
    return std::unexpected(noTool(openFPGALoaderTool));
  }
  const auto ran = run(*request, stop);
  if (!ran) return std::unexpected(didntRun(tool, ran.error()));
  // The two tools print what they find in different forms, so the parser has to follow the tool
  // that ran.
  auto chips = chipsOfRun(*ran,
                          tool == openocdTool ? ChipIdentification::parseScanOutput(ran->output)
                                              : ChipIdentification::parseDetectTable(ran->output),
                          wifiTimeLimit);
  if (!chips) return std::unexpected(didntRun(tool, chips.error()));
  return resultOf(*chips, candidates, library, database, ran->output, tool);
}

// The same conditions decide in `identify` whether a board adds an argument list, so the two need
// to change together. An unknown id gives false.
bool ChipIdentifier::canIdentify(const std::string& boardID, const BoardLibrary& library) {
  const auto* entry = firstEntry(boardID, library);
  return entry && hasJTAGIDCODE(*entry) && entry->board.programmer && entry->board.programmer->tool == "openFPGALoader";
}

std::string ChipIdentifier::boardName(const std::string& boardID, const BoardLibrary& library) {
  const auto* entry = firstEntry(boardID, library);
  return entry ? entry->board.name : boardID;
}

IdentifyNotice ChipIdentifier::toolFailureNotice(const Failure& failure) {
  return IdentifyNotice{.title = std::string(failedTitle), .message = failure.message()};
}

// Takes the outcomes in turn, and whatever is left after the three tests is worded as no answer.
// That last part also draws on the tool's output and on the candidates to suggest a cause.
std::optional<IdentifyNotice> ChipIdentifier::resultText(const Result& result, const BoardDetection::Detected& detected,
                                                         const BoardLibrary& library) {
  using Outcome = ChipIdentification::Outcome;
  // Pads to eight digits, so 0x1234 is shown as 0x00001234.
  const auto idcode = [](const Chip& chip) { return fmt::format("0x{:08x}", chip.idcode); };
  const auto names = [&](const std::vector<std::string>& ids) {
    std::vector<std::string> shown;
    for (const auto& id : ids) shown.push_back(boardName(id, library));
    return alternativesText(shown);
  };
  if (const auto* identified = std::get_if<Outcome::Identified>(&result.outcome.value)) {
    if (!result.chip) return std::nullopt;
    return IdentifyNotice{.title = "It's a " + boardName(identified->board, library),
                          .message = "The chip answered with IDCODE " + idcode(*result.chip) + " (" +
                                     ChipIdentification::describe(*result.chip) +
                                     "). Quarnel remembers this board for this USB port."};
  }
  if (const auto* narrowed = std::get_if<Outcome::Narrowed>(&result.outcome.value)) {
    if (!result.chip) return std::nullopt;
    return IdentifyNotice{.title = "Still Several Boards",
                          .message = "The chip (" + ChipIdentification::describe(*result.chip) + ", IDCODE " +
                                     idcode(*result.chip) + ") fits " + names(narrowed->boards) +
                                     ", so the chip can't tell them apart. Choose the board yourself: Start a Project "
                                     "on the welcome screen, or the board menu in a project window's toolbar."};
  }
  // This outcome carries its own chip, so `result.chip` needs no check here.
  if (const auto* none = std::get_if<Outcome::NoMatch>(&result.outcome.value))
    return IdentifyNotice{.title = "None of These Boards",
                          .message = "The chip is " + ChipIdentification::describe(none->chip) + " (IDCODE " +
                                     idcode(none->chip) +
                                     "), which none of the boards for this USB adapter has. It may be a board Quarnel "
                                     "doesn't know: add it in Window \u25B8 Boards."};
  std::string message;
  const auto lines = splitTextLines(result.output, false);
  // Searches from the end, so of several lines that mention an error the last is quoted. The
  // native routes leave the output empty and so get the general advice on power and jumpers.
  const auto errorLine = std::find_if(lines.rbegin(), lines.rend(), [](std::string_view line) {
    return containsFolded(line, "error");
  });
  if (errorLine != lines.rend())
    message = result.tool + " found no chip on the JTAG chain: " + std::string(*errorLine);
  else
    message = result.tool + " found no chip on the JTAG chain. Check the board's power and, on boards with a JTAG "
                            "switch or jumper, that JTAG is selected.";
  // A silent chain doesn't rule out a board that has no JTAG IDCODE, so those candidates are named
  // as a possible explanation. Ids that the library doesn't know are left out.
  std::vector<std::string> withoutJTAG;
  for (const auto& id : detected.candidates)
    if (const auto* entry = firstEntry(id, library); entry && !hasJTAGIDCODE(*entry)) withoutJTAG.push_back(id);
  if (!withoutJTAG.empty())
    message += " If it's the " + names(withoutJTAG) +
               ": that board has no JTAG chip to answer. Start a project for it and choose it in the board menu.";
  return IdentifyNotice{.title = "No Chip Answered", .message = std::move(message)};
}

// Words each outcome behind a Wi-Fi adapter, not just silence. The missing chip must be handled
// first, since the lines after it read `result.chip` unchecked.
IdentifyNotice ChipIdentifier::noAnswerNotice(const Result& result, const std::string& adapter, const std::string& board) {
  if (!result.chip)
    return IdentifyNotice{.title = "No Chip Answered",
                          .message = "No chip answered behind " + adapter +
                                     ". Check that the board is switched on and that TDO and GND are wired to its JTAG "
                                     "header."};
  const auto idcode = fmt::format("0x{:08x}", result.chip->idcode);
  const auto chip = ChipIdentification::describe(*result.chip);
  using Outcome = ChipIdentification::Outcome;
  // A narrowed outcome is worded like an identified one: the name shown is the caller's `board`,
  // not one taken from the outcome.
  if (std::holds_alternative<Outcome::Identified>(result.outcome.value) ||
      std::holds_alternative<Outcome::Narrowed>(result.outcome.value))
    return IdentifyNotice{.title = "It's the " + board,
                          .message = "The chip behind " + adapter + " answered with IDCODE " + idcode + " (" + chip + ")."};
  return IdentifyNotice{.title = "Another Chip Answered",
                        .message = "The chip behind " + adapter + " is " + chip + " (IDCODE " + idcode + "), not the " +
                                   board + "'s. Check which board the adapter is wired to."};
}

}  // namespace quarnel
