// Keyboard and mouse forwarding: the window's capture drained every 8 ms
// onto the board's serial port, and the agent's packets sent one by one.
// Every byte goes through the serial session, so the monitor lists it
// with the source "keyboard".

#include "workspace/HIDInputModel.hpp"

#include "workspace/SerialModel.hpp"
#include "workspace/WorkspaceContext.hpp"

namespace quarnel {

HIDInputModel::HIDInputModel(WorkspaceContext& context, SerialModel& serial)
    : hidInput(std::make_unique<HIDInputActivity>(context.services().settings)), context_(context), serial_(serial) {}

bool HIDInputModel::startHIDInput() {
  if (!serial_.serial->state->isOpen())
    if (const auto refused = serial_.openSerialPort()) {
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
void HIDInputModel::hidPortLost() {
  if (!hidInput->isCaptured.get()) return;
  hidInput->release();
  (void)hidInput->takeOutbox();
  hidInput->problem.set(std::string(hidStoppedText));
}

void HIDInputModel::forwardHID() {
  if (context_.isClosed()) {
    hidInput->pumping = false;
    return;
  }
  auto bytes = hidInput->takeOutbox();
  const auto next = [this, weak = context_.weakly(this)] {
    const auto self = weak.lock();
    if (!self) return;
    auto& hid = *hidInput;
    if (!context_.isClosed() && hid.isCaptured.get()) {
      context_.mainExecutor().postAfter(hidTick, [weak = std::weak_ptr(self)] {
        if (const auto self = weak.lock()) self->forwardHID();
      });
      return;
    }
    // A capture switched off while its last write was under way still
    // sends its release, so the board isn't left with a key held.
    if (auto rest = hid.takeOutbox(); !rest.empty() && serial_.serial->state->isOpen())
      serial_.serial->send(std::move(rest), SerialLog::Source::keyboard);
    hid.pumping = false;
    hid.paused.set(false);
  };
  const auto& state = serial_.serial->state->value;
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
  serial_.serial->send(std::move(bytes), SerialLog::Source::keyboard,
                       [weak = context_.weakly(this), next](std::expected<void, SerialSession::Failure> sent) {
                         const auto self = weak.lock();
                         if (!self) return;
                         if (!sent) self->hidPortLost();
                         next();
                       });
}

void HIDInputModel::hidForAgent(std::vector<HIDPacket> packets, std::chrono::milliseconds gap, HIDAnswer answer) {
  if (std::holds_alternative<SerialSession::State::Suspended>(serial_.serial->state->value))
    return answer(std::unexpected(SerialUnavailable{SerialUnavailable::Programming{}}));
  if (!serial_.serial->state->isOpen())
    if (const auto refused = serial_.openSerialPort()) return answer(std::unexpected(*refused));
  if (!serial_.serial->state->isOpen())
    return answer(std::unexpected(SerialUnavailable{SerialUnavailable::Session{{SerialSession::Failure::Closed{}}}}));
  sendHIDPacket(std::make_shared<std::vector<HIDPacket>>(std::move(packets)), 0, gap, std::move(answer));
}

void HIDInputModel::sendHIDPacket(std::shared_ptr<std::vector<HIDPacket>> packets, std::size_t next,
                                  std::chrono::milliseconds gap, HIDAnswer answer) {
  if (next >= packets->size()) {
    const auto path = serial_.serial->state->path();
    if (!path) return answer(std::unexpected(SerialUnavailable{SerialUnavailable::Session{{SerialSession::Failure::Closed{}}}}));
    return answer(*path);
  }
  serial_.serial->send((*packets)[next].bytes(), SerialLog::Source::keyboard,
                       [this, weak = context_.weakly(this), packets, next, gap, answer = std::move(answer)](
                           std::expected<void, SerialSession::Failure> sent) mutable {
                         const auto self = weak.lock();
                         if (!self) return answer(std::unexpected(SerialUnavailable{SerialUnavailable::Session{{SerialSession::Failure::Closed{}}}}));
                         if (!sent) return answer(std::unexpected(SerialUnavailable{SerialUnavailable::Session{sent.error()}}));
                         if (next + 1 >= packets->size()) return self->sendHIDPacket(packets, next + 1, gap, std::move(answer));
                         context_.mainExecutor().postAfter(gap, [weak, packets, next, gap, answer = std::move(answer)]() mutable {
                           const auto self = weak.lock();
                           if (!self) return answer(std::unexpected(SerialUnavailable{SerialUnavailable::Session{{SerialSession::Failure::Closed{}}}}));
                           self->sendHIDPacket(packets, next + 1, gap, std::move(answer));
                         });
                       });
}

// A board left with a key held would keep it held: the capture's last
// release goes out before the port closes.
void HIDInputModel::close() {
  hidInput->release();
  serial_.serial->sendNow(hidInput->takeOutbox(), SerialLog::Source::keyboard, std::chrono::milliseconds(200));
}

}  // namespace quarnel
