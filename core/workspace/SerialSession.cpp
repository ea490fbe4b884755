/*
 * Runs a serial port with its state, log and settings kept on the main executor. A reader thread
 * posts received bytes there and a queue carries writes in order, so neither holds up the main
 * thread. Both share ownership of the port but hold the session weakly, so a late callback can
 * find it gone. An exchange uses the monitor's port when path and rate match; otherwise it
 * suspends the monitor and opens a port of its own. The reader starts after the port is set and is
 * stopped before the port is closed.
 */
#include "workspace/SerialSession.hpp"

#include "support/Failure.hpp"
#include "support/SerialQueue.hpp"
#include "support/WaitLimit.hpp"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace quarnel {

namespace {

using ExchangeClock = SerialExchange::Clock;

// The record kept under the project's key: the choice as {"board": {}} or
// {"path": {"_0": "/dev/ttyUSB1"}}, the baud rate and the line ending.
struct SavedSerialSettings {
  SerialSession::Choice choice;
  std::int64_t baud = 0;
  SerialExchange::LineEnding lineEnding = SerialExchange::LineEnding::lf;
};

void readJson(JsonIn& in, SavedSerialSettings& saved) {
  in.required("choice", saved.choice);
  in.required("baud", saved.baud);
  in.required("lineEnding", saved.lineEnding);
}

void writeJson(JsonOut& out, const SavedSerialSettings& saved) {
  out.put("choice", saved.choice);
  out.put("baud", saved.baud);
  out.put("lineEnding", saved.lineEnding);
}

constexpr std::int64_t serialReadSize = 4096;
// A read with nothing to deliver comes back empty after this slice, and the reader's loop simply
// starts the next one.
constexpr std::chrono::milliseconds serialReadSlice{100};
// Tested before a chunk is added, so the inbox can pass it by one read: 65535 bytes still admit
// 4096 more, 69631 in all.
constexpr std::size_t serialInboxLimit = 65536;

}  // namespace

void readJson(JsonIn& in, SerialSession::Choice& choice) {
  const Json& value = in.value();
  if (!value.is_object()) return in.failType("an object");
  // One key exactly, so a record naming both a board and a path is refused instead of one of them
  // silently winning.
  if (value.size() != 1) return in.fail(JsonError::Kind::dataCorrupted, "Invalid number of keys found, expected one.");
  if (in.has("board")) {
    choice = SerialSession::Choice::board();
    return;
  }
  if (!in.has("path")) return in.fail(JsonError::Kind::dataCorrupted, "The choice is neither board nor path.");
  const Json& payload = value.at("path");
  if (!payload.is_object() || payload.size() != 1 || !payload.contains("_0") || !payload.at("_0").is_string())
    return in.fail(JsonError::Kind::dataCorrupted, "The path choice holds no path.");
  choice = SerialSession::Choice::device(payload.at("_0").get<std::string>());
}

void writeJson(JsonOut& out, const SerialSession::Choice& choice) {
  if (const auto* path = choice.path()) out.object()["path"] = Json{{"_0", *path}};
  else out.object()["board"] = Json::object();
}

const std::string* SerialSession::Choice::path() const {
  const auto* picked = std::get_if<Path>(&value);
  return picked ? &picked->path : nullptr;
}

// Closed and failed states have no path. A suspended one keeps it because resuming needs to know
// what to reopen.
std::optional<std::string> SerialSession::State::path() const {
  if (const auto* open = std::get_if<Open>(&value)) return open->path;
  if (const auto* suspended = std::get_if<Suspended>(&value)) return suspended->path;
  return std::nullopt;
}

std::string SerialSession::Failure::message() const { return messageOf(value); }

