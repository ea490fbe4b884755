#pragma once
// Every failure of the logic analyzer as sentences: one for the user (the
// panel and the activity's failure) and, for the readout, one for an agent.

#include "flow/instrumented/LogicAnalyzerBuild.hpp"
#include "instruments/LogicAnalyzerSettings.hpp"
#include "readout/LACapturing.hpp"
#include "readout/LATransport.hpp"
#include "support/SerialPort.hpp"

#include <string>

namespace quarnel {

struct LogicAnalyzerText {
  struct Pair {
    std::string message;
    std::string agentMessage;
    friend bool operator==(const Pair&, const Pair&) = default;
  };
  static std::string settingsProblem(const LogicAnalyzerSettings::Issue& issue);
  static std::string buildProblem(const LogicAnalyzerBuild::Failure& failure);
  static Pair transportFailure(const LATransportFailure& failure);
  static Pair captureFailure(const LACapturing::Failure& failure);
  static Pair serialFailure(const SerialPort::Failure& failure);
};

}  // namespace quarnel
