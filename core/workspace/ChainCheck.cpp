/*
 * Decides whether the chip that answers on the JTAG chain is the one a project was built for. The
 * expected IDCODE comes from the device database; the refusal check runs a detection through the
 * configured cable, parses its output and compares each chip found. An empty result there means
 * the right chip answered, and text is the reason to stop.
 */
#include "workspace/ChainCheck.hpp"

#include "boards/ChipIdentification.hpp"
#include "devices/IDCODEText.hpp"
#include "tools/Runner.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>

namespace quarnel {

std::optional<std::uint32_t> ChainCheck::expectedIDCODE(const DeviceTarget& target, const DeviceDatabase& database) {
  if (ChipIdentification::familiesWithoutJTAGIdentification().contains(target.family)) return std::nullopt;
  const auto* device = database.deviceWithID(target.family, target.device);
  return device && device->idcode ? parseIDCODEText(*device->idcode) : std::nullopt;
}

bool ChainCheck::matches(std::uint32_t found, std::uint32_t expected) {
  // The mask drops the top four bits on both sides: 0x21111043 and 0x41111043 both become
  // 0x01111043 and match.
  return (found & 0x0FFFFFFFu) == (expected & 0x0FFFFFFFu);
}

std::optional<std::string> ChainCheck::refusal(std::uint32_t expected, const std::string& device,
                                               const std::filesystem::path& openFPGALoader,
                                               const ProgrammerSettings& settings, const std::filesystem::path& folder,
                                               std::stop_token stop) {
  const std::string wanted = fmt::format("{} (IDCODE 0x{:08x})", device, expected);
  std::mutex lock;
  std::string output;
  const auto collect = [&](const Runner::Line& line) {
    // Guards the text in case lines are delivered from more than one thread.
    const std::scoped_lock guard(lock);
    output += line.text + "\n";
  };
  // Without a detected device the probe is chosen by the settings' cable
  // options alone, which every release spells alike.
  const Runner::Request request{openFPGALoader, ChipIdentification::probeArguments(&settings, nullptr), folder,
                                {}, {}, std::chrono::seconds(20), {}};
  const auto result = Runner::run(request, collect, stop);
  const auto status = result ? std::get_if<Runner::Exited>(&result->termination) : nullptr;
  // A run that timed out or didn't exit by itself has no usable status and is passed on as -1.
  const auto chips = ChipIdentification::detectionResult(status && !result->timedOut ? status->status : -1,
                                                         ChipIdentification::parseDetectTable(output), output);
  if (chips && std::ranges::any_of(*chips, [&](const auto& chip) { return matches(chip.idcode, expected); }))
    return std::nullopt;
  // Some other chip answered, so the first one is named; the last text covers a silent chain and a
  // failed detection.
  if (chips && !chips->empty())
    return fmt::format("No matching board was detected, and the chip on the JTAG chain (IDCODE 0x{:08x}) isn't the "
                       "project's {}, so nothing was written.",
                       chips->front().idcode, wanted);
  return "No matching board was detected, and the project's " + wanted +
         " didn't answer on the JTAG chain, so nothing was written.";
}

}  // namespace quarnel