// The port's own failures don't carry the path, so it is added here. Opening and configuring both
// become `Open`, the kind that `open()` turns into a failed state.
SerialSession::Failure SerialSession::Failure::of(const SerialPort::Failure& failure, const std::string& path) {
  using P = SerialPort::Failure;
  return std::visit(Overloaded{
                        [&](const P::Open& f) { return Failure{Open{path, f.reason}}; },
                        [&](const P::Configure& f) { return Failure{Open{path, f.text}}; },
                        [](const P::IO& f) { return Failure{IO{f.text}}; },
                        [](const P::Timeout&) { return Failure{IO{"timed out"}}; },
                        [](const P::Cancelled&) { return Failure{IO{"cancelled"}}; },
                        [](const P::Closed&) { return Failure{Closed{}}; },
                    },
                    failure.value);
}

// An exchange that collects from the monitor's own port: the reader hands
// it every chunk; a timer looks at its deadline.
struct SerialSession::MonitorExchange {
  SerialExchange::Request request;
  std::optional<SerialExchange::Collector> collector;  ///< from the moment sending finished
  std::vector<Bytes> early;                           ///< chunks that came while sending
  ExchangeDone done;
};

// The folder is normalized lexically before it enters the key, so /work/a/../b and /work/b share
// one record; links are not resolved.
SerialSession::SerialSession(Executor& main, const std::filesystem::path& folder, SettingsStore* settings)
    : main_(main),
      settings_(settings),
      key_("serialSession." + folder.lexically_normal().string()),
      writer_(std::make_unique<SerialQueue>("serial-writer")),
      ownPortExchanges_(main) {}

// The session must belong to a shared pointer before anything is posted: without one,
// `weak_from_this()` is empty and each callback would take the session for gone.
std::shared_ptr<SerialSession> SerialSession::create(Executor& main, const std::filesystem::path& folder,
                                                     SettingsStore* settings) {
  std::shared_ptr<SerialSession> session(new SerialSession(main, folder, settings));
  session->load();
  return session;
}

// The reader is joined first, while the port is still there. This can't wait on itself, because
// the reader only locks its weak pointer inside tasks posted to the main executor and so doesn't
// own the session.
SerialSession::~SerialSession() {
  stopReader();
  // Writes still queued end on the closed port.
  if (port_) port_->close();
  writer_.reset();
}

// Both waits draw on one limit: if the writer uses 300 ms of 1000, about 700 remain for the
// exchanges. The stop request is final, so writes queued afterwards start with a stopped token.
bool SerialSession::stopWork(std::chrono::milliseconds limit) {
  const WaitLimit wait(limit);
  writing_.request_stop();
  const bool written = writer_->stop(wait.left());
  // The exchanges are stopped on the left of `&&`, so they are stopped even when the writer didn't
  // finish in time.
  return ownPortExchanges_.stop(wait.left()) && written;
}

void SerialSession::load() {
  if (!settings_) return;
  const auto stored = settings_->value(key_);
  if (!stored) return;
  auto saved = decodeJson<SavedSerialSettings>(*stored);
  if (!saved) return;  // a record that doesn't decode is ignored whole
  // Set directly rather than through the setters, which would write the record back while it is
  // being loaded.
  choice.set(std::move(saved->choice));
  baud.set(saved->baud);
  lineEnding.set(saved->lineEnding);
}

void SerialSession::save() const {
  if (settings_) settings_->set(key_, SavedSerialSettings{choice.get(), baud.get(), lineEnding.get()});
}

void SerialSession::setChoice(Choice value) {
  if (choice.set(std::move(value))) save();
}

// An open port keeps its rate; the new one is read at the next `open()`.
void SerialSession::setBaud(std::int64_t value) {
  if (baud.set(value)) save();
}

void SerialSession::setLineEnding(SerialExchange::LineEnding value) {
  if (lineEnding.set(value)) save();
}

void SerialSession::setState(State value) {
  state.set(std::move(value));
  // An exchange on the monitor's port ends with what it has once the port
  // is no longer open.
  if (monitorExchange_ && !state->isOpen()) finishMonitorExchange();
}

