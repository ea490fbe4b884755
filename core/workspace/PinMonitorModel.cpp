/*
 * Runs a pin source on a background thread and mirrors its progress into observed fields on the
 * main executor. start() makes a Run with the thread's own copies of the set-up, connect and
 * interval; monitor() opens the source, checks the chip and samples, and reaches the model only
 * through posts that hold it weakly. The Run pointer doubles as a ticket: a post whose Run is no
 * longer the current one changes none of the observed fields. A capture is driven by timer ticks
 * on the main executor, while the thread fills the shared recorder under its mutex.
 */
#include "workspace/PinMonitorModel.hpp"

#include "jtag/JTAGChain.hpp"
#include "jtag/JTAGSessionSource.hpp"
#include "jtag/MPSSEPinSource.hpp"
#include "jtag/VXJTAGUSBLink.hpp"
#include "support/SerialQueue.hpp"

#include <algorithm>

namespace quarnel {

namespace {

using Kind = PinMonitorModel::Status::Kind;
using Clock = std::chrono::steady_clock;

// The native stream needs the adapter itself, a driver other than JTAGVPI, and a boundary register
// no longer than the native source's limit.
bool isVXJTAG(const PinMonitorSetup& setup) {
  const auto& device = setup.device;
  return device && VXJTAGUSBLink::isNativeAdapter(*device) &&
         !std::holds_alternative<JTAGProbe::Driver::JTAGVPI>(setup.probe.driver.kind) &&
         setup.bsdl.boundaryLength <= NativePinSource::registerLimit;
}

}  // namespace

/// One start of the monitor: what its thread works with, and the
/// main thread's bookkeeping of it.
struct PinMonitorModel::Run {
  PinMonitorSetup setup;
  Connect connect;
  std::chrono::milliseconds interval;
  std::stop_source stop;
  // Main thread only.
  std::vector<std::function<void()>> waiters;
  // Set by opened() and dropped by ended(), so nativeClient() lends it out no longer than the run
  // lasts.
  std::shared_ptr<VXJTAGClient> nativeClient;
};

std::shared_ptr<PinMonitorModel> PinMonitorModel::create(Executor& main, Connect connect) {
  return std::shared_ptr<PinMonitorModel>(new PinMonitorModel(main, std::move(connect)));
}

PinMonitorModel::PinMonitorModel(Executor& main, Connect connect) : connect(std::move(connect)), main_(main) {
  // The parameter hides the member and has been moved from, so the member is tested through this.
  if (!this->connect)
    this->connect = [](const PinMonitorSetup& setup, std::stop_token stop) {
      return openSource(setup, stop, Openers{});
    };
}

// The threads are stopped and joined, so that none posts to the main
// executor or reads the recorder once the model's owner is gone.
PinMonitorModel::~PinMonitorModel() = default;

bool PinMonitorModel::stopWork(std::chrono::milliseconds limit) {
  stopNow();
  return threads_.stop(limit);
}

std::string PinMonitorModel::mismatchText(std::uint32_t found, std::uint32_t expected) {
  return "The chip answered with IDCODE " + idcodeText(found) + ", but the project's device has " +
         idcodeText(expected) + ". Is the right board connected?";
}

std::string PinMonitorModel::mismatchAgentText(std::uint32_t found, std::uint32_t expected) {
  return "The chip answered with IDCODE " + idcodeText(found) + ", but the project's device has " +
         idcodeText(expected) + ": a different board is connected.";
}

// Tries a direct link first and goes on to openocd only if the set-up has one and the link itself
// failed: for the FTDI chip any link failure counts, for the vxJTAG adapter only that it was not
// found. Other failures are returned as they are.
std::expected<PinMonitorModel::Source, PinSourceFailure> PinMonitorModel::openSource(const PinMonitorSetup& setup,
                                                                                    std::stop_token stop,
                                                                                    const Openers& openers) {
  if (MPSSEPinSource::supports(setup)) {
    auto source = MPSSEPinSource::sample(setup, openers.ftdi);
    if (source) return Source(std::move(*source));
    if (!std::holds_alternative<MPSSEPinSource::Failure::Link>(source.error().value) || !setup.openocd)
      return std::unexpected(PinSourceFailure{source.error()});
  } else if (isVXJTAG(setup) && openers.native) {
    const auto timers = openers.timers ? openers.timers : std::make_shared<SerialQueue>("vxJTAG request limits");
    auto source = NativePinSource::sample(setup, openers.native, timers);
    if (source) return Source(std::move(*source));
    const auto* link = std::get_if<NativePinSource::Failure::Link>(&source.error().value);
    if (!link || !std::holds_alternative<ByteLink::Failure::NotFound>(link->failure.value) || !setup.openocd)
      return std::unexpected(PinSourceFailure{source.error()});
  }
  auto session = JTAGSessionSource::open(setup, stop, openers.openocdAdapter);
  if (!session) return std::unexpected(PinSourceFailure{session.error()});
  return Source(std::move(*session));
}

// Does nothing while a monitor whose stop() has yet to finish is still active. After a failure it
// can start at once: the new run replaces the old, whose late posts then leave the fields alone.
void PinMonitorModel::start(PinMonitorSetup newSetup) {
  if (isActive()) return;
  setup.set(newSetup);
  agentFailure.set(std::nullopt);
  state.set(nullptr);
  foundIDCODE.set(std::nullopt);
  isNative.set(false);
  isFTDI.set(false);
  registerLengths.set(std::nullopt);
  dropped.set(0);
  status.set({Kind::starting, ""});
  auto run = std::make_shared<Run>();
  run->setup = std::move(newSetup);
  // Taken once per run, so a later change of the model's fields counts from the next start and the
  // thread never reads them.
  run->connect = connect;
  run->interval = publishInterval;
  run_ = run;
  // The weak pointer keeps a running monitor from holding the model alive; the recorder is shared,
  // so it stays valid even if the model goes first.
  threads_.start([&main = main_, weak = weak_from_this(), run, recorder = recorder_](std::stop_token ownerGone) {
    // The owner's end stops the run as the run's own stop does.
    const std::stop_callback stopWithOwner(ownerGone, [&run] { run->stop.request_stop(); });
    monitor(main, weak, run, recorder);
  });
}

// Each return passes through finish(), because ended() clears the run and calls those waiting on
// stop(). A source that was opened is closed before that.
void PinMonitorModel::monitor(Executor& main, std::weak_ptr<PinMonitorModel> weak, std::shared_ptr<Run> run,
                              std::shared_ptr<Recorder> recorder) {
  const auto stop = run->stop.get_token();
  // Drops the work when the model is gone or has another run by then.
  const auto onMain = [&](auto work) {
    main.post([weak, run, work = std::move(work)] {
      if (const auto self = weak.lock(); self && self->run_ == run) work(*self);
    });
  };
  const auto finish = [&] {
    // Not limited to the current run: a replaced run may still have waiters to call.
    main.post([weak, run] {
      if (const auto self = weak.lock()) self->ended(run);
    });
  };
  auto opened = run->connect(run->setup, stop);
  if (!opened) {
    onMain([failure = opened.error()](PinMonitorModel& self) {
      self.status.set(Status::failed(failure.message()));
      self.agentFailure.set(failure.agentMessage());
    });
    return finish();
  }
  // Shared because the post that calls opened() may run after this thread has closed the source
  // and returned.
  const std::shared_ptr<PinSource> source = std::move(*opened);
  if (stop.stop_requested()) {
    source->close();
    return finish();
  }
  const auto expected = run->setup.expectedIDCODE;
  const auto found = source->foundIDCODE();
  // Without an expected or a found IDCODE there is nothing to compare, and sampling goes ahead.
  const bool matches = !expected || !found || JTAGChain::idcodesMatch(*expected, *found);
  onMain([source, matches](PinMonitorModel& self) { self.opened(self.run_, *source, matches); });
  if (!matches) {
    source->close();
    return finish();
  }

  const auto& setup = run->setup;
  auto state = PinMonitor::State::fresh(setup.signals, setup.boundaryRegister);
  const auto loopStart = Clock::now();
  auto lastPublication = loopStart;
  std::int64_t droppedCount = 0;
  std::optional<PinSourceFailure> failure;
  // Each post gets its own copy of the state, as the loop goes on changing this one.
  const auto post = [&] {
    onMain([state, droppedCount](PinMonitorModel& self) { self.publish(self.run_, state, droppedCount); });
  };
  while (!stop.stop_requested()) {
    auto reading = source->nextSample(stop);
    if (!reading) {
      // An error that comes with a requested stop is the end asked for, not a failure.
      if (!stop.stop_requested()) failure = reading.error();
      break;
    }
    // The source's own time for the sample if it has one, else the seconds since the loop began.
    const double t =
        reading->time.value_or(std::chrono::duration<double>(Clock::now() - loopStart).count());
    state.apply(reading->bits, reading->captures, t);
    {
      std::lock_guard lock(recorder->mutex);
      if (recorder->capture)
        recorder->capture->record(reading->bits, reading->captures, t, setup.boundaryRegister.length,
                                  setup.boundaryRegister.order);
    }
    droppedCount = reading->dropped;
    const auto now = Clock::now();
    // The first scan goes out at once. After that, at 50 ms and a reading every 1 ms, about one
    // state in fifty is posted.
    if (now - lastPublication >= run->interval || state.scans == 1) {
      post();
      lastPublication = now;
    }
  }
  // Brings out the readings folded in since the last publication.
  post();
  source->close();
  if (failure)
    onMain([failure = *failure](PinMonitorModel& self) {
      self.status.set(Status::failed(failure.message()));
      self.agentFailure.set(failure.agentMessage());
    });
  finish();
}

// The casts tell which kind of source connect chose; one of neither kind leaves both flags false.
// Register lengths are noted only where file and chip differ.
void PinMonitorModel::opened(const std::shared_ptr<Run>& run, const PinSource& source, bool matches) {
  foundIDCODE.set(source.foundIDCODE());
  const auto* native = dynamic_cast<const NativePinSource*>(&source);
  const auto* ftdi = dynamic_cast<const MPSSEPinSource*>(&source);
  isNative.set(native != nullptr);
  isFTDI.set(ftdi != nullptr);
  if (ftdi && ftdi->fileLength() != ftdi->chipLength())
    registerLengths.set(RegisterLengths{ftdi->fileLength(), ftdi->chipLength()});
  if (!matches) {
    // Codes can only mismatch when both exist, so both optionals hold a value here.
    const auto found = *source.foundIDCODE();
    const auto expected = *run->setup.expectedIDCODE;
    status.set(Status::failed(mismatchText(found, expected)));
    agentFailure.set(mismatchAgentText(found, expected));
    return;
  }
  if (native) run->nativeClient = native->client();
  status.set({Kind::running, ""});
}

// Compares contents, not pointers: an unchanged state keeps its old snapshot, so views that
// compare by identity see no change.
void PinMonitorModel::publish(const std::shared_ptr<Run>&, PinMonitor::State snapshot, std::int64_t droppedCount) {
  if (!state.get() || !(*state.get() == snapshot))
    state.set(std::make_shared<const PinMonitor::State>(std::move(snapshot)));
  dropped.set(droppedCount);
}

// A failed status stays, as only an active one turns idle. The run is cleared and the waiters are
// moved out before they are called, so a waiter may start the monitor again.
void PinMonitorModel::ended(const std::shared_ptr<Run>& run) {
  run->nativeClient.reset();
  auto waiters = std::exchange(run->waiters, {});
  if (run_ == run) {
    run_.reset();
    if (isActive()) status.set({Kind::idle, ""});
  }
  for (auto& waiter : waiters)
    if (waiter) waiter();
}

// The status stays as it is until the thread has closed its source and ended() runs. With no run,
// done is posted and not called from inside this call.
void PinMonitorModel::stop(std::function<void()> done) {
  if (!run_) {
    if (done) main_.post(std::move(done));
    return;
  }
  run_->stop.request_stop();
  run_->waiters.push_back(std::move(done));
}

// Lets go of the run at once and posts its waiters, so the late ended() finds neither this run as
// current nor a waiter left to call.
void PinMonitorModel::stopNow() {
  if (!run_) return;
  run_->stop.request_stop();
  // The thread closes its source by itself; its last posts find no run.
  auto waiters = std::exchange(run_->waiters, {});
  run_.reset();
  if (isActive()) status.set({Kind::idle, ""});
  for (auto& waiter : waiters)
    if (waiter) main_.post(std::move(waiter));
}

std::shared_ptr<VXJTAGClient> PinMonitorModel::nativeClient() const { return run_ ? run_->nativeClient : nullptr; }

// A refusal is answered by a post, not from inside the call. The capture is put in place before
// the first tick, which runs directly.
void PinMonitorModel::captureFor(double seconds, std::function<void(std::optional<PinMonitor::Capture>)> done) {
  if (status->kind != Kind::running || !setup.get() || captureProgress.get()) {
    main_.post([done = std::move(done)] { done(std::nullopt); });
    return;
  }
  {
    std::lock_guard lock(recorder_->mutex);
    recorder_->capture = PinMonitor::Capture(setup.get()->signals);
  }
  captureProgress.set(CaptureProgress{0, seconds});
  captureTick(++captureGeneration_, clock(), seconds, std::move(done));
}

// Ends when the time is up or the monitor no longer runs, and hands over what was recorded until
// then. A capture of 0.25 s ticks at about 0, 0.1, 0.2 and 0.3 s and ends at the last, so it can
// overrun by about a tick.
void PinMonitorModel::captureTick(std::uint64_t generation, Clock::time_point started, double seconds,
                                  std::function<void(std::optional<PinMonitor::Capture>)> done) {
  const double elapsed = std::chrono::duration<double>(clock() - started).count();
  if (status->kind == Kind::running && elapsed < seconds) {
    captureProgress.set(CaptureProgress{elapsed, seconds});
    main_.postAfter(std::chrono::milliseconds(100), [weak = weak_from_this(), generation, started, seconds,
                                                     done = std::move(done)]() mutable {
      if (const auto self = weak.lock()) self->captureTick(generation, started, seconds, std::move(done));
    });
    return;
  }
  captureProgress.set(std::nullopt);
  std::optional<PinMonitor::Capture> capture;
  {
    std::lock_guard lock(recorder_->mutex);
    // Taken out under the lock, so the thread finds no capture at its next reading and records
    // nothing more.
    capture = std::exchange(recorder_->capture, std::nullopt);
  }
  if (capture && capture->scans < 1) capture.reset();
  done(std::move(capture));
}

}  // namespace quarnel
