/*
 * Reads a VCD dump away from the main thread and keeps what a viewer shows of it: rows, number
 * formats, cursor, marker and the saved arrangement. `load` passes parts to `applyPart` and the
 * finished dump to `apply`; both go through `show`, which looks the rows up again by name.
 * `compare` puts an overlay of two dumps in the waveform's place and keeps the document's own in
 * `original_`. Counters tell outdated loads, comparisons and saves from current ones. Changes to
 * the arrangement go through `scheduleSave`, which writes them after a delay.
 */
#include "workspace/WaveformDocument.hpp"

#include "support/BackgroundPriority.hpp"
#include "support/ByteCountText.hpp"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <expected>
#include <unordered_map>
#include <unordered_set>
#include <utility>

namespace quarnel {

namespace {

using UnshownRow = WaveformDocument::UnshownRow;

std::vector<std::string> pathsOf(const std::vector<Waveform::Variable>& variables) {
  std::vector<std::string> paths;
  for (const auto& variable : variables) paths.push_back(variable.path());
  return paths;
}

// The rows of a name that is no signal's path: an array's elements or a
// scope's signals, else the one signal it names as a user types it
// ("top.cnt" beneath Verilator's TOP), by their paths, those no row has
// taken yet. The name goes to `unshown` when it names nothing, or when it
// fits several arrays, scopes or signals that way.
void addElementRows(const Waveform& waveform, const std::string& name, std::unordered_set<std::string>& taken,
                    std::vector<std::string>& rows, std::vector<UnshownRow>& unshown) {
  auto [elements, holders] = waveform.elementsNamed(name);
  // Several holders mean the name is ambiguous. No row is added, and the holders are kept as the
  // choices.
  if (holders.size() > 1) return unshown.push_back({name, std::move(holders)});
  if (elements.empty()) {
    // The looser match counts only when it finds one signal. With none, the name is recorded with
    // an empty list; with several, with all their paths.
    auto matching = waveform.matchingVariables(name);
    if (matching.size() != 1) return unshown.push_back({name, pathsOf(matching)});
    elements = std::move(matching);
  }
  // A signal that an earlier row already took is skipped silently. It is shown, so the name
  // doesn't count as unshown.
  for (const auto& element : elements)
    if (auto path = element.path(); taken.insert(path).second) rows.push_back(std::move(path));
}

// The rows `asked` names in `waveform`, in the order asked: a signal's row
// as it is, an array's or a scope's elements in their order, each signal
// once, where the first row that names it puts it.
std::vector<std::string> rowsOf(const Waveform& waveform, const std::vector<std::string>& asked,
                                std::vector<UnshownRow>& unshown) {
  // Looks all names up in one call; `found[i]` belongs to `asked[i]`. If "m[1]" and then the array
  // "m" with elements 0 to 2 are asked for, the rows are m[1], m[0], m[2].
  const auto found = waveform.findVariables(asked);
  std::unordered_set<std::string> taken;
  std::vector<std::string> rows;
  for (std::size_t i = 0; i < asked.size(); ++i) {
    if (!found[i]) addElementRows(waveform, asked[i], taken, rows, unshown);
    else if (taken.insert(asked[i]).second) rows.push_back(asked[i]);
  }
  return rows;
}

}  // namespace

// Kinds of failure without a text of their own here fall through to the failure's message.
std::string WaveformDocument::loadFailureText(const VCDParser::Failure& failure) {
  using F = VCDParser::Failure;
  if (const auto* large = std::get_if<F::TooLarge>(&failure.value))
    return "The waveform is too large to open (" + byteCountText(large->bytes) + "; the limit is " +
           byteCountText(large->limit) + "). Dump fewer signals or a shorter time.";
  if (const auto* unreadable = std::get_if<F::Unreadable>(&failure.value))
    return "The waveform couldn't be read: " + unreadable->text;
  if (std::holds_alternative<F::NotVCD>(failure.value)) return "This isn't a VCD waveform (no signal definitions).";
  if (const auto* cut = std::get_if<F::DefinitionsCut>(&failure.value))
    return "The waveform's definitions don't end: the file stops at line " + std::to_string(cut->line) +
           " without the \"$enddefinitions\" that ends them.";
  return failure.message();
}

// Allows twice the memory: 8 GiB gives a limit of 16 GiB. When the memory is unknown or 0 the
// limit is 512 MiB.
std::int64_t WaveformDocument::sizeLimit(std::optional<std::uint64_t> memory) {
  constexpr std::int64_t unknown = std::int64_t(512) * 1024 * 1024;
  if (!memory || *memory == 0) return unknown;
  // Capped at half the largest signed value before it is doubled, so the result can't overflow.
  return std::int64_t(std::min<std::uint64_t>(*memory, std::uint64_t(INT64_MAX) / 2) * 2);
}

void WaveformDocument::load(Executor& executor, std::function<void()> done) {
  // The window's own thread paints what the drawing threads make.
  load(executor, VCDParser::Progress{.drawingThreads = drawingThreads + 1}, std::move(done));
}

void WaveformDocument::load(Executor& executor, VCDParser::Progress progress, std::function<void()> done) {
  // scheduleSave posts its timer here; until a load or a comparison has set it, nothing is saved.
  main_ = &executor;
  isLoading.set(true);
  readShare.set(0.0);
  // Marks a load into an empty document, for which `apply` puts the marker at the trigger. The old
  // value is kept because a first load may be replaced by another after its parts have already set
  // the waveform.
  opening_ = opening_ || (!*waveform && shown->empty());
  // A newer load raises the counter, and the callbacks below then find that they are outdated.
  const std::uint64_t generation = ++loadGeneration_;
  // What the reading thread tells runs on the main executor, unless a newer
  // load has begun by then; a read left to end on its own tells nothing.
  const auto onMain = [weak = weak_from_this(), generation, gate = loaders(executor).gate()](auto work) {
    gate->post([weak, generation, work = std::move(work)]() mutable {
      const auto self = weak.lock();
      if (self && generation == self->loadGeneration_) work(*self);
    });
  };
  // Wraps the caller's function, which still hears each step. `told` starts at -1 so that 0
  // percent gets through; 0.421 and 0.428 are both 42 percent, so the second isn't passed on.
  progress.onRead = [onMain, also = std::move(progress.onRead), told = -1](double share) mutable {
    if (also) also(share);
    // The bar moves by whole percents: more would only wake the views.
    const int percent = int(share * 100);
    if (percent == told) return;
    told = percent;
    onMain([share](WaveformDocument& self) { self.readShare.set(share); });
  };
  // The part is shared and constant, so the reader and the views can hold it at the same time.
  progress.onPart = [onMain, also = std::move(progress.onPart)](std::shared_ptr<const Waveform> part) {
    if (also) also(part);
    onMain([part = std::move(part)](WaveformDocument& self) mutable { self.applyPart(std::move(part)); });
  };
  // The reading gets copies of the path and the limit, and nothing of the document, which may be
  // gone before the read ends.
  loaders(executor).start(
      [url = url_, limit = sizeLimitBytes, progress = std::move(progress)](std::stop_token stop) {
        // The reader's threads start from this one, at its priority.
        BackgroundPriority::lowerThisThread(BackgroundPriority::reading);
        return VCDParser::load(url, limit, progress, stop);
      },
      [weak = weak_from_this(), generation, done = std::move(done)](
          std::expected<Waveform, VCDParser::Failure> result) {
        const auto self = weak.lock();
        // Without the document `done` isn't called either.
        if (!self) return;
        if (generation == self->loadGeneration_) {
          if (result) {
            self->apply(std::make_shared<const Waveform>(std::move(*result)));
          } else {
            // The parts go with the read: what was shown before comes back.
            if (std::exchange(self->partShown_, false)) self->waveform.set(std::exchange(self->whole_, nullptr));
            // The load is over, so the opening is too; the next load works it out again.
            self->opening_ = false;
            self->error.set(loadFailureText(result.error()));
            self->readShare.set(std::nullopt);
            self->isLoading.set(false);
          }
        }
        // Also called for a load that a newer one has replaced, whose result was dropped.
        if (done) done();
      });
}

StoppableTasks& WaveformDocument::loaders(Executor& executor) {
  // Made at the first use and then kept with that executor; a different one passed later has no
  // effect here.
  if (!loaders_) loaders_.emplace(executor);
  return *loaders_;
}

/// What a comparison away from the main thread hands back.
struct WaveformDocument::Compared {
  WaveformComparison result;
  // The signals of both dumps in one waveform, so that they can be shown side by side.
  std::shared_ptr<const Waveform> merged;
  // The path of a signal of this dump, and that of its counterpart in the merged waveform.
  std::vector<std::pair<std::string, std::string>> paths;
};

void WaveformDocument::compare(Executor& executor, std::filesystem::path other, std::function<void()> done) {
  // A comparison needs the whole dump.
  auto base = ownWaveform();
  // Without a whole dump nothing starts, and `done` isn't called.
  if (!base || partShown_) return;
  main_ = &executor;
  comparisonError.set(std::nullopt);
  // Counted apart from the loads, so starting a comparison doesn't make a running load outdated.
  const std::uint64_t generation = ++compareGeneration_;
  loaders(executor).start(
      [base, other, alignment = alignmentHint,
       limit = sizeLimitBytes](std::stop_token stop) -> std::expected<Compared, std::string> {
        // The other dump has to keep to the same size limit.
        auto loaded = VCDParser::load(other, limit, stop);
        if (!loaded) return std::unexpected(loadFailureText(loaded.error()));
        auto result = WaveformComparison::compare(*base, *loaded, {.alignment = alignment}, stop);
        if (!result) return std::unexpected(comparisonFailureText(result.error()));
        // Must come before the result is moved into `Compared` below.
        auto overlay = result->pairSignals(*base, *loaded);
        return Compared{std::move(*result), std::make_shared<const Waveform>(std::move(overlay.waveform)),
                        std::move(overlay.paths)};
      },
      [weak = weak_from_this(), generation, base, other, done = std::move(done)](
          std::expected<Compared, std::string> outcome) mutable {
        const auto self = weak.lock();
        if (!self) return;
        // A newer comparison, or a load of another version of this dump,
        // makes this outcome stale.
        if (generation == self->compareGeneration_ && base == self->ownWaveform()) {
          if (outcome)
            self->applyComparison(std::move(base), std::move(other), std::move(*outcome));
          else
            self->comparisonError.set(std::move(outcome.error()));
        }
        // Runs for an outdated outcome too, but not when the document is gone.
        if (done) done();
      });
}

void WaveformDocument::applyComparison(std::shared_ptr<const Waveform> base, std::filesystem::path other,
                                       Compared compared) {
  // Kept so that endComparison can bring it back.
  original_ = std::move(base);
  waveform.set(std::move(compared.merged));
  // Read before the result is moved away in the next statement.
  const auto first = compared.result.firstDifference();
  comparison.set(Comparison{std::move(other), std::move(compared.result)});
  std::vector<std::string> rows;
  // Each signal stands directly above its counterpart: the pairs (a, a2) and (b, b2) give the rows
  // a, a2, b, b2.
  for (auto& [own, counterpart] : compared.paths) {
    rows.push_back(std::move(own));
    rows.push_back(std::move(counterpart));
  }
  setShown(std::move(rows));
  // When the dumps don't differ, the cursor and the selection stay where they are.
  if (first) {
    setCursor(first->first->aTime);
    selected.set(first->a.path());
  }
}

void WaveformDocument::endComparison() {
  if (!original_) return;
  // Emptying `original_` also records that no comparison is shown, so a second call does nothing.
  waveform.set(std::exchange(original_, nullptr));
  comparison.set(std::nullopt);
  auto rows = *shown;
  // Drops the rows of the other dump. The rest stay as they are now; the rows from before the
  // comparison don't come back.
  std::erase_if(rows, [](const std::string& path) { return path.starts_with("compare."); });
  setShown(std::move(rows));
}

void WaveformDocument::applyPart(std::shared_ptr<const Waveform> part) {
  // The first part puts the current dump aside, so that a failed load can bring it back. Later
  // parts must not do this, or `whole_` would hold a part.
  if (!std::exchange(partShown_, true)) whole_ = ownWaveform();
  show(std::move(part));
}

void WaveformDocument::apply(std::shared_ptr<const Waveform> loaded) {
  // The load has succeeded, so the dump that was put aside isn't needed any more.
  partShown_ = false;
  whole_ = nullptr;
  show(loaded);
  // The whole dump is in: a place beyond it is gone.
  const std::uint64_t end = loaded->endTime;
  // A cursor at 500 goes when the dump ends at 400; one at exactly 400 stays. Parts skip this
  // test, since they may end before a place that the whole dump contains.
  if (*cursor && **cursor > end) setCursor(std::nullopt);
  if (*marker && **marker > end) setMarker(std::nullopt);
  // A logic analyzer capture opens at its trigger, unless a saved view
  // placed the marker already.
  if (std::exchange(opening_, false) && !*marker)
    if (const auto trigger = analyzerTrigger(*loaded)) setMarker(*trigger);
  // Comes last, so whoever sees the loading end finds the rows and the marker in place.
  readShare.set(std::nullopt);
  isLoading.set(false);
}

// Takes a part or a whole dump. The rows are kept by name, so they survive a reload in which the
// signals have moved.
void WaveformDocument::show(std::shared_ptr<const Waveform> loaded) {
  // Must be worked out before the waveform is set. Rows named before the first load also prevent
  // the restoring, so the saved view doesn't replace them.
  const bool restore = !waveform.get() && shown->empty();
  std::vector<UnshownRow> unshown;
  // The saved span is in place before views see the waveform, so that a
  // canvas fits to it rather than to the whole waveform.
  if (restore && viewURL_)
    if (const auto view = WaveformSavedView::read(*viewURL_)) restoreSavedView(*view, *loaded, unshown);
  waveform.set(loaded);
  // The new waveform isn't an overlay, so a comparison ends here.
  original_ = nullptr;
  comparison.set(std::nullopt);
  error.set(std::nullopt);
  auto kept = rowsOf(*loaded, *shown, unshown);
  // After a restore the list is set even when it is empty. On a reload an earlier list stays
  // unless there are new names to tell.
  if (restore || !unshown.empty()) unshownRows.set(std::move(unshown));
  if (kept.empty()) {
    // When none of the rows is found, the default signals are shown, not an empty viewer.
    for (const auto& variable : inDeclarationOrder(loaded->defaultSignals())) kept.push_back(variable.path());
    setShown(std::move(kept));
  } else if (kept != *shown) {
    // Set only when the rows differ, so a reload that changes nothing doesn't schedule a save.
    setShown(std::move(kept));
  }
  if (*selected && std::ranges::find(*shown, **selected) == shown->end()) selected.set(std::nullopt);
}

std::vector<Waveform::Variable> WaveformDocument::inDeclarationOrder(std::vector<Waveform::Variable> rows) const {
  // Only the rows of one scope: an analyzer capture keeps its own order.
  if (!declarationOrder || rows.empty() || rows.front().scope.size() != 1) return rows;
  const auto& scope = rows.front().scope;
  // Rows from several scopes can't be ranked by one list of names and keep their order.
  if (!std::ranges::all_of(rows, [&](const Waveform::Variable& v) { return v.scope == scope; })) return rows;
  const auto names = declarationOrder(scope.front());
  const auto rank = [&](const Waveform::Variable& v) {
    // A name that isn't declared gets the rank past the end. With clk, rst, q declared, the rows
    // q, x, clk become clk, q, x.
    return std::size_t(std::ranges::find(names, v.name) - names.begin());
  };
  // Stable, so rows with undeclared names keep their order among themselves.
  std::ranges::stable_sort(rows, {}, rank);
  return rows;
}

std::optional<std::uint64_t> WaveformDocument::analyzerTrigger(const Waveform& waveform) {
  const auto variable = waveform.findVariable(analyzerTriggerPath);
  // The trigger must be a single bit with a trace in this waveform; otherwise the marker isn't
  // placed.
  if (!variable || variable->width != 1 || variable->trace >= waveform.traces.size()) return std::nullopt;
  const auto& trace = waveform.traces[variable->trace];
  // Takes the first time at which the value is 1; an unknown value doesn't count.
  for (std::size_t k = 0; k < trace.times().size(); ++k)
    if (trace.value(k) == Waveform::Value::scalar(Waveform::Logic::one)) return trace.times()[k];
  return std::nullopt;
}

void WaveformDocument::restoreSavedView(const WaveformSavedView& view, const Waveform& loaded,
                                         std::vector<UnshownRow>& unshown) {
  // Keeps scheduleSave quiet, so a view that answers one of the changes below doesn't write a
  // half-restored arrangement.
  isRestoring_ = true;
  std::vector<std::string> paths;
  std::unordered_set<std::string> taken;
  std::map<std::string, Radix> radixMap;
  std::map<std::string, Display> displayMap;
  const auto shownPaths = view.shownPaths(loaded);
  std::unordered_map<std::string, std::size_t> lastOfName;
  // Later entries overwrite earlier ones, which leaves the last position of each name.
  for (std::size_t i = 0; i < view.signals.size(); ++i) lastOfName[view.signals[i].path] = i;
  for (std::size_t i = 0; i < view.signals.size(); ++i) {
    const auto& signal = view.signals[i];
    // The rows from here to the end of `paths` are the ones this entry adds.
    const std::size_t first = paths.size();
    if (shownPaths[i] && taken.insert(*shownPaths[i]).second) paths.push_back(*shownPaths[i]);
    // A row of an array's or a scope's name shows its elements. Views saved
    // while references were cut had a row of the name for each element,
    // which shows that one; the name's last row also takes those no row took.
    const bool cut = shownPaths[i] && *shownPaths[i] != signal.path;
    if (!shownPaths[i] || (cut && lastOfName[signal.path] == i)) addElementRows(loaded, signal.path, taken, paths, unshown);
    // Each row the entry added gets its format: an array saved as one row passes its radix on to
    // all elements it brought in. Hex isn't stored, because `radix` answers hex for a missing
    // entry.
    for (std::size_t k = first; k < paths.size(); ++k) {
      if (signal.radix && *signal.radix != Radix::hex) radixMap.emplace(paths[k], *signal.radix);
      if (signal.display) displayMap.emplace(paths[k], *signal.display);
    }
  }
  // Set directly and not through the setters, which would schedule a save of what was just read.
  shown.set(std::move(paths));
  radixes.set(std::move(radixMap));
  displays.set(std::move(displayMap));
  cursor.set(view.cursor);
  marker.set(view.marker);
  // A scale of zero or less, or a start that isn't finite, can't be drawn, so the span isn't
  // restored then.
  if (view.start && view.ticksPerPoint && *view.ticksPerPoint > 0 && std::isfinite(*view.start))
    restoredViewport = Span{*view.start, *view.ticksPerPoint};
  isRestoring_ = false;
}

void WaveformDocument::setShown(std::vector<std::string> paths) {
  shown.set(std::move(paths));
  scheduleSave();
}

void WaveformDocument::setCursor(std::optional<std::uint64_t> time) {
  cursor.set(time);
  scheduleSave();
}

void WaveformDocument::setMarker(std::optional<std::uint64_t> time) {
  marker.set(time);
  scheduleSave();
}

void WaveformDocument::addSignal(const std::string& path) {
  if (std::ranges::find(*shown, path) != shown->end()) return;
  auto paths = *shown;
  // Before the dump is read the name waits as it is, for `show` to find.
  const auto& loaded = *waveform;
  std::vector<UnshownRow> unshown;
  // An array or scope name may bring in several rows; those already shown are left out.
  for (auto& row : loaded ? rowsOf(*loaded, {path}, unshown) : std::vector{path})
    if (std::ranges::find(paths, row) == paths.end()) paths.push_back(std::move(row));
  // A name that can't be placed leaves the rows unchanged and is reported instead.
  if (!unshown.empty()) {
    unshownRows.set(std::move(unshown));
    return;
  }
  setShown(std::move(paths));
}

void WaveformDocument::addSignals(const std::vector<std::size_t>& indices) {
  const auto& loaded = *waveform;
  if (!loaded) return;
  auto paths = *shown;
  for (std::size_t index : indices) {
    // Indices past the end are skipped; they may come from a list made for another dump.
    if (index >= loaded->variables.size()) continue;
    auto path = loaded->variables[index].path();
    if (std::ranges::find(paths, path) == paths.end()) paths.push_back(std::move(path));
  }
  setShown(std::move(paths));
}

void WaveformDocument::removeSignal(const std::string& path) {
  auto paths = *shown;
  std::erase(paths, path);
  setShown(std::move(paths));
  if (*selected == path) selected.set(std::nullopt);
}

void WaveformDocument::moveSignal(std::size_t from, std::size_t to) {
  const std::size_t n = shown->size();
  if (from >= n || to >= n || from == to) return;
  auto paths = *shown;
  auto moved = std::move(paths[from]);
  paths.erase(paths.begin() + std::ptrdiff_t(from));
  // `to` is the row's place in the finished list: moving a from 0 to 2 in a, b, c, d gives b, c,
  // a, d. As `to` is below the old count, it is at most the end of the shortened list.
  paths.insert(paths.begin() + std::ptrdiff_t(to), std::move(moved));
  setShown(std::move(paths));
}

void WaveformDocument::setRadix(Radix radix, const std::string& path) {
  radixes.modify([&](auto& map) {
    // Hex is the default and is stored as no entry, which is what `radix` and the saved view
    // expect.
    if (radix == Radix::hex)
      map.erase(path);
    else
      map[path] = radix;
  });
  scheduleSave();
}

WaveformDocument::Radix WaveformDocument::radix(const std::string& path) const {
  const auto it = radixes->find(path);
  return it == radixes->end() ? Radix::hex : it->second;
}

std::optional<WaveformDocument::Display> WaveformDocument::display(const std::string& path) const {
  const auto it = displays->find(path);
  if (it == displays->end()) return std::nullopt;
  return it->second;
}

// An empty value removes the entry, and `display` then answers nothing for the row.
void WaveformDocument::setDisplay(std::optional<Display> shownDisplay, const std::string& path) {
  displays.modify([&](auto& map) {
    if (shownDisplay)
      map[path] = *shownDisplay;
    else
      map.erase(path);
  });
  scheduleSave();
}

std::vector<Waveform::Variable> WaveformDocument::shownVariables() const {
  std::vector<Waveform::Variable> variables;
  // Rows that aren't in the waveform are skipped, so positions here need not match those in
  // `shown`.
  if (const auto& loaded = *waveform)
    for (auto& variable : loaded->findVariables(*shown))
      if (variable) variables.push_back(std::move(*variable));
  return variables;
}

std::optional<std::string> WaveformDocument::valueAtCursor(const Waveform::Variable& variable) const {
  const auto& loaded = *waveform;
  if (!loaded || !*cursor || variable.trace >= loaded->traces.size()) return std::nullopt;
  // A trace may have no value at that time; there is no text then.
  const auto value = loaded->traces[variable.trace].valueAtTime(**cursor);
  if (!value) return std::nullopt;
  return ValueFormat::text(*value, radix(variable.path()));
}

bool WaveformDocument::jumpToChange(bool forward) {
  const auto& loaded = *waveform;
  if (!loaded) return false;
  std::vector<Waveform::Variable> searched;
  // With a selected signal only its changes count. Without one, or when it isn't in the dump, all
  // shown rows are searched.
  if (*selected)
    if (auto variable = loaded->findVariable(**selected)) searched.push_back(std::move(*variable));
  if (searched.empty()) searched = shownVariables();
  // Without a cursor the search starts at time 0.
  const auto found = loaded->nextChange(searched, cursor->value_or(0), forward);
  if (!found) return false;
  setCursor(*found);
  return true;
}

WaveformSavedView WaveformDocument::makeSavedView() const {
  WaveformSavedView view;
  for (const auto& path : *shown) {
    const auto r = radixes->find(path);
    // A row without a stored radix is saved without one and comes back as hex.
    view.signals.push_back({path, r == radixes->end() ? std::nullopt : std::optional(r->second), display(path)});
  }
  // Before a view has set its span, the file gets none and restoring leaves the span alone.
  if (viewport) {
    view.start = viewport->start;
    view.ticksPerPoint = viewport->ticksPerPoint;
  }
  view.cursor = *cursor;
  view.marker = *marker;
  return view;
}

void WaveformDocument::scheduleSave() {
  // Nothing is written while a view is being restored, without a file for it, or before a waveform
  // is there: saving then could replace a good arrangement with an empty one.
  if (isRestoring_ || !viewURL_ || !*waveform || !main_) return;
  savePending_ = true;
  // Each change starts a new timer and outdates the earlier ones. Of two changes within the delay,
  // the first timer finds a newer number and returns, and the second writes both.
  const std::uint64_t generation = ++saveGeneration_;
  main_->postAfter(saveDelay, [weak = weak_from_this(), generation] {
    const auto self = weak.lock();
    if (!self || !self->savePending_ || generation != self->saveGeneration_) return;
    self->savePending_ = false;
    self->writeSavedView();
  });
}

void WaveformDocument::saveViewNow() {
  // Without a waiting change the file isn't touched.
  if (!savePending_) return;
  savePending_ = false;
  // Outdates the timer that is still running, so it doesn't write the same view again.
  ++saveGeneration_;
  writeSavedView();
}

void WaveformDocument::writeSavedView() const {
  // A failed write costs the arrangement only; the viewer goes on.
  if (viewURL_ && !projectFolder_.empty()) (void)makeSavedView().save(*viewURL_, projectFolder_);
}

}  // namespace quarnel
