#pragma once
// A project window's keyboard and mouse forwarding: the window's capture
// drained every 8 ms onto the board's serial port, and the agent's packets
// sent one by one, all through the serial monitor's session.
//
// Everything runs on the main executor; the forwarding's callbacks hold the
// window weakly (WorkspaceContext).

#include "readout/HIDPacket.hpp"
#include "workspace/HIDInputActivity.hpp"
#include "workspace/SerialUnavailable.hpp"

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

class SerialModel;
class WorkspaceContext;

class HIDInputModel {
 public:
  /// How the HID forwarding moves the board's mouse.
  using MouseMode = HIDInputActivity::MouseMode;

  HIDInputModel(WorkspaceContext& context, SerialModel& serial);
  HIDInputModel(const HIDInputModel&) = delete;
  HIDInputModel& operator=(const HIDInputModel&) = delete;

  /// The keyboard and mouse forwarding, for the window's lifetime.
  const std::unique_ptr<HIDInputActivity> hidInput;

  /// Captures the keyboard and mouse for the board, opening the serial
  /// monitor's port when needed; false with the activity's problem set
  /// when the port can't be used.
  bool startHIDInput();
  /// The agent's packets, one write each, `gap` apart; answers the port's
  /// path or why it can't be used. Leaves the window's capture alone.
  using HIDAnswer = std::function<void(std::expected<std::string, SerialUnavailable>)>;
  void hidForAgent(std::vector<HIDPacket> packets, std::chrono::milliseconds gap, HIDAnswer answer);
  static constexpr std::chrono::milliseconds hidTick{8};
  static constexpr std::string_view hidStoppedText = "Keyboard and mouse stopped: the board's serial port was closed.";
  /// Ends the capture and sends its last release through the session, which
  /// stays open.
  void close();

 private:
  /// One cycle of the keyboard and mouse forwarding.
  void forwardHID();
  void hidPortLost();
  void sendHIDPacket(std::shared_ptr<std::vector<HIDPacket>> packets, std::size_t next, std::chrono::milliseconds gap,
                     HIDAnswer answer);

  WorkspaceContext& context_;
  SerialModel& serial_;
};

}  // namespace quarnel
