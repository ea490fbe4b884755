/*
 * Runs an openocd child and sends it scan commands over its Tcl port. start launches the child and
 * sleeps until the output handler reports a listening port, the watcher thread reports the child's
 * exit, or time or a stop request ends the wait; only then does it connect and build the session.
 * Output handler, watcher and session meet in one State, guarded by its mutex. Scans and samplers
 * go through command(), which refuses once the session is closed or the child has ended.
 */
#include "jtag/JTAGSession.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <random>
#include <regex>
#include <thread>

namespace quarnel {
// Named rather than anonymous: the types here are members of a class with
// outside linkage.
namespace jtag_session_parts {
constexpr std::size_t maximumLines = 100;
enum class Event { listening, exited };
}  // namespace jtag_session_parts
using namespace jtag_session_parts;

// Shared by the session, openocd's output handler and the exit watcher.
struct JTAGSession::State {
  // Guards the fields below; the output handler and the watcher write them from outside the
  // session.
  std::mutex mutex;
  std::condition_variable changed;
  std::deque<std::string> lines;
  // Set once the Tcl channel is connected; from then on take() keeps echoed replies out of the
  // log.
  bool ready = false;
  bool closed = false;
  // Set by the watcher when the child has finished. close() and unwatch() wait for this flag, not
  // for the event.
  bool ended = false;
  // The latest IDCODE seen in the output. start copies it once into the session, so later values
  // don't change foundIDCODE().
  std::optional<std::uint32_t> found;
  // start reads only the front, so whichever event came first decides how the start goes on.
  std::deque<Event> events;

  void push(Event event) {
    {
      std::lock_guard lock(mutex);
      events.push_back(event);
      if (event == Event::exited) ended = true;
    }
    // Notifies after the lock is released, so a woken thread can take the mutex at once.
    changed.notify_all();
  }

  std::vector<std::string> log() {
    std::lock_guard lock(mutex);
    return {lines.begin(), lines.end()};
  }

  void take(const std::string& line) {
    // Once the Tcl port is open, lines that start with a number are replies
    // openocd echoes, not log.
    static const std::regex reply("^-?\\d+( |$)");
    {
      std::lock_guard lock(mutex);
      if (!(ready && std::regex_search(line, reply))) {
        lines.push_back(line);
        if (lines.size() > maximumLines) lines.pop_front();
      }
    }
    if (auto idcode = OpenOCD::parseScanOutput(line)) {
      std::lock_guard lock(mutex);
      found = idcode;
    }
    // push locks the mutex itself, and std::mutex is not recursive, so this call has to stay
    // outside the locked blocks.
    if (OpenOCD::tclPort(line)) push(Event::listening);
  }
};

std::string JTAGSession::Failure::message() const {
  return std::visit(
      [](const auto& c) -> std::string {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, Launch>) return "openocd could not be started: " + c.text;
        else if constexpr (std::is_same_v<C, Start>) return "openocd stopped before it was ready: " + c.problem.text();
        else if constexpr (std::is_same_v<C, Timeout>) return "openocd was not ready in time.";
        else if constexpr (std::is_same_v<C, Connection>) return "The connection to openocd failed: " + c.text;
        else if constexpr (std::is_same_v<C, Command>) return c.text;
        else if constexpr (std::is_same_v<C, BadReply>) return "openocd's reply can't be read: " + c.text;
        else if constexpr (std::is_same_v<C, Closed>) return "The openocd session has ended.";
        else return c.message();
      },
      value);
}

JTAGSession::JTAGSession(std::optional<std::uint32_t> found, std::int64_t port, Runner::Process process,
                         std::unique_ptr<TclChannel> channel, std::shared_ptr<State> state, Watcher watcher)
    : foundIDCODE_(found), port_(port), process_(std::move(process)), channel_(std::move(channel)),
      state_(std::move(state)), watcher_(std::move(watcher)) {}

// A session dropped unclosed leaves openocd running, and its watcher with it
// until the child ends or stopWatchers stops it.
JTAGSession::~JTAGSession() { unwatch(*state_, watcher_, std::chrono::milliseconds(0)); }

void JTAGSession::unwatch(State& state, const Watcher& watcher, std::chrono::milliseconds limit) {
  std::unique_lock lock(state.mutex);
  const bool ended = state.changed.wait_for(lock, limit, [&] { return state.ended; });
  lock.unlock();
  // Setting `ended` is nearly the last thing the watcher does, so the join that follows is short.
  if (ended) joinWatcher(watcher);
  else detachWatcher(watcher);
}

