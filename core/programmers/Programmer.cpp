/*
 * Turns programmer settings and the inputs of one run into the tool and arguments to start;
 * nothing is run here. command picks between a network adapter, OpenOCD for certain CMSIS-DAP
 * probes and the tool named in the settings, while flashDataCommand builds the raw flash write at
 * a given offset. Both refuse a combination that can't work with a Failure, whose message is meant
 * for the user. The small helpers append option groups, so the paths share the same spelling of
 * flash and frequency options.
 */
#include "programmers/Programmer.hpp"

#include "support/ShellQuoted.hpp"
#include "support/TextCompare.hpp"
#include "tools/Runner.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace quarnel {
namespace {

// The run's own target wins over the project's setting; with neither, SRAM is loaded.
ProgrammingTarget effectiveTarget(const ProgrammerSettings& settings, const Programmer::Inputs& inputs) {
  return inputs.target.value_or(settings.target.value_or(ProgrammingTarget::sram));
}

Programmer::Failure unsupported(std::string tool, ProgrammingTarget target) {
  return {Programmer::Failure::UnsupportedTarget{std::move(tool), target}};
}

// "-f", "-o <offset>" and "--verify" for a flash load; a .pof file carries
// its own placement and none of them.
void appendFlashOptions(std::vector<std::string>& arguments, const ProgrammerSettings& settings,
                        const std::string& bitstream) {
  // Compared in lower case, so "TOP.POF" is recognised too. The flash offset and verify settings
  // have no effect for such a file.
  if (asciiLower(bitstream).ends_with(".pof")) return;
  arguments.emplace_back("-f");
  if (settings.flashOffset) arguments.insert(arguments.end(), {"-o", std::to_string(*settings.flashOffset)});
  if (settings.verify) arguments.emplace_back("--verify");
}

void appendFrequency(std::vector<std::string>& arguments, const ProgrammerSettings& settings) {
  if (settings.frequencyHz) arguments.insert(arguments.end(), {"--freq", std::to_string(*settings.frequencyHz)});
}

// None means that OpenOCD isn't needed or can't be used, and the caller goes on with
// openFPGALoader. It takes a USB device that needs OpenOCD, a probe made from it and a family with
// a known OpenOCD target.
std::optional<Programmer::Command> cmsisDAPThroughOpenOCD(const ProgrammerSettings& settings,
                                                           const Programmer::Inputs& inputs) {
  if (settings.tool != "openFPGALoader" || !inputs.device || !inputs.family) return std::nullopt;
  if (!JTAGProbe::cmsisDAPNeedsOpenOCD(*inputs.device)) return std::nullopt;
  const auto& targets = OpenOCD::programmingTargets();
  const auto target = targets.find(*inputs.family);
  auto probe = JTAGProbe::fromUSB(*inputs.device);
  if (target == targets.end() || !probe) return std::nullopt;
  // Whole kilohertz: 6000000 Hz becomes 6000 and 1500 Hz becomes 1. A setting below 1000 Hz would
  // become 0, so the probe keeps its own speed instead.
  if (settings.frequencyHz && *settings.frequencyHz >= 1000) probe->speedKHz = *settings.frequencyHz / 1000;
  return Programmer::Command{
      "openocd", OpenOCD::programmingArguments(*probe, inputs.device->serial, target->second.configFile,
                                               target->second.pldName, inputs.bitstream, inputs.dialect.openOCD)};
}

}  // namespace

std::string Programmer::Failure::message() const {
  return std::visit(
      [](const auto& failure) -> std::string {
        using F = std::decay_t<decltype(failure)>;
        if constexpr (std::is_same_v<F, UnsupportedTarget>) {
          // This pair gets a sentence of its own because the user can solve it by changing the
          // target.
          if (failure.tool == "icesprog" && failure.target == ProgrammingTarget::sram)
            return failure.tool +
                   " can only write the configuration flash. Choose Flash in Project Settings ▸ Programmer.";
          return fmt::format("{} can't load the {} this way.", failure.tool,
                             failure.target == ProgrammingTarget::sram ? "SRAM" : "configuration flash");
        } else if constexpr (std::is_same_v<F, FlashUnavailable>) {
          return failure.reason;
        } else {
          return "The project has no programmer. Choose one in Project Settings ▸ Programmer.";
        }
      },
      value);
}

