#pragma once
// A Gowin chip with its flash behind the simulated FTDI chip, an open
// driver, and engine settings whose clock runs on the board's modelled
// time; the lines and progress an operation reports are kept.

#include "configuration/GowinConfiguration.hpp"
#include "configuration/simulated/GowinFSGenerator.hpp"
#include "configuration/simulated/ModelledGowinClock.hpp"
#include "configuration/simulated/SimulatedGowin.hpp"
#include "jtag/JTAGPrinting.hpp"
#include "jtag/simulated/SimulatedFTDI.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <tuple>

namespace quarnel::test {

/// The engine's clock on modelled time, telling a test of every sleep.
class WatchedGowinClock final : public GowinClock {
 public:
  WatchedGowinClock(std::shared_ptr<SimulatedTime> time, std::function<void(Duration)> onSleep)
      : clock_(std::move(time)), onSleep_(std::move(onSleep)) {}
  Duration now() const override { return clock_.now(); }
  void sleep(Duration duration, std::stop_token stop) const override {
    if (onSleep_) onSleep_(duration);
    clock_.sleep(duration, stop);
  }

 private:
  ModelledGowinClock clock_;
  std::function<void(Duration)> onSleep_;
};

struct FlashRig {
  using Phase = GowinConfiguration::Phase;
  using Report = std::tuple<std::int64_t, std::int64_t, Phase>;

  GowinBitstream bitstream;
  SimulatedGowin gowin;
  std::shared_ptr<SimulatedFTDI> chip;
  std::unique_ptr<MPSSEJTAG> driver;
  GowinConfiguration settings;
  std::vector<std::string> log;
  std::vector<Report> progress;
  std::stop_source stop;
  /// Called after each progress report.
  std::function<void(const Report&)> onProgress;
  /// Called before each of the engine's sleeps.
  std::function<void(GowinClock::Duration)> onSleep;

  FlashRig(GowinBitstream bitstream, std::uint32_t chipIDCODE, SimulatedGowin::Faults faults = {},
           SimulatedSPIFlash::Options spi = {})
      : bitstream(std::move(bitstream)), gowin(chipIDCODE, this->bitstream, faults, std::move(spi)) {
    chip = SimulatedFTDI::make(MPSSE::Variant::highSpeed, {gowin.tap()});
    chip->setTime(gowin.time());
    driver = std::make_unique<MPSSEJTAG>(chip->openLink());
    EXPECT_TRUE(driver->open());
    settings.clock = std::make_shared<WatchedGowinClock>(gowin.time(), [this](GowinClock::Duration d) {
      if (onSleep) onSleep(d);
    });
  }
  static GowinBitstream parsed(const GowinFSGenerator& generator) {
    return GowinBitstream::parse(generator.text()).value();
  }

  GowinConfiguration::Progress progressSink() {
    return [this](std::int64_t done, std::int64_t total, Phase phase) {
      progress.emplace_back(done, total, phase);
      if (onProgress) onProgress(progress.back());
    };
  }
  GowinConfiguration::Log logSink() {
    return [this](const std::string& line) { log.push_back(line); };
  }
  GowinConfiguration::Result<GowinConfiguration::Outcome> embedded(std::uint32_t pageHertz = 6'000'000) {
    return settings.writeEmbeddedFlash(bitstream, *driver, pageHertz, 2'000'000, progressSink(), logSink(),
                                       stop.get_token());
  }
  GowinConfiguration::Result<GowinConfiguration::Outcome> spi(bool withBitstream,
                                                              const std::vector<GowinConfiguration::FlashRegion>& regions,
                                                              int readBackPasses = 3,
                                                              std::uint32_t hertz = 6'000'000) {
    return settings.writeSPIFlash(bitstream, withBitstream, regions, readBackPasses, *driver, hertz, 2'000'000,
                                  progressSink(), logSink(), stop.get_token());
  }
  /// The progress reports of one phase.
  std::vector<Report> reports(Phase phase) const {
    std::vector<Report> out;
    for (const auto& report : progress)
      if (std::get<2>(report) == phase) out.push_back(report);
    return out;
  }
};

/// `count` bytes of a pattern that differs from block to block.
inline Bytes patterned(std::int64_t count, std::uint8_t seed) {
  Bytes bytes(static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(i * 31 + seed + i / 65536);
  return bytes;
}

}  // namespace quarnel::test
