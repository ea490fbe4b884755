#pragma once
// Turns a connected readout transport into a finished capture: check the
// status against the build's layout, arm, poll until the done toggle flips,
// read the window and assemble the capture.

#include "readout/LACapture.hpp"
#include "readout/LATransport.hpp"
#include "support/Executor.hpp"

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <utility>

namespace quarnel {

struct LACapturing {
  struct Failure {
    struct Transport {
      LATransportFailure failure;
      std::string message() const { return failure.message(); }
      friend bool operator==(const Transport&, const Transport&) = default;
    };
    struct NoTrigger {
      bool armed = false;  ///< the armed flag of the last status read
      std::string message() const;
      friend bool operator==(const NoTrigger&, const NoTrigger&) = default;
    };
    struct Cancelled {
      std::string message() const { return "The capture was cancelled."; }
      friend bool operator==(const Cancelled&, const Cancelled&) = default;
    };
    std::variant<Transport, NoTrigger, Cancelled> value;
    std::string message() const;
    friend bool operator==(const Failure&, const Failure&) = default;
  };

  /// None: armed and waiting for the trigger; a pair: samples read, samples to read.
  using Progress = std::function<void(std::optional<std::pair<std::int64_t, std::int64_t>>)>;
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  using Result = std::expected<LACapture, Failure>;

  struct Polling {
    std::chrono::milliseconds timeout{10'000};
    std::chrono::milliseconds interval{50};
  };

  static std::expected<LAProtocol::Status, Failure> checkedStatus(LATransport& transport,
                                                                  const LogicAnalyzerLayout& layout,
                                                                  std::stop_token stop);
  static Result readOut(LATransport& transport, const LogicAnalyzerLayout& layout, const LAProtocol::Status& status,
                        const Progress& progress, std::stop_token stop);
  /// What the analyzer holds now; nothing is armed.
  static Result readLast(LATransport& transport, const LogicAnalyzerLayout& layout, const Progress& progress,
                         std::stop_token stop);

  /// Checks and arms on the calling thread, then polls on `executor` every
  /// interval (transport calls run there) until the capture completes, the
  /// time-out measured on `clock` passes, or a stop is requested; `done`
  /// gets the result on the executor. The transport must outlive the run.
  static void capture(LATransport& transport, const LogicAnalyzerLayout& layout, Polling polling, Executor& executor,
                      Clock clock, std::stop_token stop, Progress progress, std::function<void(Result)> done);
};

}  // namespace quarnel
