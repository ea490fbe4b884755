// Keyboard and mouse forwarding: the window's capture drained every 8 ms
// onto the board's serial port, and the agent's packets sent one by one.
// Every byte goes through the serial session, so the monitor lists it
// with the source "keyboard".

#include "workspace/WorkspaceModel.hpp"

namespace quarnel {

bool WorkspaceModel::startHIDInput() {
  if (!serial->state->isOpen())
    if (const auto refused = openSerialPort()) {
      hidInput->problem.set(refused->text());
      return false;
    }
  hidInput->beginCapture();
  if (!hidInput->pumping) {
    hidInput->pumping = true;
    forwardHID();
  }
  return true;
}

// The capture is given up with a release the board never gets: the port
// is gone, so the queued bytes are dropped.
void WorkspaceModel::hidPortLost() {
  if (!hidInput->isCaptured.get()) return;
  hidInput->release();
  (void)hidInput->takeOutbox();
  hidInput->problem.set(std::string(hidStoppedText));
}

void WorkspaceModel::forwardHID() {
  if (closed_) {
    hidInput->pumping = false;
    return;
  }
  auto bytes = hidInput->takeOutbox();
  const auto next = [weak = weak_from_this()] {
    const auto self = weak.lock();
    if (!self) return;
    auto& hid = *self->hidInput;
    if (!self->closed_ && hid.isCaptured.get()) {
      self->main_.postAfter(hidTick, [weak = std::weak_ptr(self)] {
        if (const auto self = weak.lock()) self->forwardHID();
      });
      return;
    }
    // A capture switched off while its last write was under way still
    // sends its release, so the board isn't left with a key held.
    if (auto rest = hid.takeOutbox(); !rest.empty() && self->serial->state->isOpen())
      self->serial->send(std::move(rest), SerialLog::Source::keyboard);
    hid.pumping = false;
    hid.paused.set(false);
  };
  const auto& state = serial->state->value;
  if (std::holds_alternative<SerialSession::State::Suspended>(state)) {
    // Reports made while the board is programmed are lost, not delayed.
    hidInput->paused.set(true);
    return next();
  }
  if (!std::holds_alternative<SerialSession::State::Open>(state)) {
    hidPortLost();
    return next();
  }
  hidInput->paused.set(false);
  if (bytes.empty()) return next();
  // The next cycle waits for this write, so the outbox has one writer.
  serial->send(std::move(bytes), SerialLog::Source::keyboard,
               [weak = weak_from_this(), next](std::expected<void, SerialSession::Failure> sent) {
                 const auto self = weak.lock();
                 if (!self) return;
                 if (!sent) self->hidPortLost();
                 next();
               });
}

void WorkspaceModel::hidForAgent(std::vector<HIDPacket> packets, std::chrono::milliseconds gap, HIDAnswer answer) {
  if (std::holds_alternative<SerialSession::State::Suspended>(serial->state->value))
    return answer(std::unexpected(SerialUnavailable{SerialUnavailable::Programming{}}));
  if (!serial->state->isOpen())
    if (const auto refused = openSerialPort()) return answer(std::unexpected(*refused));
  if (!serial->state->isOpen())
    return answer(std::unexpected(SerialUnavailable{SerialUnavailable::Session{{SerialSession::Failure::Closed{}}}}));
  sendHIDPacket(std::make_shared<std::vector<HIDPacket>>(std::move(packets)), 0, gap, std::move(answer));
}

void WorkspaceModel::sendHIDPacket(std::shared_ptr<std::vector<HIDPacket>> packets, std::size_t next,
                                   std::chrono::milliseconds gap, HIDAnswer answer) {
  if (next >= packets->size()) {
    const auto path = serial->state->path();
    if (!path) return answer(std::unexpected(SerialUnavailable{SerialUnavailable::Session{{SerialSession::Failure::Closed{}}}}));
    return answer(*path);
  }
  serial->send((*packets)[next].bytes(), SerialLog::Source::keyboard,
               [weak = weak_from_this(), packets, next, gap, answer = std::move(answer)](
                   std::expected<void, SerialSession::Failure> sent) mutable {
                 const auto self = weak.lock();
                 if (!self) return answer(std::unexpected(SerialUnavailable{SerialUnavailable::Session{{SerialSession::Failure::Closed{}}}}));
                 if (!sent) return answer(std::unexpected(SerialUnavailable{SerialUnavailable::Session{sent.error()}}));
                 if (next + 1 >= packets->size()) return self->sendHIDPacket(packets, next + 1, gap, std::move(answer));
                 self->main_.postAfter(gap, [weak, packets, next, gap, answer = std::move(answer)]() mutable {
                   const auto self = weak.lock();
                   if (!self) return answer(std::unexpected(SerialUnavailable{SerialUnavailable::Session{{SerialSession::Failure::Closed{}}}}));
                   self->sendHIDPacket(packets, next + 1, gap, std::move(answer));
                 });
               });
}

}  // namespace quarnel
