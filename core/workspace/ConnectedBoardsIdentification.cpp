/*
 * Runs a chip identification on a worker and turns its result into a remembered board or a notice.
 * The observed `identifying` field is both what windows show and the lock that keeps a second run
 * out, so the completion callback clears it on every outcome.
 */
#include "workspace/ConnectedBoardsIdentification.hpp"

namespace quarnel {

ConnectedBoardsIdentification::ConnectedBoardsIdentification(Executor& main, SettingsStore* settings,
                                                             ChipIdentifier identifier, Locate openFPGALoader,
                                                             Locate openocd)
    : main_(main),
      choices_(settings),
      identifier_(std::move(identifier)),
      openFPGALoader_(std::move(openFPGALoader)),
      openocd_(std::move(openocd)),
      work_(main) {}

void ConnectedBoardsIdentification::identify(const BoardDetection::Detected& detected,
                                             std::shared_ptr<const BoardLibrary> library,
                                             const DeviceDatabase* database) {
  if (identifying.get() || !library) return;
  identifying.set(detected.device.locationID);
  const auto openFPGALoader = openFPGALoader_ ? openFPGALoader_() : std::nullopt;
  const auto openocd = openocd_ ? openocd_() : std::nullopt;
  // The worker gets copies, and the shared pointer keeps the library alive until the callback has
  // used it. `database` is a raw pointer, so its owner must keep it valid while the work runs.
  work_.start(
      [identifier = identifier_, detected, library, database, openFPGALoader, openocd](std::stop_token stop) {
        return identifier.identify(detected, *library, database, openFPGALoader, openocd, stop);
      },
      [this, detected, library](std::expected<ChipIdentifier::Result, ChipIdentifier::Failure> result) {
        if (!result) {
          notice.set(ChipIdentifier::toolFailureNotice(result.error()));
        } else if (const auto* found = std::get_if<ChipIdentification::Outcome::Identified>(&result->outcome.value)) {
          choices_.remember(found->board, detected.device);
          // Raised after `remember`, so an observer that reads `choices()` again already finds the
          // new board.
          revision.set(revision.get() + 1);
        } else if (auto text = ChipIdentifier::resultText(*result, detected, *library)) {
          // An outcome without text leaves `notice` untouched.
          notice.set(std::move(*text));
        }
        identifying.set(std::nullopt);
      });
}

}  // namespace quarnel
