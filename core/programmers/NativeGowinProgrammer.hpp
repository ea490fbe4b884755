#pragma once
// Loads a Gowin chip, or writes its flash (a GW2A's SPI flash with the
// flash data images, or the images alone; a GW1N's own flash), through an
// FTDI chip in MPSSE mode without outside tools: reads and checks the
// ".fs" file, checks the chip and the chain, chooses the path and hands
// the work to the configuration engine, writes progress lines and
// one sentence with a diagnostic code for whatever stops it, and records
// the run: a log under build/.reports/ and a `program` report in the run
// history.

#include "flow/BuildRun.hpp"
#include "configuration/GowinConfiguration.hpp"
#include "jtag/MPSSELink.hpp"
#include "programmers/NativeRun.hpp"
#include "project/Project.hpp"
#include "devices/ProgrammerSettings.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <variant>
#include <vector>

namespace quarnel {

struct NativeGowinProgrammer {
  /// Why no run was made at all; nothing was written then.
  using Failure = NativeRun::Failure;

  struct Request {
    Project project;
    std::filesystem::path projectFolder;
    /// The ".fs" file, relative to the project folder.
    std::string bitstream;
    /// The FTDI channel, opened by the caller; the run closes it.
    std::unique_ptr<MPSSELink> link;
    std::uint8_t value = 0x08;
    std::uint8_t direction = 0x0B;
    /// The adapter as lines name it: the USB product name, or "FTDI".
    std::string adapterName = "FTDI";
    std::optional<std::uint32_t> expectedIDCODE;
    /// TCK for the transfer, kept within 100 kHz to 30 MHz.
    std::uint32_t hertz = 6'000'000;
    ProgrammingTarget target = ProgrammingTarget::sram;
    std::vector<GowinConfiguration::FlashRegion> flashData;
    bool dataOnly = false;
    int readBackPasses = 0;
    /// A run record to extend.
    std::optional<BuildRun> run;
    GowinConfiguration configuration;
  };

  using LineHandler = NativeRun::LineHandler;

  /// One run. Lines and progress arrive on the calling thread while it
  /// works. A stop ends the run as cancelled. The driver and the link are
  /// closed on every path; only a bitstream that cannot be read at all
  /// fails the call instead of giving a run record.
  static std::expected<BuildRun, Failure> program(Request request, const LineHandler& line,
                                                  const GowinConfiguration::Progress& progress,
                                                  std::stop_token stop = {});

  /// "FTDI", the two method words, the bitstream path.
  static std::vector<std::string> methodSummary(const std::string& bitstream, ProgrammingTarget target,
                                                bool spiFlash);
  /// "FTDI", "ERASE_SRAM", "SPI_FLASH_DATA", then "name@0x010000" per region.
  static std::vector<std::string> flashDataSummary(const std::vector<GowinConfiguration::FlashRegion>& regions);

  /// The tool named in the run's diagnostics.
  static constexpr std::string_view toolName = "Quarnel (FTDI)";
  /// Largest ".fs" text read; the biggest chips' files are a fraction of it.
  static constexpr std::int64_t readLimit = std::int64_t(512) << 20;
};

}  // namespace quarnel