// Closing first makes reopening the same path work and applies a changed rate. It also ends an
// exchange still running on the old port, through `setState()`.
std::expected<void, SerialSession::Failure> SerialSession::open(const std::string& path) {
  close();
  auto opened = SerialPort::open(path, baud.get());
  if (!opened) {
    const auto failure = Failure::of(opened.error(), path);
    // Only failures of the `Open` kind are shown as the state; the caller gets every kind as the
    // return value.
    if (const auto* open = std::get_if<Failure::Open>(&failure.value)) setState(State{State::Failed{open->reason}});
    return std::unexpected(failure);
  }
  // The port is set before the state says open, and before `startReader()`, which copies the
  // pointer for its thread.
  port_ = std::move(*opened);
  setState(State{State::Open{path}});
  startReader();
  return {};
}

void SerialSession::close() {
  stopReader();
  if (port_) port_->close();
  port_.reset();
  // A failed state is left as it is, so its reason stays visible after a close.
  if (std::holds_alternative<State::Open>(state->value) || std::holds_alternative<State::Suspended>(state->value))
    setState(State{State::Closed{}});
}

void SerialSession::suspend() {
  const auto* open = std::get_if<State::Open>(&state->value);
  if (!open) return;
  // Copied because `open` points into the state, which `setState()` replaces below.
  const auto path = open->path;
  stopReader();
  if (port_) port_->close();
  port_.reset();
  setState(State{State::Suspended{path}});
}

void SerialSession::resumeAfterProgramming(std::function<void()> done) {
  const auto* suspended = std::get_if<State::Suspended>(&state->value);
  // Nothing to take back unless the session was suspended, but `done` still runs, so callers
  // needn't check first.
  if (!suspended) {
    if (done) done();
    return;
  }
  resumeAttempt(suspended->path, 1, std::move(done));
}

// Later attempts don't look at the state again: a session closed in
// between is opened all the same, as the user asked for the port earlier.
void SerialSession::resumeAttempt(std::string path, int attempt, std::function<void()> done) {
  // The first failed `open()` has already moved the state away from suspended, so path and attempt
  // number travel as arguments. Attempts count from 1: a limit of 3 means three tries with two
  // waits between them.
  if (open(path)) {
    if (done) done();
    return;
  }
  if (attempt >= resumeAttempts) {
    setState(State{State::Failed{std::string(notBackText)}});
    if (done) done();
    return;
  }
  main_.postAfter(resumeInterval, [weak = weak_from_this(), path = std::move(path), attempt, done = std::move(done)] {
    // If the session is gone by now, the retries end here and `done` isn't called.
    if (const auto self = weak.lock()) self->resumeAttempt(path, attempt + 1, done);
  });
}

void SerialSession::send(Bytes bytes, SerialLog::Source source, Done done) {
  const auto* open = std::get_if<State::Open>(&state->value);
  if (!port_ || !open) {
    if (done) done(std::unexpected(Failure{Failure::Closed{}}));
    return;
  }
  // Logged before the write is queued, so the log keeps the order of the calls and also shows a
  // send that later fails.
  log.modify([&](SerialLog& log) {
    log.append(bytes, SerialLog::Direction::sent, source, std::chrono::system_clock::now());
  });
  // The task owns a share of the port, so closing the session's port can't destroy it in the
  // middle of a write; the write then ends with an error instead.
  writer_->post([port = port_, path = open->path, bytes = std::move(bytes), &main = main_, weak = weak_from_this(),
                 done = std::move(done), stop = writing_.get_token()] {
    auto written = port->write(bytes, writeLimit, stop);
    if (!done) return;
    std::expected<void, Failure> outcome;
    if (!written) outcome = std::unexpected(Failure::of(written.error(), path));
    main.post([weak, outcome, done] {
      // The caller is told only while the session lives; `done` may therefore refer to things that
      // the session's owner keeps.
      if (weak.lock()) done(outcome);
    });
  });
}