std::expected<Programmer::Command, Programmer::Failure> Programmer::command(const ProgrammerSettings* settings,
                                                                            const Inputs& inputs) {
  if (!settings) return std::unexpected(Failure{Failure::NoProgrammer{}});
  const auto target = effectiveTarget(*settings, inputs);
  // Blocks only flash loads; an SRAM load goes on even when the settings give a reason against
  // flash.
  if (target == ProgrammingTarget::flash && settings->flashUnavailable)
    return std::unexpected(Failure{Failure::FlashUnavailable{*settings->flashUnavailable}});
  if (inputs.adapter) {
    // networkAdapterCommand looks only at the target of its inputs and takes SRAM when there is
    // none. Without this copy, a project set to flash would load the SRAM over an adapter.
    auto resolved = inputs;
    resolved.target = target;
    return networkAdapterCommand(*settings, resolved);
  }
  // Comes before the tool's own arguments because it replaces the tool. The OpenOCD command built
  // here loads SRAM only, so a flash target is refused instead of being sent through
  // openFPGALoader.
  if (auto openocd = cmsisDAPThroughOpenOCD(*settings, inputs)) {
    if (target != ProgrammingTarget::sram) return std::unexpected(unsupported("openocd", target));
    return *openocd;
  }
  // The settings' own arguments come first, then the added options, and the bitstream last. A tool
  // other than openFPGALoader gets nothing added but the bitstream.
  auto arguments = settings->args;
  if (settings->tool == "openFPGALoader") {
    if (settings->cable) arguments.insert(arguments.end(), {"-c", *settings->cable});
    if (target == ProgrammingTarget::flash) appendFlashOptions(arguments, *settings, inputs.bitstream);
    std::ranges::move(cableArguments(*settings, inputs.device, inputs.dialect), std::back_inserter(arguments));
  } else if (settings->tool == "icesprog" && target != ProgrammingTarget::flash) {
    return std::unexpected(unsupported("icesprog", target));
  }
  arguments.push_back(inputs.bitstream);
  return Command{settings->tool, std::move(arguments)};
}

// Tries XVC first, which serves both targets through openFPGALoader, then the VPI port through
// OpenOCD, which serves SRAM only. The caller must have set inputs.adapter, as it is used without
// a check.
std::expected<Programmer::Command, Programmer::Failure> Programmer::networkAdapterCommand(
    const ProgrammerSettings& settings, const Inputs& inputs) {
  const auto target = inputs.target.value_or(ProgrammingTarget::sram);
  if (settings.tool != "openFPGALoader") return std::unexpected(unsupported(settings.tool, target));
  if (auto xvc = inputs.adapter->xvcArguments()) {
    // The cable options of the settings are taken out, since the XVC arguments choose the
    // connection here.
    auto arguments = ProgrammerSettings::argumentsWithoutCable(settings.args);
    arguments.insert(arguments.end(), xvc->begin(), xvc->end());
    if (target == ProgrammingTarget::flash) appendFlashOptions(arguments, settings, inputs.bitstream);
    appendFrequency(arguments, settings);
    arguments.push_back(inputs.bitstream);
    return Command{"openFPGALoader", std::move(arguments)};
  }
  const auto& targets = OpenOCD::programmingTargets();
  // Without a family there is no OpenOCD target to look up, and the search ends in the refusal at
  // the bottom.
  const auto pld = inputs.family ? targets.find(*inputs.family) : targets.end();
  auto probe = inputs.adapter->vpiProbe();
  if (pld != targets.end() && probe) {
    // Names openocd because that route exists and only the target is wrong; the refusal below
    // names openFPGALoader because no route was found.
    if (target != ProgrammingTarget::sram) return std::unexpected(unsupported("openocd", target));
    return Command{"openocd", OpenOCD::programmingArguments(*probe, std::nullopt, pld->second.configFile,
                                                            pld->second.pldName, inputs.bitstream,
                                                            inputs.dialect.openOCD)};
  }
  return std::unexpected(unsupported("openFPGALoader", target));
}

