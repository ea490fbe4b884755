/*
 * Runs a child process through Runner and talks to it in lines, with a queue in each direction.
 * Output lines enter through handleLine(), are parsed into events and wait until nextEvent() takes
 * them; lines to send wait until the writer thread passes them on. A second thread waits for the
 * process to end and records the exit. start() creates Core before the process, because the line
 * handler refers to it, and attaches the process afterwards.
 */
#include "agent/AgentSession.hpp"

#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <stop_token>
#include <thread>
#include <variant>

namespace quarnel {

// Named rather than anonymous: the types here are members of a class with
// outside linkage.
namespace agent_session_parts {

// Closing the input travels in the same queue as the lines, so it takes effect after the lines
// queued before it.
struct CloseInput {};
using Write = std::variant<std::string, CloseInput>;

struct QueuedWrite {
  Write write;
  std::shared_ptr<std::promise<std::expected<void, Runner::Failure>>> done;
};

}  // namespace agent_session_parts
using namespace agent_session_parts;

class AgentSession::Core {
 public:
  explicit Core(LogHook log) : log_(std::move(log)) {}

  void handleLine(const Runner::Line& line) {
    if (line.stream == Runner::Stream::standardError) {
      std::scoped_lock lock(mutex_);
      errorTail_.push_back(line.text);
      // Only the last errorTailLines lines are kept; they become part of the Exit.
      if (errorTail_.size() > errorTailLines) errorTail_.pop_front();
      return;
    }
    if (line.text.size() > maximumLineBytes) {
      // The consumer gets this event in place of the line, which is neither parsed nor logged.
      push(AgentEvent{AgentEvent::System{"line_too_long"}});
      return;
    }
    auto event = AgentEvent::parseLine(line.text);
    if (!event) return;
    if (log_) log_(*event, line.text);
    if (const auto* request = std::get_if<AgentEvent::ControlRequest>(&event->value)) {
      // The reply is queued and its future dropped, so the handler doesn't wait for the write. The
      // request still goes on to the consumer as an event below.
      if (const auto* other = std::get_if<AgentEvent::ControlRequest::Other>(&request->kind))
        enqueue(AgentEvent::errorResponse(request->requestID,
                                          "Quarnel doesn't handle " + other->subtype + " requests."));
    }
    push(std::move(*event));
  }

  /// Queues a write; the writer sends queued lines in order once attached.
  std::future<std::expected<void, Runner::Failure>> enqueue(Write write) {
    auto done = std::make_shared<std::promise<std::expected<void, Runner::Failure>>>();
    auto future = done->get_future();
    {
      std::scoped_lock lock(writeMutex_);
      writes_.push_back({std::move(write), std::move(done)});
    }
    writeReady_.notify_one();
    return future;
  }

  void attach(Runner::Process process) {
    // Has to be set before the threads start, since both use process_ without checking it.
    process_.emplace(std::move(process));
    writer_ = std::jthread([this](std::stop_token stop) { writeLoop(stop); });
    exitWaiter_ = std::thread([this] { waitForExit(); });
  }

  std::string nextRequestID() {
    std::scoped_lock lock(mutex_);
    return "vintrop-" + std::to_string(++nextRequest_);
  }

  std::optional<AgentEvent> next(std::optional<std::chrono::milliseconds> timeout) {
    std::unique_lock lock(mutex_);
    // Events still queued when the process ends are handed out first. An empty result means that
    // the queue is empty and either the process has ended or the time is up.
    auto ready = [this] { return !events_.empty() || ended_; };
    if (timeout) eventReady_.wait_for(lock, *timeout, ready);
    else eventReady_.wait(lock, ready);
    return takeEvent();
  }

  std::optional<AgentEvent> next(std::stop_token stop) {
    std::unique_lock lock(mutex_);
    eventReady_.wait(lock, stop, [this] { return !events_.empty() || ended_; });
    // A stop request wins over waiting events, which stay queued for a later call.
    if (stop.stop_requested()) return std::nullopt;
    return takeEvent();
  }

  Exit exit() {
    std::unique_lock lock(mutex_);
    eventReady_.wait(lock, [this] { return exit_.has_value(); });
    return *exit_;
  }

  const Runner::Process& process() const { return *process_; }

  void shutDown() {
    enqueue(CloseInput{});
    // The exit waiter ends when process_->finish() returns, so the process is stopped before that
    // thread is joined.
    process_->stop();
    if (exitWaiter_.joinable()) exitWaiter_.join();
    writer_.request_stop();
    writeReady_.notify_one();
    if (writer_.joinable()) writer_.join();
  }