// Writes on the calling thread for at most the time that `limit` allows, without waiting for sends
// still in the queue. Its outcome isn't reported, and the stop request in `stopWork()` doesn't
// reach it.
void SerialSession::sendNow(const Bytes& bytes, SerialLog::Source source, std::chrono::milliseconds limit) {
  if (!port_ || !state->isOpen() || bytes.empty()) return;
  log.modify([&](SerialLog& log) {
    log.append(bytes, SerialLog::Direction::sent, source, std::chrono::system_clock::now());
  });
  (void)port_->write(bytes, limit, {});
}

void SerialSession::clearLog() {
  log.modify([](SerialLog& log) { log.clear(); });
}

// What the reader has read and the main thread hasn't taken yet. Chunks
// gather here while a delivery is on its way, so a fast stream costs one
// post per turn of the main thread rather than one per read; past
// `serialInboxLimit` the reader waits, and the line's own flow control holds
// the sender, so nothing is lost and memory stays bounded.
struct SerialSession::Inbox {
  std::mutex lock;
  // The `_any` kind is needed for a wait that a stop token can end.
  std::condition_variable_any taken;
  Bytes bytes;
  // True from the post until that task takes the bytes, so one delivery at most is pending.
  bool delivering = false;
};

void SerialSession::startReader() {
  // Each reader has its own inbox, so bytes left over from an earlier port can't mix with those of
  // the next.
  auto inbox = std::make_shared<Inbox>();
  reader_ = std::jthread([port = port_, weak = weak_from_this(), inbox, &main = main_](std::stop_token stop) {
    for (;;) {
      auto chunk = port->read(serialReadSize, serialReadSlice, stop);
      // Cancelling is how `stopReader()` ends a read, so it isn't reported as a failure.
      if (!chunk && std::holds_alternative<SerialPort::Failure::Cancelled>(chunk.error().value)) return;
      if (stop.stop_requested()) return;
      if (!chunk) {
        main.post([weak, stop, failure = chunk.error()] {
          const auto self = weak.lock();
          // The session may have closed and reopened between the post and this call. Without the
          // check, an old reader's failure would close the new port.
          if (self && !stop.stop_requested()) self->readerFailed(failure);
        });
        return;
      }
      if (chunk->empty()) continue;
      std::unique_lock guard(inbox->lock);
      // Waits without the lock held, until a delivery makes room or a stop is requested; the chunk
      // in hand is dropped in the second case.
      inbox->taken.wait(guard, stop, [&] { return inbox->bytes.size() < serialInboxLimit; });
      if (stop.stop_requested()) return;
      inbox->bytes.insert(inbox->bytes.end(), chunk->begin(), chunk->end());
      // When a delivery was already pending it will take these bytes too, so no second one is
      // posted.
      if (std::exchange(inbox->delivering, true)) continue;
      main.post([weak, stop, inbox] {
        Bytes bytes;
        {
          std::lock_guard guard(inbox->lock);
          // Swapping under the lock keeps it short, and clearing `delivering` in the same step
          // means that a chunk added afterwards posts its own delivery.
          bytes = std::exchange(inbox->bytes, {});
          inbox->delivering = false;
        }
        inbox->taken.notify_all();
        const auto self = weak.lock();
        // Bytes read before a stop but not yet delivered are dropped, so nothing reaches the log
        // from a port already closed.
        if (self && !stop.stop_requested()) self->received(std::move(bytes));
      });
    }
  });
}

// Must not be called from the reader thread, since it joins it. With no reader running it does
// nothing. Tasks already posted keep the old stop token and see the request.
void SerialSession::stopReader() {
  reader_.request_stop();
  if (reader_.joinable()) reader_.join();
  reader_ = std::jthread();
}

