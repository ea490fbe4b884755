#pragma once
// A VCD open in the waveform viewer: the loaded waveform (immutable and
// shared; views compare it by identity) and the arrangement around it -
// rows, radixes, analog displays, selection, cursor, marker and span - kept
// in a saved-view file written 0.5 s after the last change.

#include "simulation/ValueFormat.hpp"
#include "simulation/Waveform.hpp"
#include "simulation/WaveformComparison.hpp"
#include "simulation/WaveformSavedView.hpp"
#include "simulation/WaveformViewport.hpp"
#include "simulation/VCDParser.hpp"
#include "support/Executor.hpp"
#include "support/Observed.hpp"
#include "support/PhysicalMemory.hpp"
#include "support/StoppableTasks.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

class WaveformDocument : public std::enable_shared_from_this<WaveformDocument> {
 public:
  /// The largest dump read on a machine of `memory` bytes: twice the
  /// memory, as the model takes less than a quarter of a dump's bytes;
  /// 512 MiB when the memory is unknown.
  static std::int64_t sizeLimit(std::optional<std::uint64_t> memory);
  /// The threads a waveform canvas draws its rows on, whose cores a load
  /// leaves to it.
  static constexpr std::size_t drawingThreads = 4;
  static constexpr std::chrono::milliseconds saveDelay{500};

  using Display = WaveformSavedView::Display;
  using Radix = ValueFormat::Radix;
  /// The comparison in force: the other dump and the outcome.
  struct Comparison {
    std::filesystem::path other;
    WaveformComparison result;
    friend bool operator==(const Comparison&, const Comparison&) = default;
  };
  /// A row's name that shows no row: it names nothing of the dump, or it
  /// fits several signals, arrays or scopes, which `fits` gives by their
  /// paths.
  struct UnshownRow {
    std::string name;
    std::vector<std::string> fits;
    friend bool operator==(const UnshownRow&, const UnshownRow&) = default;
  };
  /// A saved span waiting for the canvas to know its width.
  struct Span {
    double start = 0;
    double ticksPerPoint = 1;
    friend bool operator==(const Span&, const Span&) = default;
  };

  /// `projectFolder`: the folder beneath which the saved view is written;
  /// without one, no view is saved.
  WaveformDocument(std::filesystem::path url, std::optional<std::filesystem::path> viewURL,
                   std::filesystem::path projectFolder = {})
      : url_(std::move(url)), viewURL_(std::move(viewURL)), projectFolder_(std::move(projectFolder)) {}
  WaveformDocument(const WaveformDocument&) = delete;
  WaveformDocument& operator=(const WaveformDocument&) = delete;

  const std::filesystem::path& url() const { return url_; }
  const std::optional<std::filesystem::path>& viewURL() const { return viewURL_; }

  // Observed state. Views read and observe these; writes go through the
  // operations below (which schedule saves), except `selected` and
  // `editingRange`, which views set directly.
  /// The dump's model; while a read is under way, perhaps the part read so
  /// far (`showsPart`).
  Observed<std::shared_ptr<const Waveform>> waveform;
  Observed<bool> isLoading;
  /// The share of the dump read, from 0 to 1, while a load is under way.
  Observed<std::optional<double>> readShare;
  Observed<std::optional<std::string>> error;
  Observed<std::vector<std::string>> shown;
  Observed<std::map<std::string, Radix>> radixes;  ///< never holds hex
  Observed<std::map<std::string, Display>> displays;
  Observed<std::optional<std::string>> editingRange;
  Observed<std::optional<std::string>> selected;
  /// The names asked as rows (a saved view's, an added one, a row that a
  /// reload no longer finds) that name no one signal, array or scope of
  /// the dump; views clear it once the user has read it.
  Observed<std::vector<UnshownRow>> unshownRows;
  /// Ticks of the waveform: a change's exact time at any time.
  Observed<std::optional<std::uint64_t>> cursor;
  Observed<std::optional<std::uint64_t>> marker;
  /// Every write is told, even of an equal comparison.
  Observed<std::optional<Comparison>, NotifyRule::always> comparison;
  Observed<std::optional<std::string>> comparisonError;

  /// The largest dump read; lowered by tests.
  std::int64_t sizeLimitBytes = sizeLimit(physicalMemory());

  // Unobserved: scrolling and zooming must not wake the views.
  std::optional<WaveformViewport> viewport;  ///< written by the canvas
  std::optional<Span> restoredViewport;      ///< cleared by the canvas once applied
  /// The alignment a comparison of this waveform starts from.
  std::optional<WaveformComparison::Alignment> alignmentHint;
  /// The names the module of a top-level scope declares, in source order,
  /// as the workspace finds them in the project's files. Icarus dumps a
  /// scope's signals by kind and name; the default rows follow the source,
  /// and the dump's order only where the source says nothing.
  std::function<std::vector<std::string>(const std::string& scope)> declarationOrder;