 private:
  // Called with `mutex_` held.
  std::optional<AgentEvent> takeEvent() {
    if (events_.empty()) return std::nullopt;
    auto event = std::move(events_.front());
    events_.pop_front();
    return event;
  }

  void push(AgentEvent event) {
    {
      std::scoped_lock lock(mutex_);
      events_.push_back(std::move(event));
    }
    // next() and exit() wait on the same variable for different things, so waking a single thread
    // could pick the wrong one.
    eventReady_.notify_all();
  }

  void writeLoop(std::stop_token stop) {
    for (;;) {
      QueuedWrite next;
      {
        std::unique_lock lock(writeMutex_);
        writeReady_.wait(lock, [&] { return !writes_.empty() || stop.stop_requested(); });
        // A stop request alone doesn't end the loop: writes still queued are handled first, so
        // their promises are fulfilled.
        if (writes_.empty()) return;
        next = std::move(writes_.front());
        writes_.pop_front();
      }
      // Runs without the lock, so a slow write doesn't hold up enqueue().
      if (const auto* line = std::get_if<std::string>(&next.write)) {
        next.done->set_value(process_->sendLine(*line));
      } else {
        process_->closeInput();
        next.done->set_value({});
      }
    }
  }

  void waitForExit() {
    auto result = process_->finish();
    {
      std::scoped_lock lock(mutex_);
      // Set under the same lock as exit_, so a thread that sees the end also finds the exit.
      ended_ = true;
      exit_ = Exit{std::move(result), {errorTail_.begin(), errorTail_.end()}};
    }
    eventReady_.notify_all();
  }

  LogHook log_;
  std::optional<Runner::Process> process_;

  std::mutex mutex_;  // guards the tail, the counter, the events and the end
  std::condition_variable_any eventReady_;  // also woken by a pump's stop request
  std::deque<std::string> errorTail_;
  std::int64_t nextRequest_ = 0;
  std::deque<AgentEvent> events_;
  bool ended_ = false;
  std::optional<Exit> exit_;

  std::mutex writeMutex_;
  std::condition_variable writeReady_;
  std::deque<QueuedWrite> writes_;
  std::jthread writer_;
  std::thread exitWaiter_;
};

std::expected<std::unique_ptr<AgentSession>, Runner::Failure> AgentSession::start(const Runner::Request& request,
                                                                                   LogHook log) {
  auto core = std::make_shared<Core>(std::move(log));
  // A weak reference: the runner keeps the handler, the core keeps the runner.
  auto process = Runner::start(request, [weak = std::weak_ptr(core)](const Runner::Line& line) {
    // Once the core is gone the lock fails and late lines are dropped.
    if (auto core = weak.lock()) core->handleLine(line);
  });
  if (!process) return std::unexpected(process.error());
  core->attach(std::move(*process));
  return std::unique_ptr<AgentSession>(new AgentSession(std::move(core)));
}

AgentSession::AgentSession(std::shared_ptr<Core> core) : core_(std::move(core)) {}

AgentSession::~AgentSession() { core_->shutDown(); }

std::optional<AgentEvent> AgentSession::nextEvent(std::optional<std::chrono::milliseconds> timeout) {
  return core_->next(timeout);
}

std::optional<AgentEvent> AgentSession::nextEvent(std::stop_token stop) { return core_->next(std::move(stop)); }

AgentSession::Exit AgentSession::exit() { return core_->exit(); }

std::expected<void, Runner::Failure> AgentSession::sendLine(std::string line) {
  // Blocks until the writer has dealt with this line and those queued before it, then returns the
  // result of this write.
  return core_->enqueue(std::move(line)).get();
}

std::expected<std::string, Runner::Failure> AgentSession::sendControlRequest(
    const std::map<std::string, JSONValue>& request) {
  auto id = core_->nextRequestID();
  if (auto sent = sendLine(AgentEvent::controlRequestLine(id, request)); !sent) return std::unexpected(sent.error());
  // The id lets the caller recognize a response to this request; success here means only that the
  // line was sent.
  return id;
}

std::expected<std::string, Runner::Failure> AgentSession::interrupt() {
  return sendControlRequest({{"subtype", JSONValue("interrupt")}});
}

// Doesn't wait for the writer, unlike sendLine(). stop() goes straight to the process and bypasses
// the queue.
void AgentSession::closeInput() { core_->enqueue(CloseInput{}); }
void AgentSession::stop() { core_->process().stop(); }
int AgentSession::pid() const { return core_->process().pid(); }

}  // namespace quarnel