void SerialSession::received(Bytes bytes) {
  log.modify([&](SerialLog& log) {
    log.append(bytes, SerialLog::Direction::received, std::nullopt, std::chrono::system_clock::now());
  });
  if (!monitorExchange_) return;
  auto& exchange = *monitorExchange_;
  // No collector yet means that the request is still being sent; `startCollecting()` replays what
  // is set aside here.
  if (!exchange.collector) {
    exchange.early.push_back(std::move(bytes));
    return;
  }
  if (exchange.collector->receive(bytes, ExchangeClock::now())) finishMonitorExchange();
}

// The reader has already left its loop when this runs, so only the port needs closing; the
// finished thread is joined by the next `stopReader()`.
void SerialSession::readerFailed(const SerialPort::Failure& failure) {
  if (port_) port_->close();
  port_.reset();
  const bool gone = std::holds_alternative<SerialPort::Failure::Closed>(failure.value);
  setState(State{State::Failed{gone ? std::string(goneText) : "Reading the port failed: " + failure.message()}});
}

// ---- Exchanges ---------------------------------------------------------------

void SerialSession::exchange(SerialExchange::Request request, const std::string& path, std::int64_t baudRate,
                             SerialLog::Source source, ExchangeDone done) {
  const auto* open = std::get_if<State::Open>(&state->value);
  // Compares the port's actual rate, not the `baud` setting, which may have changed since opening.
  // A port open at 115200 doesn't serve an exchange at 9600 on the same path.
  const bool onMonitor = open && port_ && open->path == path && port_->baud() == baudRate;
  if (!onMonitor) return exchangeOnOwnPort(std::move(request), path, baudRate, source, std::move(done));
  if (monitorExchange_) return done(std::unexpected(Failure{Failure::Busy{}}));
  // Set before the send is queued, so a reply that arrives while sending is kept for this
  // exchange.
  monitorExchange_ = std::make_unique<MonitorExchange>(MonitorExchange{request, std::nullopt, {}, std::move(done)});
  const auto generation = ++exchangeGeneration_;
  if (request.send.empty()) return startCollecting();
  send(request.send, source, [weak = weak_from_this(), generation](std::expected<void, Failure> sent) {
    const auto self = weak.lock();
    // Guards against a late callback. If exchange 4 ended with its port and exchange 5 has begun,
    // the answer to 4's send finds generation 5 and leaves it alone.
    if (!self || !self->monitorExchange_ || self->exchangeGeneration_ != generation) return;
    if (sent) return self->startCollecting();
    // Taken out before `done` runs, so that the callback can start another exchange without being
    // told that this one is busy.
    auto finished = std::exchange(self->monitorExchange_, nullptr);
    finished->done(std::unexpected(sent.error()));
  });
}

void SerialSession::startCollecting() {
  auto& exchange = *monitorExchange_;
  const auto now = ExchangeClock::now();
  // Time starts counting here, after sending, so a slow send doesn't use up the time for the
  // reply.
  exchange.collector.emplace(exchange.request, now);
  for (const auto& chunk : std::exchange(exchange.early, {}))
    if (exchange.collector->receive(chunk, now)) break;
  // The early chunks may already have completed the exchange, in which case no timer is needed.
  if (exchange.collector->stop || exchange.collector->checkTime(now)) return finishMonitorExchange();
  scheduleCheck();
}

// The deadline only moves later (a new byte restarts the quiet time), so a
// check that finds the exchange still collecting sets the next one.
void SerialSession::scheduleCheck() {
  // Rounded up so that the timer doesn't fire just short of the deadline: 12.3 ms left becomes 13.
  // The minimum of 1 ms covers a deadline already passed.
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(monitorExchange_->collector->deadline() - ExchangeClock::now());
  main_.postAfter(std::max(wait, std::chrono::milliseconds(1)),
                  [weak = weak_from_this(), generation = exchangeGeneration_] {
                    const auto self = weak.lock();
                    if (!self || !self->monitorExchange_ || self->exchangeGeneration_ != generation) return;
                    if (self->monitorExchange_->collector->checkTime(ExchangeClock::now())) return self->finishMonitorExchange();
                    self->scheduleCheck();
                  });
}

