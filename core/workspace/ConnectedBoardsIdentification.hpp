#pragma once
// The chip identification the welcome view offers for an adapter that
// several boards share: one at a time for the whole application, its work
// on a worker thread, the board it finds remembered for the adapter's USB
// port until the adapter is plugged in again, and the alert it leaves when
// no board was settled. One object, owned by the application and handed to
// every window, so an identification shows in all of them. Main thread.

#include "boards/BoardLibrary.hpp"
#include "devices/DeviceDatabase.hpp"
#include "programmers/BoardChoices.hpp"
#include "programmers/ChipIdentifier.hpp"
#include "support/Executor.hpp"
#include "support/Observed.hpp"
#include "support/StoppableTasks.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>

namespace quarnel {

class ConnectedBoardsIdentification {
 public:
  using Locate = std::function<std::optional<std::filesystem::path>()>;

  /// `settings` keeps the remembered boards (none: in this object);
  /// `openFPGALoader` and `openocd` find the tools at each identification.
  ConnectedBoardsIdentification(Executor& main, SettingsStore* settings, ChipIdentifier identifier,
                                Locate openFPGALoader, Locate openocd);
  ConnectedBoardsIdentification(const ConnectedBoardsIdentification&) = delete;
  ConnectedBoardsIdentification& operator=(const ConnectedBoardsIdentification&) = delete;

  /// The USB location being identified; none while idle.
  Observed<std::optional<std::uint32_t>> identifying;
  /// The alert of an identification that settled no board, until shown.
  Observed<std::optional<IdentifyNotice>, NotifyRule::always> notice;
  /// Raised after each remembered identification, so that readers of
  /// `choices` detect again.
  Observed<std::int64_t> revision{0};

  /// The remembered boards, as saved now.
  const BoardChoices& choices() const { return choices_; }

  /// Identifies the chip behind the detected adapter; does nothing while
  /// any identification runs.
  void identify(const BoardDetection::Detected& detected, std::shared_ptr<const BoardLibrary> library,
                const DeviceDatabase* database);
  /// The application's end: stops the identification, starts none more,
  /// and waits up to `limit` for it; whether it ended.
  bool stopWork(std::chrono::milliseconds limit) { return work_.stop(limit); }

 private:
  Executor& main_;
  BoardChoices choices_;
  ChipIdentifier identifier_;
  Locate openFPGALoader_;
  Locate openocd_;
  StoppableTasks work_;  // last: joined before the rest goes
};

}  // namespace quarnel