  /// Reads the dump away from `executor`; `done` runs there afterwards.
  /// A newer load supersedes an older one, whose parts and result are
  /// dropped. A large dump's parts are shown as they come; until the first,
  /// the waveform shown before stays.
  void load(Executor& executor, std::function<void()> done = {});
  /// `load` with the reading's settings and hooks, which are told before
  /// the document (tests make parts of small dumps).
  void load(Executor& executor, VCDParser::Progress progress, std::function<void()> done = {});
  /// Whether `waveform` is a part of the dump read so far.
  bool showsPart() const { return partShown_; }
  /// The application's end: stops the loads and comparisons, starts none
  /// more, and waits up to `limit` for them; whether all ended. Nothing of
  /// them is applied.
  bool stopWork(std::chrono::milliseconds limit) {
    ++loadGeneration_;  // drops the parts on their way
    return !loaders_ || loaders_->stop(limit);
  }

  // Rows. A row named by an array or a scope shows its elements instead.
  // Each signal has one row, where the first row that names it puts it.
  void setShown(std::vector<std::string> paths);
  /// A signal's path, or an array's or a scope's name for its elements.
  void addSignal(const std::string& path);
  /// Appends the variables at these indices that are not shown yet.
  void addSignals(const std::vector<std::size_t>& indices);
  void removeSignal(const std::string& path);
  void moveSignal(std::size_t from, std::size_t to);
  void setRadix(Radix radix, const std::string& path);
  Radix radix(const std::string& path) const;
  std::optional<Display> display(const std::string& path) const;
  void setDisplay(std::optional<Display> display, const std::string& path);
  void setCursor(std::optional<std::uint64_t> time);
  void setMarker(std::optional<std::uint64_t> time);

  std::vector<Waveform::Variable> shownVariables() const;
  std::optional<std::string> valueAtCursor(const Waveform::Variable& variable) const;
  /// Moves the cursor to the next or previous change of the selected row
  /// (of every row without a selection); false when there is none.
  bool jumpToChange(bool forward);

  // Comparison. During one, `waveform` holds this dump with the other's
  // compared signals under the top scope "compare".

  /// Reads the other dump and compares it away from `executor`; the outcome
  /// lands in `comparison` or `comparisonError` there, then `done` runs. A
  /// newer comparison or load supersedes it.
  void compare(Executor& executor, std::filesystem::path other, std::function<void()> done = {});
  /// Back to this dump's own waveform, without the rows of the other.
  void endComparison();
  /// This dump's own waveform, also during a comparison.
  std::shared_ptr<const Waveform> ownWaveform() const { return original_ ? original_ : *waveform; }

  // Saved view.
  void scheduleSave();
  /// Writes a pending save at once; nothing when none is pending.
  void saveViewNow();
  bool hasPendingSave() const { return savePending_; }
  WaveformSavedView makeSavedView() const;
  /// Default rows of one scope put in the order its source declares them.
  std::vector<Waveform::Variable> inDeclarationOrder(std::vector<Waveform::Variable> rows) const;

  /// The time of a logic analyzer capture's trigger sample (its one-bit
  /// marker variable rises there); none for any other dump.
  static std::optional<std::uint64_t> analyzerTrigger(const Waveform& waveform);
  static constexpr std::string_view analyzerTriggerPath = "quarnel_la.trigger";

  static std::string loadFailureText(const VCDParser::Failure& failure);
  static std::string comparisonFailureText(const WaveformComparison::Failure& failure) { return failure.message(); }

 private:
  void apply(std::shared_ptr<const Waveform> loaded);
  void applyPart(std::shared_ptr<const Waveform> part);
  /// Shows a whole waveform or a part, keeping the rows it holds.
  void show(std::shared_ptr<const Waveform> loaded);
  void restoreSavedView(const WaveformSavedView& view, const Waveform& loaded, std::vector<UnshownRow>& unshown);
  void writeSavedView() const;
  struct Compared;
  void applyComparison(std::shared_ptr<const Waveform> base, std::filesystem::path other, Compared compared);
  StoppableTasks& loaders(Executor& executor);

  std::filesystem::path url_;
  std::optional<std::filesystem::path> viewURL_;
  std::filesystem::path projectFolder_;
  Executor* main_ = nullptr;
  std::uint64_t loadGeneration_ = 0;
  std::uint64_t saveGeneration_ = 0;
  std::uint64_t compareGeneration_ = 0;
  /// Set exactly while a comparison is in force.
  std::shared_ptr<const Waveform> original_;
  /// While parts of a reload are shown, the whole waveform before it, put
  /// back when the reload fails.
  std::shared_ptr<const Waveform> whole_;
  bool partShown_ = false;
  /// The load under way opened the dump (no waveform before it).
  bool opening_ = false;
  bool savePending_ = false;
  bool isRestoring_ = false;
  std::optional<StoppableTasks> loaders_;  ///< made at the first load; last: joined before the rest goes
};

}  // namespace quarnel
