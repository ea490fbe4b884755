// Programming without a programmer tool: a Gowin board whose FTDI channel
// is known is loaded through the MPSSE driver and the configuration engine,
// with the engine's lines and progress in the console.

#include "workspace/WorkspaceModel.hpp"

#include "boards/ChipIdentification.hpp"
#include "devices/DeviceDatabase.hpp"
#include "jtag/FTDIUSBLink.hpp"
#include "programmers/NativeGowinProgrammer.hpp"
#include "workspace/ChainCheck.hpp"
#include "workspace/ConsoleLine.hpp"

#include <algorithm>
#include <limits>

namespace quarnel {

using Style = ConsoleLine::Style;

// Holds what one native load needs: nativeLoadFor fills it on the model's side and loadNatively
// uses it up. loadNatively moves the opened link into the request and then moves the whole request
// out, so an instance serves a single load.
struct WorkspaceModel::NativeLoad {
  NativeFTDI::Route route;
  USBDevice device;
  NativeGowinProgrammer::Request request;
  Services::OpenFTDILink open;
};

namespace {

constexpr std::uint32_t defaultNativeHertz = 6'000'000;

// The default applies only without a setting and is lowered to the limit too: no setting with a
// limit of 2'500'000 gives 2'500'000, not 6'000'000. A negative setting becomes 0. The clamp works
// on 64 bits before the cast, so a large setting can't wrap round, provided the limit itself fits
// in 32 bits.
std::uint32_t clampedHertz(std::optional<std::int64_t> setting, std::int64_t highest) {
  if (!setting) return std::uint32_t(std::min<std::int64_t>(defaultNativeHertz, highest));
  return std::uint32_t(std::clamp<std::int64_t>(*setting, 0, highest));
}

std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const auto& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

}  // namespace

// Runs the board detection itself; a caller that already holds a detection result uses
// nativeRouteFor, so that route and device come from the same detection.
std::optional<NativeFTDI::Route> WorkspaceModel::nativeRoute(ProgrammingTarget target) const {
  if (!project.get()) return std::nullopt;
  return nativeRouteFor(target, detectProjectBoard());
}

std::optional<NativeFTDI::Route> WorkspaceModel::nativeRouteFor(ProgrammingTarget target,
                                                                const std::optional<DetectedBoard>& detected) const {
  // The flash target ends here, so SRAM is the one target that can get a route. A result therefore
  // also proves that a board was detected and a project is open, which nativeLoadFor relies on.
  if (target != ProgrammingTarget::sram || !detected || !project.get()) return std::nullopt;
  const auto& current = project.get()->project;
  if (!NativeFTDI::families().contains(current.target.family)) return std::nullopt;
  const auto settings = effectiveProgrammerSettings();
  return NativeFTDI::route(current.boardId, settings ? &*settings : nullptr, &detected->device);
}

// Goes from the most specific source to the least: the code written in the board's entry, then the
// code for that entry's target, then the code for the project's own target. No project or no
// database gives no code at all.
std::optional<std::uint32_t> WorkspaceModel::expectedIDCODE() const {
  const auto& database = DeviceDatabase::shared();
  if (!project.get() || !database) return std::nullopt;
  if (const auto entry = projectBoardEntry()) {
    // A code that is present but can't be parsed isn't an error; the search goes on with the
    // entry's target.
    if (entry->board.idcode)
      if (const auto idcode = ChipIdentification::parseIDCODE(*entry->board.idcode)) return idcode;
    if (const auto idcode = ChainCheck::expectedIDCODE(entry->board.target, *database)) return idcode;
  }
  return ChainCheck::expectedIDCODE(project.get()->project.target, *database);
}

std::uint32_t WorkspaceModel::nativeSRAMHertz() const {
  const auto settings = effectiveProgrammerSettings();
  // The limit here only protects the conversion to 32 bits: a setting of 5'000'000'000 becomes
  // 4'294'967'295 instead of wrapping to 705'032'704.
  return clampedHertz(settings ? settings->frequencyHz : std::nullopt, std::numeric_limits<std::uint32_t>::max());
}

// Builds the text for the user from the method's words and the clock in brackets. For SRAM a
// setting of 50 MHz is shown as 30 MHz, and no setting as 6 MHz.
std::string WorkspaceModel::nativeCommandText(const std::string& path, ProgrammingTarget target) const {
  const auto settings = effectiveProgrammerSettings();
  const auto setting = settings ? settings->frequencyHz : std::nullopt;
  if (target == ProgrammingTarget::sram)
    return joined(NativeGowinProgrammer::methodSummary(path, target, false)) + " (" +
           NativeGowinProgrammer::megahertzText(clampedHertz(setting, 30'000'000)) + ")";
  // An external SPI flash takes up to 6 MHz, the chips' own flash less.
  const auto idcode = expectedIDCODE();
  // The mask drops the top four bits, which hold the version in a JTAG IDCODE, so 0x1000081B
  // matches as well as 0x0000081B. An unknown code counts as no SPI flash and so gets the lower
  // limit below.
  const bool spiFlash = idcode && (*idcode & 0x0FFFFFFFu) == 0x0000081Bu;
  return joined(NativeGowinProgrammer::methodSummary(path, target, spiFlash)) + " (" +
         NativeGowinProgrammer::megahertzText(clampedHertz(setting, spiFlash ? 6'000'000 : 2'500'000)) + ")";
}

// Turns raw progress into console text, or nothing when there is no news. It remembers what it
// last printed, so calls must arrive in order and one instance belongs to one load.
std::optional<std::string> WorkspaceModel::NativeLoadLines::progress(std::int64_t done, std::int64_t total,
                                                                     GowinConfiguration::Phase phase) {
  using Phase = GowinConfiguration::Phase;
  if (phase == Phase::write) {
    // A total of zero counts as finished, which also avoids dividing by zero. A count beyond the
    // total stays at 100.
    const int percent = total <= 0 ? 100 : int(std::clamp<std::int64_t>(done * 100 / total, 0, 100));
    // Prints in steps of at least five points: after 10 %, the values 11 to 14 are dropped and 15
    // is printed. 100 always passes, so the end shows even after 98.
    if (percent < lastPercent + 5 && percent != 100) return std::nullopt;
    lastPercent = percent;
    const auto* what = flash ? "Writing the flash\u2026 " : "Loading the bitstream into the FPGA\u2026 ";
    // The carriage return moves back to the start of the line, so each percentage can replace the
    // one before it instead of adding a line.
    return "\r" + ConsoleLine::text(Style::command, what + std::to_string(percent) + " %");
  }
  // The other phases are announced once, however often they report. Writing has returned above and
  // leaves lastPhase as it was.
  if (lastPhase == phase) return std::nullopt;
  lastPhase = phase;
  switch (phase) {
    case Phase::erase: return ConsoleLine::text(Style::command, "Erasing the flash\u2026");
    case Phase::verify: return ConsoleLine::text(Style::command, "Reading the flash data back\u2026");
    case Phase::reload: return ConsoleLine::text(Style::command, "Restarting the FPGA from its flash\u2026");
    case Phase::write: break;
  }
  return std::nullopt;
}

// A null result means this run can't go natively, not that it failed. Flash data, a data-only run
// and a missing route all end that way, before anything is opened.
std::shared_ptr<WorkspaceModel::NativeLoad> WorkspaceModel::nativeLoadFor(
    ProgrammingTarget target, const std::optional<DetectedBoard>& detected, const std::string& bitstream,
    const std::vector<FlashDataImage>& images, bool dataOnly) const {
  // Flash data goes natively only with a native flash write, which isn't built yet.
  if (!images.empty() || dataOnly) return nullptr;
  const auto route = nativeRouteFor(target, detected);
  if (!route) return nullptr;
  // The detected board and the project are used from here on without a check, because
  // nativeRouteFor gives no route when either is missing.
  auto native = std::make_shared<NativeLoad>(NativeLoad{*route, detected->device, {}, services_.openFTDILink});
  auto& load = *native;
  // An opener supplied by the services takes precedence. The default one wraps FTDIUSBLink and
  // reduces its error to text, the form loadNatively prints.
  if (!load.open)
    load.open = [](const USBDevice& device, std::int64_t channel)
        -> std::expected<std::unique_ptr<MPSSELink>, std::string> {
      auto link = FTDIUSBLink::openDevice(device, channel);
      if (!link) return std::unexpected(link.error().message());
      return std::move(*link);
    };
  auto& request = load.request;
  request.project = project.get()->project;
  request.projectFolder = rootURL;
  request.bitstream = bitstream;
  request.value = route->value;
  request.direction = route->direction;
  request.adapterName = detected->device.product.value_or("FTDI");
  request.expectedIDCODE = expectedIDCODE();
  request.hertz = nativeSRAMHertz();
  request.target = target;
  const auto settings = effectiveProgrammerSettings();
  // Verification means three passes of reading back; with it switched off, or without settings,
  // there are none.
  request.readBackPasses = settings && settings->verify ? 3 : 0;
  request.run = lastRun.get();
  request.configuration = services_.gowinConfiguration;
  return native;
}

// No value means the channel couldn't be opened and nothing was sent, so the caller can still use
// the other tool. Otherwise programming was tried, and the returned function must be called with
// the model to end the run, after success and failure alike.
std::optional<std::function<void(WorkspaceModel&)>> WorkspaceModel::loadNatively(
    NativeLoad& load, const std::shared_ptr<RunFeed>& feed, const std::weak_ptr<WorkspaceModel>& weak,
    std::stop_token stop) {
  // Text reaches the console through the feed, not directly from this function. The weak pointer
  // keeps waiting lines from holding the workspace alive, and a closed workspace drops them.
  const auto write = [feed, weak](std::string text) {
    feed->push([weak, text = std::move(text)] {
      if (const auto self = weak.lock(); self && !self->closed_) self->console.append(text);
    });
  };
  auto link = load.open(load.device, load.route.channel);
  if (!link) {
    write(ConsoleLine::text(Style::command, "The FTDI chip's JTAG channel couldn't be opened (" + link.error() +
                                                "): programming through openFPGALoader."));
    return std::nullopt;
  }
  load.request.link = std::move(*link);
  // Only the main executor touches the progress state, in the order pushed.
  const auto lines = std::make_shared<NativeLoadLines>(NativeLoadLines{load.request.target == ProgrammingTarget::flash});
  const auto progress = [feed, weak, lines](std::int64_t done, std::int64_t total, GowinConfiguration::Phase phase) {
    // The raw numbers are queued and thinned out only when the call runs; deciding earlier would
    // touch the progress state outside the main executor.
    feed->push([weak, lines, done, total, phase] {
      const auto self = weak.lock();
      if (!self || self->closed_) return;
      if (const auto line = lines->progress(done, total, phase)) self->console.append(*line);
    });
  };
  auto result = NativeGowinProgrammer::program(
      std::move(load.request), [&](const std::string& line) { write(line + "\n"); }, progress, stop);
  if (result)
    return [run = std::move(*result)](WorkspaceModel& model) { model.finishProgramming(run, std::nullopt, std::nullopt); };
  // A missing bitstream gets the model's own wording; other failures speak through their own
  // message.
  const bool noBitstream = std::holds_alternative<NativeGowinProgrammer::Failure::NoBitstream>(result.error().value);
  return [text = noBitstream ? std::string(noBitstreamYetText) : result.error().message()](WorkspaceModel& model) {
    model.finishProgramming(std::nullopt, text, std::nullopt);
  };
}

}  // namespace quarnel