std::expected<std::shared_ptr<JTAGSession>, JTAGSession::Failure> JTAGSession::start(
    const std::filesystem::path& executable, const Arguments& arguments,
    const std::map<std::string, std::string>& environment, std::chrono::milliseconds timeout,
    std::stop_token stop) {
  reapStaleOpenOCD();
  auto port = freeLocalPort();
  // Without a free port to offer, one is drawn from the dynamic range. If it turns out to be
  // taken, openocd reports that and startRetryingPort can try again.
  if (!port) {
    std::random_device random;
    port = std::uniform_int_distribution<std::int64_t>(49152, 65000)(random);
  }
  auto state = std::make_shared<State>();
  Runner::Request request;
  request.executable = executable;
  request.arguments = arguments(*port);
  request.environment = environment;
  // The handler shares ownership of the state, so lines that arrive after a failed start still
  // have somewhere to go.
  auto started = Runner::start(request, [state](const Runner::Line& line) { state->take(line.text); });
  if (!started) return std::unexpected(Failure{Failure::Launch{started.error().message()}});
  Runner::Process process = *started;
  recordPID(process);
  // Captures the state and the process handle, not the session, because it may outlive the
  // session. The pid record is dropped before `exited` is pushed, so whoever sees `ended` finds
  // the record already gone.
  auto watcher = watch([state, process](std::stop_token stop) {
    process.finish(stop);
    forget(process.pid());
    state->push(Event::exited);
  });
  // A start that fails ends its child, whose watcher then ends too.
  auto fail = [&](Failure failure) -> Started {
    process.stop();
    unwatch(*state, watcher, std::chrono::milliseconds(200));
    return std::unexpected(std::move(failure));
  };

  // The time limit starts after the launch and runs on the steady clock, which changes to the
  // system time don't affect.
  const auto until = std::chrono::steady_clock::now() + timeout;
  std::optional<Event> event;
  {
    // Made before the lock is taken: it runs at once when the stop came
    // already, and it takes the lock so the wake-up cannot be missed.
    std::stop_callback wake(stop, [&] {
      std::lock_guard lock(state->mutex);
      state->changed.notify_all();
    });
    std::unique_lock lock(state->mutex);
    state->changed.wait_until(lock, until, [&] { return !state->events.empty() || stop.stop_requested(); });
    if (!state->events.empty()) event = state->events.front();
  }
  // No event means a stop request or the deadline. The stop is tested first, so a cancellation
  // near the deadline is still reported as one.
  if (!event) {
    if (stop.stop_requested()) return fail(Failure{Cancelled{}});
    return fail(Failure{Failure::Timeout{state->log()}});
  }
  if (*event == Event::exited) {
    // Lets openocd's last output lines reach the log, since the cause of the failure is read from
    // them.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    auto log = state->log();
    return fail(Failure{Failure::Start{OpenOCD::startProblem(log), log}});
  }
  // openocd 0.12 goes on to listen after a chain that reads all ones; a
  // session on such a chain could only fail later, with less to say.
  auto log = state->log();
  // Only NoChain ends the start here; other problems found in the log don't matter once openocd
  // listens.
  if (auto problem = OpenOCD::startProblem(log);
      std::holds_alternative<OpenOCD::StartProblem::NoChain>(problem.value))
    return fail(Failure{Failure::Start{problem, log}});
  auto channel = std::make_unique<TclChannel>(*port);
  if (auto connected = channel->connect(); !connected)
    return fail(Failure{Failure::Connection{connected.error().message()}});
  std::optional<std::uint32_t> found;
  {
    // `ready` is set only after the connection succeeded, so numeric lines from the start-up stay
    // in the log. `found` is read under the same lock because the output handler may still write
    // it.
    std::lock_guard lock(state->mutex);
    state->ready = true;
    found = state->found;
  }
  // The session must be owned by a shared_ptr, because sampleInstruction calls shared_from_this.
  return std::make_shared<JTAGSession>(found, *port, process, std::move(channel), state, watcher);
}

JTAGSession::Started JTAGSession::startRetryingPort(const std::function<Started()>& attempt, int attempts) {
  for (int i = 1;; ++i) {
    auto started = attempt();
    const auto* start = started ? nullptr : std::get_if<Failure::Start>(&started.error().value);
    // Only a port in use leads to another run; success and other failures return at once. With 3
    // attempts the third result is returned whatever it is, and even 0 attempts make one run.
    if (i >= attempts || !start || !std::holds_alternative<OpenOCD::StartProblem::PortInUse>(start->problem.value))
      return started;
  }
}

JTAGSession::Started JTAGSession::startRetryingPort(const std::filesystem::path& executable,
                                                    const Arguments& arguments,
                                                    const std::map<std::string, std::string>& environment,
                                                    std::chrono::milliseconds timeout, std::stop_token stop) {
  // Each attempt gets the whole timeout, so retries can take longer than `timeout` in total.
  return startRetryingPort([&] { return start(executable, arguments, environment, timeout, stop); });
}

std::vector<std::string> JTAGSession::lines() const { return state_->log(); }

