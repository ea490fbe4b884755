#pragma once
// Why a pin source failed, and how the pin monitor words it: a sentence
// with advice for the user and a plain one for an agent. The logic
// analyzer and the virtual inputs word their openocd and vxJTAG failures
// with the same texts.

#include "jtag/JTAGSession.hpp"
#include "jtag/MPSSEPinSource.hpp"
#include "jtag/NativePinSource.hpp"

#include <string>
#include <variant>

namespace quarnel {

struct PinSourceFailure {
  std::variant<JTAGSession::Failure, NativePinSource::Failure, MPSSEPinSource::Failure> value;

  PinSourceFailure(JTAGSession::Failure failure) : value(std::move(failure)) {}
  PinSourceFailure(NativePinSource::Failure failure) : value(std::move(failure)) {}
  PinSourceFailure(MPSSEPinSource::Failure failure) : value(std::move(failure)) {}

  std::string message() const;
  std::string agentMessage() const;

  static std::string openocdText(const JTAGSession::Failure& failure);
  static std::string agentText(const JTAGSession::Failure& failure);
  static std::string nativeText(const NativePinSource::Failure& failure);
  static std::string nativeAgentText(const NativePinSource::Failure& failure);

  friend bool operator==(const PinSourceFailure&, const PinSourceFailure&) = default;
};

}  // namespace quarnel
