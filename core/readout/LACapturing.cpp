/*
 * Runs a capture over a transport: it reads a reference status, sends the command, polls until the
 * done toggle differs from the reference, then reads the samples out. The polling state lives in a
 * shared Run that passes from one posted task to the next, and the result goes to done. Reading
 * the last capture skips the command and the polling. Transport and protocol failures are folded
 * into one failure type on the way out.
 */
#include "readout/LACapturing.hpp"

#include "support/Failure.hpp"

#include <memory>

namespace quarnel {

namespace {

// Cancellation is lifted out of the transport's failures, so a caller sees the same Cancelled
// whether the transport or the code here noticed the stop.
LACapturing::Failure fromTransport(LATransportFailure failure) {
  if (std::holds_alternative<LATransportFailure::Cancelled>(failure.value)) return {LACapturing::Failure::Cancelled{}};
  return {LACapturing::Failure::Transport{std::move(failure)}};
}

LACapturing::Failure fromProtocol(LAProtocol::Failure failure) {
  return {LACapturing::Failure::Transport{{LATransportFailure::ProtocolError{std::move(failure)}}}};
}

// Each posted task holds the shared pointer, which keeps this state alive between polls. The
// transport and the executor are only referenced and must outlive the run.
struct Run {
  LATransport& transport;
  LogicAnalyzerLayout layout;
  LACapturing::Polling polling;
  Executor& executor;
  LACapturing::Clock clock;
  std::stop_token stop;
  LACapturing::Progress progress;
  std::function<void(LACapturing::Result)> done;
  LAProtocol::Status reference;
  LAProtocol::Status last;
  std::chrono::steady_clock::time_point deadline;

  static void poll(const std::shared_ptr<Run>& run) {
    // Tested before the wait, not after it, so a poll already posted still runs past the deadline
    // and can deliver its capture.
    if (run->clock() >= run->deadline)
      return run->done(std::unexpected(LACapturing::Failure{LACapturing::Failure::NoTrigger{run->last.armed}}));
    run->executor.postAfter(run->polling.interval, [run] {
      // The stop may have come during the wait; testing it first spares another read of the
      // transport.
      if (run->stop.stop_requested()) return run->done(std::unexpected(LACapturing::Failure{LACapturing::Failure::Cancelled{}}));
      auto status = LACapturing::checkedStatus(run->transport, run->layout, run->stop);
      if (!status) return run->done(std::unexpected(status.error()));
      // Kept for the timeout, whose message depends on whether the analyzer was still armed.
      run->last = *status;
      // A capture finished earlier shows in the reference as well, so only a difference tells that
      // a new one is done.
      if (status->doneToggle != run->reference.doneToggle)
        return run->done(LACapturing::readOut(run->transport, run->layout, *status, run->progress, run->stop));
      poll(run);
    });
  }
};

}  // namespace

std::string LACapturing::Failure::NoTrigger::message() const {
  return armed ? "The trigger didn't come in time; the analyzer stays armed and its capture can be read later."
               : "The capture didn't finish in time.";
}

std::string LACapturing::Failure::message() const { return messageOf(value); }

std::expected<LAProtocol::Status, LACapturing::Failure> LACapturing::checkedStatus(LATransport& transport,
                                                                                const LogicAnalyzerLayout& layout,
                                                                                std::stop_token stop) {
  auto status = transport.readStatus(std::move(stop));
  if (!status) return std::unexpected(fromTransport(status.error()));
  if (auto checked = LAProtocol::checkLayout(layout, *status); !checked)
    return std::unexpected(fromProtocol(checked.error()));
  if (auto checked = LAProtocol::checkWindow(layout, *status); !checked)
    return std::unexpected(fromProtocol(checked.error()));
  return *status;
}

LACapturing::Result LACapturing::readOut(LATransport& transport, const LogicAnalyzerLayout& layout,
                                         const LAProtocol::Status& status, const Progress& progress,
                                         std::stop_token stop) {
  // A caller can pass a status that never went through checkedStatus, so the window is checked
  // here before it decides what to read.
  if (auto checked = LAProtocol::checkWindow(layout, status); !checked)
    return std::unexpected(fromProtocol(checked.error()));
  const auto window = LAProtocol::readWindow(status, layout);
  if (progress) progress(std::pair{std::int64_t{0}, window.count});
  auto samples = transport.readSamples(
      window.start, window.count, window.depth,
      [&](std::int64_t read) {
        if (progress) progress(std::pair{read, window.count});
      },
      stop);
  if (!samples) return std::unexpected(fromTransport(samples.error()));
  // A stop near the end can still leave a successful read; the outcome is then Cancelled, not a
  // capture.
  if (stop.stop_requested()) return std::unexpected(Failure{Failure::Cancelled{}});
  auto capture = LACapture::make(layout, status, *samples);
  if (!capture) return std::unexpected(fromProtocol(capture.error()));
  return std::move(*capture);
}

LACapturing::Result LACapturing::readLast(LATransport& transport, const LogicAnalyzerLayout& layout,
                                          const Progress& progress, std::stop_token stop) {
  auto status = checkedStatus(transport, layout, stop);
  if (!status) return std::unexpected(status.error());
  return readOut(transport, layout, *status, progress, std::move(stop));
}

void LACapturing::capture(LATransport& transport, const LogicAnalyzerLayout& layout, Polling polling,
                          Executor& executor, Clock clock, std::stop_token stop, Progress progress,
                          std::function<void(Result)> done) {
  // Must be read before the command goes out. Read afterwards, it might already hold the new
  // toggle, and polling would wait for a change that had passed.
  auto reference = checkedStatus(transport, layout, stop);
  if (!reference) return done(std::unexpected(reference.error()));
  if (auto armed = transport.sendCommand(stop); !armed) return done(std::unexpected(fromTransport(armed.error())));
  // An empty value marks the wait for the trigger, in contrast to the pairs of samples read and
  // total during the read-out.
  if (progress) progress(std::nullopt);
  // The reference also fills last, so a timeout before the first poll has an armed state to
  // report.
  auto run = std::make_shared<Run>(Run{transport, layout, polling, executor, std::move(clock), std::move(stop),
                                       std::move(progress), std::move(done), *reference, *reference, {}});
  // The clock was moved into the run, so it is called through it; the time allowed starts after
  // arming.
  run->deadline = run->clock() + polling.timeout;
  Run::poll(run);
}

}  // namespace quarnel