std::expected<std::string, JTAGSession::Failure> JTAGSession::command(std::string_view text) {
  auto endedOrClosed = [&] {
    std::lock_guard lock(state_->mutex);
    return state_->ended || state_->closed;
  };
  if (endedOrClosed()) return std::unexpected(Failure{Failure::Closed{}});
  // The mutex is not held during the round trip, so the output handler and the watcher can go on
  // meanwhile.
  auto reply = channel_->commandRoundTrip(OpenOCD::tclCommand(text));
  if (!reply) {
    std::lock_guard lock(state_->mutex);
    // A child that ended during the round trip also breaks the connection; reporting Closed names
    // the cause instead of the symptom.
    if (state_->ended) return std::unexpected(Failure{Failure::Closed{}});
    return std::unexpected(Failure{Failure::Connection{reply.error().message()}});
  }
  auto result = OpenOCD::checkReply(*reply);
  if (!result) return std::unexpected(Failure{Failure::Command{result.error().message}});
  return *result;
}

TclRun::Function JTAGSession::tclRun(std::shared_ptr<JTAGSession> session) {
  // The function owns a share of the session and keeps it alive. Failures all become `failed` with
  // the message text, so a caller can't tell an ended session from a rejected command by kind.
  return [session = std::move(session)](const std::string& text, TclRun::Deadline,
                                        std::stop_token) -> std::expected<std::string, TclRun::Failure> {
    auto reply = session->command(text);
    if (!reply) return std::unexpected(TclRun::Failure{TclRun::Failure::Kind::failed, reply.error().message()});
    return *reply;
  };
}

std::expected<void, JTAGSession::Failure> JTAGSession::irscan(std::string_view opcode) {
  auto text = OpenOCD::irscanCommand(opcode);
  // An opcode that can't be turned into a command fails here, before anything is sent.
  if (!text) return std::unexpected(Failure{Failure::Command{text.error().message()}});
  auto answer = command(*text);
  if (!answer) return std::unexpected(answer.error());
  return {};
}

std::expected<std::vector<std::uint8_t>, JTAGSession::Failure> JTAGSession::drscan(
    const std::vector<std::uint8_t>& bytes, std::int64_t bitCount) {
  auto answer = command(OpenOCD::drscanCommand(bytes, bitCount));
  if (!answer) return std::unexpected(answer.error());
  // Uses the same bit count as the command, so the reply is unpacked to the length that was
  // shifted.
  auto bits = OpenOCD::replyBits(*answer, bitCount);
  if (!bits) return std::unexpected(Failure{Failure::BadReply{bits.error().text}});
  return *bits;
}

std::expected<JTAGSession::Sampler, JTAGSession::Failure> JTAGSession::sampleInstruction(const BSDL& bsdl) {
  auto sampling = OpenOCD::sampleOpcode(bsdl, std::nullopt);
  if (!sampling) {
    if (sampling.error().kind == OpenOCD::ScanFailure::Kind::badReply)
      return std::unexpected(Failure{Failure::BadReply{sampling.error().text}});
    return std::unexpected(Failure{Failure::Command{sampling.error().message()}});
  }
  // The instruction is loaded once and the sampler then sends only data-register scans. An irscan
  // in between would make later samples read another register.
  if (auto loaded = command(sampling->irscan); !loaded) return std::unexpected(loaded.error());
  return Sampler(shared_from_this(), sampling->drscan, sampling->widths);
}

JTAGSession::Sampler::Sampler(std::shared_ptr<JTAGSession> session, std::string scan,
                              std::vector<std::int64_t> fields)
    : session_(std::move(session)), scan_(std::move(scan)), fields_(std::move(fields)) {}

std::expected<std::vector<bool>, JTAGSession::Failure> JTAGSession::Sampler::sample() const {
  auto answer = session_->command(scan_);
  if (!answer) return std::unexpected(answer.error());
  auto bits = OpenOCD::parseHexReply(*answer, fields_);
  // Carries the raw reply, so the message shows what openocd answered.
  if (!bits) return std::unexpected(Failure{Failure::BadReply{*answer}});
  return *bits;
}

void JTAGSession::close(std::chrono::milliseconds grace) {
  {
    std::lock_guard lock(state_->mutex);
    // A second call returns at once, even while the first is still waiting for the child. Setting
    // the flag before the channel closes also turns new commands away.
    if (state_->closed) return;
    state_->closed = true;
  }
  // 0x1a is the byte that ends a command on openocd's Tcl port.
  channel_->closeWith("shutdown\x1a");
  std::unique_lock lock(state_->mutex);
  if (!state_->changed.wait_for(lock, grace, [&] { return state_->ended; })) {
    // Released while the child is stopped, because the watcher needs the mutex to set `ended`. The
    // wait after that has no limit: close returns only once the child is gone.
    lock.unlock();
    process_.stop();
    lock.lock();
    state_->changed.wait(lock, [&] { return state_->ended; });
  }
  lock.unlock();
  joinWatcher(watcher_);
}

}  // namespace quarnel