std::expected<Programmer::Command, Programmer::Failure> Programmer::flashDataCommand(
    const ProgrammerSettings* settings, const Inputs& inputs, std::int64_t offset) {
  if (!settings) return std::unexpected(Failure{Failure::NoProgrammer{}});
  // Needs no look at the target: this command writes flash whatever the settings or inputs choose.
  if (settings->flashUnavailable)
    return std::unexpected(Failure{Failure::FlashUnavailable{*settings->flashUnavailable}});
  if (settings->tool != "openFPGALoader") return std::unexpected(unsupported(settings->tool, ProgrammingTarget::flash));
  std::vector<std::string> arguments;
  if (inputs.adapter) {
    auto xvc = inputs.adapter->xvcArguments();
    // An adapter with only a VPI port would go through OpenOCD, which isn't used for flash here.
    if (!xvc) return std::unexpected(unsupported("openocd", ProgrammingTarget::flash));
    arguments = ProgrammerSettings::argumentsWithoutCable(settings->args);
    arguments.insert(arguments.end(), xvc->begin(), xvc->end());
  } else {
    arguments = settings->args;
    if (settings->cable) arguments.insert(arguments.end(), {"-c", *settings->cable});
  }
  arguments.emplace_back("-f");
  // Searches the arguments gathered so far, so an option already given in the settings isn't
  // repeated. It must therefore run after the settings' arguments are copied in. An absent family
  // never equals "gowin".
  if (inputs.family == "gowin" && std::ranges::find(arguments, "--external-flash") == arguments.end())
    arguments.emplace_back("--external-flash");
  // The offset is the caller's, not the settings' flashOffset, and the file is written as raw
  // bytes whatever its name ends in.
  arguments.insert(arguments.end(), {"--file-type", "raw", "-o", std::to_string(offset)});
  if (settings->verify) arguments.emplace_back("--verify");
  // With an adapter only the frequency is passed on, because the options of cableArguments pick
  // out a USB cable.
  if (inputs.adapter)
    appendFrequency(arguments, *settings);
  else
    std::ranges::move(cableArguments(*settings, inputs.device, inputs.dialect), std::back_inserter(arguments));
  arguments.push_back(inputs.bitstream);
  return Command{"openFPGALoader", std::move(arguments)};
}

std::vector<std::string> Programmer::cableArguments(const ProgrammerSettings& settings, const USBDevice* device,
                                                    const Dialect& dialect) {
  std::vector<std::string> arguments;
  appendFrequency(arguments, settings);
  std::ranges::move(JTAGProbe::cmsisDAPIDArguments(&settings, device), std::back_inserter(arguments));
  // A bus and device number already points at one plugged-in device, so the cable index and the
  // serial number are left out. They are the fallback when the device is null or has no such text.
  if (auto busDevice = device ? device->busdevText() : std::nullopt) {
    arguments.insert(arguments.end(), {"--busdev-num", *busDevice});
    return arguments;
  }
  if (settings.cableIndex) arguments.insert(arguments.end(), {"--cable-index", std::to_string(*settings.cableIndex)});
  // The name of the serial option comes from the dialect, so it must not be written out here.
  if (settings.usbSerial)
    arguments.insert(arguments.end(), {dialect.openFPGALoader.serialOption, *settings.usbSerial});
  return arguments;
}

// Text to show, not what is started: only the arguments are quoted for a shell, and the tool name
// stands as it is.
std::string Programmer::commandLineText(const Command& command) {
  std::string line = command.tool;
  for (const auto& argument : command.arguments) line += " " + shellQuoted(argument);
  return line;
}

bool Programmer::isKnownTool(std::string_view tool) { return ProgrammerSettings::isKnownTool(tool); }

}  // namespace quarnel
