#include "workspace/SerialSession.hpp"

#include "support/Failure.hpp"

#include <chrono>

namespace quarnel {

std::string SerialSession::Failure::message() const {
  return messageOf(value);
}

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

std::shared_ptr<SerialSession> SerialSession::create(Executor& main) {
  return std::shared_ptr<SerialSession>(new SerialSession(main));
}

SerialSession::~SerialSession() {
  stopReader();
  if (port_) port_->close();
}

std::expected<void, SerialSession::Failure> SerialSession::open(const std::string& path) {
  close();
  auto opened = SerialPort::open(path, baud.get());
  if (!opened) {
    const auto failure = Failure::of(opened.error(), path);
    if (const auto* open = std::get_if<Failure::Open>(&failure.value)) state.set(State{State::Failed{open->reason}});
    return std::unexpected(failure);
  }
  port_ = std::move(*opened);
  state.set(State{State::Open{path}});
  startReader();
  return {};
}

void SerialSession::close() {
  stopReader();
  if (port_) port_->close();
  port_.reset();
  if (std::holds_alternative<State::Open>(state->value) || std::holds_alternative<State::Suspended>(state->value))
    state.set(State{State::Closed{}});
}

void SerialSession::suspend() {
  const auto* open = std::get_if<State::Open>(&state->value);
  if (!open) return;
  const auto path = open->path;
  stopReader();
  if (port_) port_->close();
  port_.reset();
  state.set(State{State::Suspended{path}});
}

void SerialSession::resumeAfterProgramming(std::function<void()> done) {
  const auto* suspended = std::get_if<State::Suspended>(&state->value);
  if (!suspended) {
    if (done) done();
    return;
  }
  resumeAttempt(suspended->path, 1, std::move(done));
}

// Later attempts don't look at the state again: a session closed in
// between is opened all the same, as the user asked for the port earlier.
void SerialSession::resumeAttempt(std::string path, int attempt, std::function<void()> done) {
  if (open(path)) {
    if (done) done();
    return;
  }
  if (attempt >= resumeAttempts) {
    state.set(State{State::Failed{std::string(notBackText)}});
    if (done) done();
    return;
  }
  main_.postAfter(resumeInterval, [weak = weak_from_this(), path = std::move(path), attempt, done = std::move(done)] {
    if (const auto self = weak.lock()) self->resumeAttempt(path, attempt + 1, done);
  });
}

std::expected<void, SerialSession::Failure> SerialSession::send(const SerialLog::Bytes& bytes,
                                                                SerialLog::Source source) {
  const auto* open = std::get_if<State::Open>(&state->value);
  if (!port_ || !open) return std::unexpected(Failure{Failure::Closed{}});
  log.modify([&](SerialLog& log) {
    log.append(bytes, SerialLog::Direction::sent, source, std::chrono::system_clock::now());
  });
  if (auto written = port_->write(bytes, std::chrono::seconds(2), {}); !written)
    return std::unexpected(Failure::of(written.error(), open->path));
  return {};
}

void SerialSession::clearLog() {
  log.modify([](SerialLog& log) { log.clear(); });
}

void SerialSession::startReader() {
  reader_ = std::jthread([port = port_, weak = weak_from_this(), &main = main_](std::stop_token stop) {
    for (;;) {
      auto chunk = port->read(4096, std::chrono::milliseconds(100), stop);
      if (!chunk && std::holds_alternative<SerialPort::Failure::Cancelled>(chunk.error().value)) return;
      if (stop.stop_requested()) return;
      if (!chunk) {
        main.post([weak, stop, failure = chunk.error()] {
          const auto self = weak.lock();
          if (self && !stop.stop_requested()) self->readerFailed(failure);
        });
        return;
      }
      if (chunk->empty()) continue;
      main.post([weak, stop, bytes = std::move(*chunk)] {
        const auto self = weak.lock();
        if (!self || stop.stop_requested()) return;
        self->log.modify([&](SerialLog& log) {
          log.append(bytes, SerialLog::Direction::received, std::nullopt, std::chrono::system_clock::now());
        });
      });
    }
  });
}

void SerialSession::stopReader() {
  reader_.request_stop();
  if (reader_.joinable()) reader_.join();
  reader_ = std::jthread();
}

void SerialSession::readerFailed(const SerialPort::Failure& failure) {
  if (port_) port_->close();
  port_.reset();
  const bool gone = std::holds_alternative<SerialPort::Failure::Closed>(failure.value);
  state.set(State{State::Failed{gone ? std::string(goneText) : "Reading the port failed: " + failure.message()}});
}

}  // namespace quarnel