// Needs a running exchange; callers check for one first. As above, it is taken out before `done`
// is called.
void SerialSession::finishMonitorExchange() {
  auto finished = std::exchange(monitorExchange_, nullptr);
  const auto now = ExchangeClock::now();
  // An exchange that ends while still sending has no collector, and `result()` needs one.
  if (!finished->collector) finished->collector.emplace(finished->request, now);
  finished->done(finished->collector->result(now));
}

// The monitor gives its port up for the exchange (the device may be the
// same at another rate) and takes it back afterwards, whatever happened.
void SerialSession::exchangeOnOwnPort(SerialExchange::Request request, const std::string& path,
                                      std::int64_t baudRate, SerialLog::Source source, ExchangeDone done) {
  const bool resume = std::holds_alternative<State::Open>(state->value) ||
                      std::holds_alternative<State::Suspended>(state->value);
  // Frees the device before it is opened again below. If an exchange is running on the monitor's
  // port, this ends it.
  suspend();
  const auto resumeLater = [weak = weak_from_this(), resume, &main = main_] {
    if (!resume) return;
    // Posted, so that reopening the monitor comes in a later turn, after the `done` call that
    // follows each use.
    main.post([weak] {
      if (const auto self = weak.lock()) self->resumeAfterProgramming();
    });
  };
  auto opened = SerialPort::open(path, baudRate);
  if (!opened) {
    resumeLater();
    return done(std::unexpected(Failure::of(opened.error(), path)));
  }
  if (!request.send.empty())
    log.modify([&](SerialLog& log) {
      log.append(request.send, SerialLog::Direction::sent, source, std::chrono::system_clock::now());
    });
  struct Collected {
    std::expected<SerialExchange::Result, Failure> outcome;
    std::vector<Bytes> chunks;
  };
  std::shared_ptr<SerialPort> port = std::move(*opened);
  ownPortExchanges_.start(
      [port, path, request = std::move(request)](std::stop_token stop) {
        Collected collected;
        // Drops input that arrived before the request, so it isn't taken for the reply.
        port->discardInput();
        if (auto written = port->write(request.send, writeLimit, stop); !written) {
          collected.outcome = std::unexpected(Failure::of(written.error(), path));
          return collected;
        }
        SerialExchange::Collector collector(request, ExchangeClock::now());
        for (bool finished = collector.checkTime(ExchangeClock::now()); !finished;) {
          const auto left = std::chrono::ceil<std::chrono::milliseconds>(collector.deadline() - ExchangeClock::now());
          // A deadline already passed gives a wait of 0 instead of a negative one.
          auto chunk = port->read(serialReadSize, std::max(left, std::chrono::milliseconds(0)), stop);
          if (!chunk) {
            collected.outcome = std::unexpected(Failure::of(chunk.error(), path));
            return collected;
          }
          if (!chunk->empty()) collected.chunks.push_back(*chunk);
          // An empty chunk is handed over as well: that is how the collector learns that time has
          // passed, and the loop ends.
          finished = collector.receive(*chunk, ExchangeClock::now());
        }
        collected.outcome = collector.result(ExchangeClock::now());
        return collected;
      },
      [weak = weak_from_this(), port, resumeLater, done = std::move(done)](Collected collected) {
        // Closed before the monitor is resumed, as both may use the same device.
        port->close();
        // The work above leaves the session alone and only gathers chunks; they are logged here,
        // stamped with this moment rather than their arrival. After a failure none are logged.
        if (const auto self = weak.lock(); self && collected.outcome)
          self->log.modify([&](SerialLog& log) {
            for (const auto& chunk : collected.chunks)
              log.append(chunk, SerialLog::Direction::received, std::nullopt, std::chrono::system_clock::now());
          });
        resumeLater();
        // Called even when the session is gone, unlike the callback of `send()`.
        done(std::move(collected.outcome));
      });
}

}  // namespace quarnel
