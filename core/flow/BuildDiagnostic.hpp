#pragma once

#include "support/Json.hpp"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarnel {

/// One problem reported by a tool or one of our own checks. Views and
/// agents explain a problem by its code; the message keeps the tool's text.
struct BuildDiagnostic {
  /// Ordered by declaration: info < warning < error.
  enum class Severity { info, warning, error };

  /// The known kinds of problem, stored by name; every producer of
  /// problems shares this one list.
  enum class Code {
    syntaxError, pinNotInPackage, doesNotFit, timingFailed, unconstrainedIO, missingPort,
    programmerNotFound, wrongChip, toolFailed, timedOut, usbTransferFailed, flashCheckFailed,
    flashEraseFailed, noChipAnswer, bankStandardConflict, dspStartValue, missingBUFR,
    clockOverDataWires, clockNotOnClockPin, inoutPinConstant, pinTaken, configurationNotDone,
    configurationRejected, bitstreamDamaged, boardUnreachable, wrongUploadPassword, uploadOff,
    boardStorageFailed, designNotStarted, jtagAdapterUnreachable, tdoStuck, latch, widthMismatch,
    undrivenSignal, multipleDrivers, blockingInClockedLogic, unusedSignal, undefinedMacro,
    outputIncomplete, diskFull, padFeedsOnlyPLL, pllsUsedUp,
    // Our own checks' problems, around the tools' runs.
    missingModule, generatedBlockRemoved, clockReplaced, clockNetMissing, noLogicLeft, sourceRefused,
    macroConflict, includedSource, inoutPadCount, listTruncated, writeOutsideProject, generatedMemoryRemoved,
    boardClockMistimed, macroDefinedNowhere, constantProbe, clockDerivedValue, dividedClock,
    clockPassedOver, unsettledClock, unusedClockSettings, blockLeftOut, macroInUnreadFile,
  };

  Severity severity = Severity::error;
  std::string message;
  std::optional<std::string> file;  ///< as the tool wrote it
  std::optional<std::int64_t> line;
  std::optional<std::int64_t> column;
  std::string tool;
  std::optional<Code> code;
  /// A line that closes a list cut short: how many problems it stands for.
  std::optional<std::int64_t> count;

  friend bool operator==(const BuildDiagnostic&, const BuildDiagnostic&) = default;
};

/// How many problems of `severity` the list tells of, as the tools reported
/// them: one a line, and a closing line the problems it stands for.
std::int64_t problemCount(const std::vector<BuildDiagnostic>& list, BuildDiagnostic::Severity severity);

constexpr auto jsonNames(BuildDiagnostic::Severity) {
  using S = BuildDiagnostic::Severity;
  using P = std::pair<S, std::string_view>;
  return std::array{P{S::info, "info"}, P{S::warning, "warning"}, P{S::error, "error"}};
}

constexpr auto jsonNames(BuildDiagnostic::Code) {
  using C = BuildDiagnostic::Code;
  using P = std::pair<C, std::string_view>;
  return std::array{
      P{C::syntaxError, "syntaxError"},
      P{C::pinNotInPackage, "pinNotInPackage"},
      P{C::doesNotFit, "doesNotFit"},
      P{C::timingFailed, "timingFailed"},
      P{C::unconstrainedIO, "unconstrainedIO"},
      P{C::missingPort, "missingPort"},
      P{C::programmerNotFound, "programmerNotFound"},
      P{C::wrongChip, "wrongChip"},
      P{C::toolFailed, "toolFailed"},
      P{C::timedOut, "timedOut"},
      P{C::usbTransferFailed, "usbTransferFailed"},
      P{C::flashCheckFailed, "flashCheckFailed"},
      P{C::flashEraseFailed, "flashEraseFailed"},
      P{C::noChipAnswer, "noChipAnswer"},
      P{C::bankStandardConflict, "bankStandardConflict"},
      P{C::dspStartValue, "dspStartValue"},
      P{C::missingBUFR, "missingBUFR"},
      P{C::clockOverDataWires, "clockOverDataWires"},
      P{C::clockNotOnClockPin, "clockNotOnClockPin"},
      P{C::inoutPinConstant, "inoutPinConstant"},
      P{C::pinTaken, "pinTaken"},
      P{C::configurationNotDone, "configurationNotDone"},
      P{C::configurationRejected, "configurationRejected"},
      P{C::bitstreamDamaged, "bitstreamDamaged"},
      P{C::boardUnreachable, "boardUnreachable"},
      P{C::wrongUploadPassword, "wrongUploadPassword"},
      P{C::uploadOff, "uploadOff"},
      P{C::boardStorageFailed, "boardStorageFailed"},
      P{C::designNotStarted, "designNotStarted"},
      P{C::jtagAdapterUnreachable, "jtagAdapterUnreachable"},
      P{C::tdoStuck, "tdoStuck"},
      P{C::latch, "latch"},
      P{C::widthMismatch, "widthMismatch"},
      P{C::undrivenSignal, "undrivenSignal"},
      P{C::multipleDrivers, "multipleDrivers"},
      P{C::blockingInClockedLogic, "blockingInClockedLogic"},
      P{C::unusedSignal, "unusedSignal"},
      P{C::undefinedMacro, "undefinedMacro"},
      P{C::outputIncomplete, "outputIncomplete"},
      P{C::diskFull, "diskFull"},
      P{C::padFeedsOnlyPLL, "padFeedsOnlyPLL"},
      P{C::pllsUsedUp, "pllsUsedUp"},
      P{C::missingModule, "missingModule"},
      P{C::generatedBlockRemoved, "generatedBlockRemoved"},
      P{C::clockReplaced, "clockReplaced"},
      P{C::clockNetMissing, "clockNetMissing"},
      P{C::noLogicLeft, "noLogicLeft"},
      P{C::sourceRefused, "sourceRefused"},
      P{C::macroConflict, "macroConflict"},
      P{C::includedSource, "includedSource"},
      P{C::inoutPadCount, "inoutPadCount"},
      P{C::listTruncated, "listTruncated"},
      P{C::writeOutsideProject, "writeOutsideProject"},
      P{C::generatedMemoryRemoved, "generatedMemoryRemoved"},
      P{C::boardClockMistimed, "boardClockMistimed"},
      P{C::macroDefinedNowhere, "macroDefinedNowhere"},
      P{C::constantProbe, "constantProbe"},
      P{C::clockDerivedValue, "clockDerivedValue"},
      P{C::dividedClock, "dividedClock"},
      P{C::clockPassedOver, "clockPassedOver"},
      P{C::unsettledClock, "unsettledClock"},
      P{C::unusedClockSettings, "unusedClockSettings"},
      P{C::blockLeftOut, "blockLeftOut"},
      P{C::macroInUnreadFile, "macroInUnreadFile"},
  };
}

void readJson(JsonIn& in, BuildDiagnostic& diagnostic);
void writeJson(JsonOut& out, const BuildDiagnostic& diagnostic);

/// Appends the diagnostic unless an equal one is already in the list.
/// Returns whether it was appended.
bool appendUnique(std::vector<BuildDiagnostic>& list, BuildDiagnostic diagnostic);

}  // namespace quarnel

template <>
struct std::hash<quarnel::BuildDiagnostic> {
  std::size_t operator()(const quarnel::BuildDiagnostic& d) const noexcept;
};
