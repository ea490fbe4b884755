// Programming without a programmer tool: a 7-series chip behind the vxJTAG
// adapter's native interface, and a Gowin board whose FTDI channel is
// known through the MPSSE driver, each through its configuration engine,
// with the engine's lines and progress in the console.

#include "workspace/ProgrammingModel.hpp"

#include "boards/ChipIdentification.hpp"
#include "configuration/GowinFlashChip.hpp"
#include "devices/DeviceDatabase.hpp"
#include "jtag/FTDIUSBLink.hpp"
#include "support/Files.hpp"
#include "jtag/VXJTAGUSBLink.hpp"
#include "programmers/NativeGowinProgrammer.hpp"
#include "programmers/NativeXilinxProgrammer.hpp"
#include "workspace/ChainCheck.hpp"
#include "workspace/ConsoleLine.hpp"
#include "workspace/ProjectBoardModel.hpp"
#include "workspace/RunFeed.hpp"
#include "workspace/WorkspaceContext.hpp"

#include <algorithm>
#include <limits>

namespace quarnel {

using Style = ConsoleLine::Style;

// Gathers what one native run needs, so that loadNatively can work from it alone. nativeLoadFor
// fills it and loadNatively uses it up, moving the opened link into the request and the request
// into the engine, so one load serves one run. The alternative held in value decides which engine
// runs.
struct ProgrammingModel::NativeLoad {
  struct FTDI {
    NativeFTDI::Route route;
    NativeGowinProgrammer::Request request;
    WorkspaceServices::OpenFTDILink open;
    /// Why the run ends before the channel opens (a data file unreadable).
    std::optional<std::string> refusal;
  };
  struct VXJTAG {
    NativeXilinxProgrammer::Request request;
    WorkspaceServices::OpenNativeLink open;
  };
  USBDevice device;
  std::variant<FTDI, VXJTAG> value;
};

namespace {

// The clock used when the programmer settings give none; a lower ceiling still cuts it down.
constexpr std::uint32_t defaultNativeHertz = 6'000'000;
constexpr std::uint32_t spiFlashHertz = 6'000'000;
constexpr std::uint16_t vxjtagVendorID = 0x1209;
constexpr std::uint16_t vxjtagProductID = 0x5306;

// The ceiling must fit 32 bits for the casts to keep the value. With a ceiling of 2'500'000, a
// setting of 10'000'000 gives 2'500'000, and so does no setting, because the 6 MHz default is cut
// as well. A negative setting becomes 0, and 0 is passed on as it is.
std::uint32_t clampedHertz(std::optional<std::int64_t> setting, std::int64_t highest) {
  if (!setting) return std::uint32_t(std::min<std::int64_t>(defaultNativeHertz, highest));
  return std::uint32_t(std::clamp<std::int64_t>(*setting, 0, highest));
}

// The mask drops the top four bits, which hold the chip's version in a JTAG IDCODE, so 0x0000081B
// and 0x1000081B both match. An unknown IDCODE counts as not a GW2A.
bool isGW2A(std::optional<std::uint32_t> idcode) { return idcode && (*idcode & 0x0FFFFFFFu) == 0x0000081Bu; }

// Joins with single spaces and quotes nothing, so the result is for reading in the console or a
// preview, not for a shell.
std::string joined(const std::vector<std::string>& words) {
  std::string text;
  for (const auto& word : words) text += (text.empty() ? "" : " ") + word;
  return text;
}

}  // namespace

// Looks for the project's board anew on each call. A caller that already has a detection should
// use nativeRouteFor, so that its decision and its run concern the same device.
std::optional<ProgrammingModel::NativeRoute> ProgrammingModel::nativeRoute(ProgrammingTarget target) const {
  if (!context_.project.get()) return std::nullopt;
  return nativeRouteFor(target, projectBoard_.detectProjectBoard());
}

// An empty result means that the target has no native way and is left to the programmer tool. The
// vxJTAG case is tested first and covers only the SRAM of a xilinx7 project; everything else must
// pass the FTDI tests below.
std::optional<ProgrammingModel::NativeRoute> ProgrammingModel::nativeRouteFor(
    ProgrammingTarget target, const std::optional<DetectedBoard>& detected) const {
  if (!detected || !context_.project.get()) return std::nullopt;
  const auto& current = context_.project.get()->project;
  const auto& device = detected->device;
  // Older vxJTAG firmware has no native interface and goes through openocd.
  if (target == ProgrammingTarget::sram && current.target.family == "xilinx7" && device.vendorID == vxjtagVendorID &&
      device.productID == vxjtagProductID &&
      std::ranges::find(device.interfaces, VXJTAGUSBLink::interfaceName) != device.interfaces.end())
    return NativeRoute{NativeRoute::VXJTAG{}};
  if (!NativeFTDI::families().contains(current.target.family)) return std::nullopt;
  // A flash goes natively on the boards whose flash Quarnel writes, when the
  // chip has a way to it: a GW2A's SPI flash or a GW1N's own.
  if (target == ProgrammingTarget::flash) {
    // Flash needs a known IDCODE as well as a listed board, since the IDCODE tells which of the
    // two flash kinds the chip has. Without one there is no native route, while SRAM skips this
    // test altogether.
    const auto idcode = expectedIDCODE();
    if (!current.boardId || !NativeFTDI::flashBoards().contains(*current.boardId)) return std::nullopt;
    if (!isGW2A(idcode) && !(idcode && GowinFlashChip::forIDCODE(*idcode))) return std::nullopt;
  }
  const auto settings = projectBoard_.effectiveProgrammerSettings();
  const auto route = NativeFTDI::route(current.boardId, settings ? &*settings : nullptr, &device);
  if (!route) return std::nullopt;
  return NativeRoute{*route};
}

// Goes from the most specific source to the least: the IDCODE written in the board's entry, the
// one the database gives for that board's target, then the one for the project's own target. An
// entry whose text doesn't parse falls through to the next source. Without a loaded database the
// result is empty even if the board states an IDCODE.
std::optional<std::uint32_t> ProgrammingModel::expectedIDCODE() const {
  const auto& database = DeviceDatabase::shared();
  if (!context_.project.get() || !database) return std::nullopt;
  if (const auto entry = projectBoard_.projectBoardEntry()) {
    if (entry->board.idcode)
      if (const auto idcode = ChipIdentification::parseIDCODE(*entry->board.idcode)) return idcode;
    if (const auto idcode = ChainCheck::expectedIDCODE(entry->board.target, *database)) return idcode;
  }
  return ChainCheck::expectedIDCODE(context_.project.get()->project.target, *database);
}

// The ceiling here is only what 32 bits can hold, so a setting of 20'000'000 is passed on
// unchanged and no setting gives 6 MHz. nativeCommandText works out its SRAM clocks separately,
// with its own ceilings.
std::uint32_t ProgrammingModel::nativeSRAMHertz() const {
  const auto settings = projectBoard_.effectiveProgrammerSettings();
  return clampedHertz(settings ? settings->frequencyHz : std::nullopt, std::numeric_limits<std::uint32_t>::max());
}

// The ceiling follows the chip, so the same setting can give different clocks: 10 MHz becomes 6
// MHz on a GW2A, and maxPageHertz on a chip with its own flash if that is lower.
std::uint32_t ProgrammingModel::nativeFlashHertz() const {
  const auto settings = projectBoard_.effectiveProgrammerSettings();
  const auto setting = settings ? settings->frequencyHz : std::nullopt;
  // An external SPI flash takes up to 6 MHz; a chip's own flash pages go
  // at most as fast as that chip was checked with.
  const auto idcode = expectedIDCODE();
  if (isGW2A(idcode)) return clampedHertz(setting, spiFlashHertz);
  const auto chip = idcode ? GowinFlashChip::forIDCODE(*idcode) : std::nullopt;
  // When the chip isn't known, the ceiling is 2.5 MHz, which also cuts the 6 MHz default.
  return clampedHertz(setting, chip ? chip->maxPageHertz : 2'500'000);
}

// Describes the native run in words where the tool path would show a command line. It opens no
// device and reads no file. The route is looked up again here, so the text follows the board
// connected at the time of the call.
std::string ProgrammingModel::nativeCommandText(const std::string& path, ProgrammingTarget target,
                                              const std::vector<FlashDataImage>& images, bool dataOnly) const {
  const auto settings = projectBoard_.effectiveProgrammerSettings();
  const auto setting = settings ? settings->frequencyHz : std::nullopt;
  const auto route = nativeRoute(target);
  if (route && std::holds_alternative<NativeRoute::VXJTAG>(route->value))
    return joined(NativeXilinxProgrammer::methodSummary(path)) + " (" +
           NativeRun::megahertzText(clampedHertz(setting, NativeXilinxProgrammer::highestHertz)) + ")";
  if (target == ProgrammingTarget::sram)
    return joined(NativeGowinProgrammer::methodSummary(path, target, false)) + " (" +
           NativeRun::megahertzText(clampedHertz(setting, 30'000'000)) + ")";
  const auto clock = " (" + NativeRun::megahertzText(nativeFlashHertz()) + ")";
  std::vector<GowinConfiguration::FlashRegion> regions;
  // The data bytes stay empty because the text needs only each image's name and offset.
  for (const auto& image : images) regions.push_back({FlashData::imageName(image), image.offset, {}});
  // A data-only run leaves out the bitstream, so its summary is built from the regions alone and
  // path goes unused.
  if (dataOnly) return joined(NativeGowinProgrammer::flashDataSummary(regions)) + clock;
  auto text = joined(NativeGowinProgrammer::methodSummary(path, target, isGW2A(expectedIDCODE()))) + clock;
  for (const auto& region : regions) text += "\n" + region.name + " at " + FlashData::address(region.offset);
  return text;
}

// A native route is enough for a bitstream alone. Flash data, or a data-only run even with no
// images, must also pass the stricter test below: a GW1N board can therefore have its bitstream
// written natively, yet go to the tool as soon as one image is added.
bool ProgrammingModel::loadsNatively(ProgrammingTarget target, const std::optional<DetectedBoard>& detected,
                                   const std::vector<FlashDataImage>& images, bool dataOnly) const {
  if (!nativeRouteFor(target, detected)) return false;
  if (images.empty() && !dataOnly) return true;
  // Flash data goes natively only into the SPI flash of the boards whose
  // data Quarnel writes; elsewhere the tool writes it.
  const auto board = context_.project.get()->project.boardId;
  return target == ProgrammingTarget::flash && board && NativeFTDI::flashDataBoards().contains(*board) &&
         isGW2A(expectedIDCODE());
}

// Turns the engine's frequent reports into few console lines; an empty result means there is
// nothing to print. Writing is reported in steps of at least 5 points: after 12 %, 30 of 200 bytes
// is 15 % and stays silent, while 34 of 200 is 17 % and is printed. 100 % is printed whenever it
// is reported, and a total of zero or less counts as 100 %.
std::optional<std::string> ProgrammingModel::NativeLoadLines::progress(std::int64_t done, std::int64_t total,
                                                                     GowinConfiguration::Phase phase) {
  using Phase = GowinConfiguration::Phase;
  if (phase == Phase::write) {
    const int percent = total <= 0 ? 100 : int(std::clamp<std::int64_t>(done * 100 / total, 0, 100));
    if (percent < lastPercent + 5 && percent != 100) return std::nullopt;
    lastPercent = percent;
    const auto* what = flash ? "Writing the flash\u2026 " : "Loading the bitstream into the FPGA\u2026 ";
    return "\r" + ConsoleLine::text(Style::command, what + std::to_string(percent) + " %");
  }
  // The other phases are announced once, on entry. Writing returns before this and leaves
  // lastPhase alone, so erase, write, erase prints the erase line only the first time.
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

// Collects the whole run up front, so that loadNatively needs neither the project nor the
// settings. A null result sends the run to the tool. A native run that can't go ahead is still
// returned, with its refusal set, so that it ends with a message and doesn't turn to the tool.
std::shared_ptr<ProgrammingModel::NativeLoad> ProgrammingModel::nativeLoadFor(
    ProgrammingTarget target, const std::optional<DetectedBoard>& detected, const std::string& bitstream,
    const std::vector<FlashDataImage>& images, bool dataOnly) const {
  if (!loadsNatively(target, detected, images, dataOnly)) return nullptr;
  // loadsNatively has just found a route for the same arguments, which is why it is dereferenced
  // below without a test.
  const auto route = nativeRouteFor(target, detected);
  const auto settings = projectBoard_.effectiveProgrammerSettings();
  if (std::holds_alternative<NativeRoute::VXJTAG>(route->value)) {
    NativeLoad::VXJTAG load{{}, context_.services().openNativeLink};
    // The services may supply their own way to open the link; the USB device is opened directly
    // only when they don't.
    if (!load.open) load.open = VXJTAGUSBLink::openDevice;
    auto& request = load.request;
    request.project = context_.project.get()->project;
    request.projectFolder = context_.rootURL;
    request.bitstream = bitstream;
    request.adapterName = detected->device.product.value_or("vxJTAG");
    request.expectedIDCODE = expectedIDCODE();
    request.hertz = nativeSRAMHertz();
    request.run = context_.lastSucceededRun.get();
    return std::make_shared<NativeLoad>(NativeLoad{detected->device, std::move(load)});
  }
  const auto& ftdiRoute = std::get<NativeFTDI::Route>(route->value);
  NativeLoad::FTDI load{ftdiRoute, {}, context_.services().openFTDILink};
  // The default opener turns the link's error into text, because this function type carries
  // failures as strings.
  if (!load.open)
    load.open = [](const USBDevice& device, std::int64_t channel)
        -> std::expected<std::unique_ptr<MPSSELink>, std::string> {
      auto link = FTDIUSBLink::openDevice(device, channel);
      if (!link) return std::unexpected(link.error().message());
      return std::move(*link);
    };
  auto& request = load.request;
  request.project = context_.project.get()->project;
  request.projectFolder = context_.rootURL;
  request.bitstream = bitstream;
  request.value = ftdiRoute.value;
  request.direction = ftdiRoute.direction;
  request.adapterName = detected->device.product.value_or("FTDI");
  request.expectedIDCODE = expectedIDCODE();
  request.hertz = target == ProgrammingTarget::flash ? nativeFlashHertz() : nativeSRAMHertz();
  request.target = target;
  request.dataOnly = dataOnly;
  // With verification on, the flash is to be read back three times; with it off or no settings,
  // not at all.
  request.readBackPasses = settings && settings->verify ? 3 : 0;
  // The images are read now: a run writes what the checks saw.
  for (const auto& image : images) {
    // A path that can't be joined to the project folder is turned into a read error, so both
    // failures take the one branch below. Which error it was doesn't matter there.
    const auto file = safeJoin(context_.rootURL, image.file);
    auto bytes = file ? readFileLimited(*file, NativeGowinProgrammer::readLimit)
                      : std::expected<std::string, std::variant<FileError, ReadLimitExceeded>>(
                            std::unexpected(ReadLimitExceeded{}));
    if (!bytes) {
      // Reading stops at the first bad image, leaving flashData incomplete. That does no harm
      // because loadNatively checks the refusal before it opens the channel.
      load.refusal = std::string(flashDataUnreadableText);
      break;
    }
    request.flashData.push_back({FlashData::imageName(image), image.offset, Bytes(bytes->begin(), bytes->end())});
  }
  request.run = context_.lastSucceededRun.get();
  request.configuration = context_.services().gowinConfiguration;
  return std::make_shared<NativeLoad>(NativeLoad{detected->device, std::move(load)});
}

// Runs the engine to its end and returns the step that finishes the run in the model, for the
// caller to run later. An empty result means that the native link couldn't be used and the caller
// should program through the tool; the console has been told by then. This function touches the
// model only through the feed and the returned step.
std::optional<std::function<void()>> ProgrammingModel::loadNatively(NativeLoad& load,
                                                                   const std::shared_ptr<RunFeed>& feed,
                                                                   const std::weak_ptr<ProgrammingModel>& weak,
                                                                   std::stop_token stop) {
  // Text goes through the feed and is dropped if the model is gone or the window closed by the
  // time it is handled.
  const auto write = [feed, weak](std::string text) {
    feed->push([weak, text = std::move(text)] {
      if (const auto self = weak.lock(); self && !self->context_.isClosed()) self->context_.console.append(text);
    });
  };
  // Holds write by reference, so it must not be kept beyond this call.
  const auto line = [&](const std::string& text) { write(text + "\n"); };
  // Only the main executor touches the progress state, in the order pushed.
  const auto progressTo = [feed, weak](bool flash) {
    // Shared, because the callback and each step it pushes may be copied, and all of them must see
    // the same last percentage and phase.
    const auto lines = std::make_shared<NativeLoadLines>();
    lines->flash = flash;
    return [feed, weak, lines](std::int64_t done, std::int64_t total, GowinConfiguration::Phase phase) {
      feed->push([weak, lines, done, total, phase] {
        const auto self = weak.lock();
        if (!self || self->context_.isClosed()) return;
        if (const auto text = lines->progress(done, total, phase)) self->context_.console.append(*text);
      });
    };
  };
  // The run's end runs only while the window is open, so the model is there.
  const auto failed = [weak](std::string text) -> std::function<void()> {
    return [weak, text = std::move(text)] {
      if (const auto self = weak.lock()) self->finishProgramming(std::nullopt, text, std::nullopt);
    };
  };
  // Turns the engine's result into the finishing step. A successful run is moved into that step,
  // and a missing bitstream gets the model's own wording in place of the engine's message.
  const auto ended = [&](std::expected<BuildRun, NativeRun::Failure> result) -> std::function<void()> {
    if (result)
      return [weak, run = std::move(*result)] {
        if (const auto self = weak.lock()) self->finishProgramming(run, std::nullopt, std::nullopt);
      };
    const bool noBitstream = std::holds_alternative<NativeRun::Failure::NoBitstream>(result.error().value);
    return failed(noBitstream ? std::string(noBitstreamYetText) : result.error().message());
  };

  if (auto* vxjtag = std::get_if<NativeLoad::VXJTAG>(&load.value)) {
    // Only a missing interface falls back to the tool. An adapter in use, or one that fails to
    // open in another way, ends the run with a message.
    auto link = vxjtag->open(load.device);
    if (!link) {
      using F = ByteLink::Failure;
      if (std::holds_alternative<F::NotFound>(link.error().value)) {
        write(ConsoleLine::text(Style::command, vxjtagOlderFirmwareText));
        return std::nullopt;
      }
      if (std::holds_alternative<F::InUse>(link.error().value)) return failed(std::string(vxjtagInUseText));
      return failed(std::string(vxjtagUnopenedText) + link.error().message());
    }
    vxjtag->request.link = std::move(*link);
    const auto progress = progressTo(false);
    // This engine reports only bytes done and total, so each report is passed on as the write
    // phase. With flash set to false the text speaks of loading the FPGA.
    return ended(NativeXilinxProgrammer::program(
        std::move(vxjtag->request), line,
        [&](std::int64_t done, std::int64_t total) { progress(done, total, GowinConfiguration::Phase::write); },
        stop));
  }

  auto& ftdi = std::get<NativeLoad::FTDI>(load.value);
  // Tested before the channel is opened, so an unreadable data file leaves the adapter untouched.
  if (ftdi.refusal) return failed(*ftdi.refusal);
  auto link = ftdi.open(load.device, ftdi.route.channel);
  if (!link) {
    // Unlike with the vxJTAG adapter, whatever stops the channel from opening leads to the tool,
    // with the reason in the console.
    write(ConsoleLine::text(Style::command, "The FTDI chip's JTAG channel couldn't be opened (" + link.error() +
                                                "): programming through openFPGALoader."));
    return std::nullopt;
  }
  ftdi.request.link = std::move(*link);
  return ended(NativeGowinProgrammer::program(std::move(ftdi.request), line,
                                              progressTo(ftdi.request.target == ProgrammingTarget::flash), stop));
}

}  // namespace quarnel
