#pragma once
// Why the window's serial port can't be used now, in a sentence for the
// user and one for an agent.

#include "workspace/SerialSession.hpp"

#include <string>
#include <variant>

namespace quarnel {

struct SerialUnavailable {
  /// The board is connected but no serial port belongs to it.
  struct NoSerialPort {
    std::string device;
    friend bool operator==(const NoSerialPort&, const NoSerialPort&) = default;
  };
  /// The path is neither listed nor a serial device that is there.
  struct PortGone {
    std::string path;
    friend bool operator==(const PortGone&, const PortGone&) = default;
  };
  /// The path is there but is no serial device (a file, a FIFO, /dev/null).
  struct NotSerialPort {
    std::string path;
    friend bool operator==(const NotSerialPort&, const NotSerialPort&) = default;
  };
  /// The session failed to open the port or to exchange.
  struct Session {
    SerialSession::Failure failure;
    friend bool operator==(const Session&, const Session&) = default;
  };
  struct NoBoard {
    friend bool operator==(const NoBoard&, const NoBoard&) = default;
  };
  struct Programming {
    friend bool operator==(const Programming&, const Programming&) = default;
  };
  /// The logic analyzer reads the board's UART.
  struct AnalyzerBusy {
    friend bool operator==(const AnalyzerBusy&, const AnalyzerBusy&) = default;
  };
  std::variant<NoSerialPort, PortGone, NotSerialPort, Session, NoBoard, Programming, AnalyzerBusy> value;

  /// The user's sentence.
  std::string text() const;
  /// The agent's sentence, saying what to do next.
  std::string agentText() const;
  /// The sentence of a session failure, in the user's or the agent's words.
  static std::string failureText(const SerialSession::Failure& failure, bool forAgent);
  friend bool operator==(const SerialUnavailable&, const SerialUnavailable&) = default;
};

}  // namespace quarnel
