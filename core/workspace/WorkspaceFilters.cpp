// Filter blocks: the default request and its name, the check that designs
// the filter and draws its curves off the main thread with the cost by
// yosys, and the block added, reopened or removed.

#include "workspace/ProjectBoardModel.hpp"
#include "workspace/WorkspaceModel.hpp"

#include <cmath>

namespace quarnel {

namespace {

// The words become the start of a module name through filterBaseName, so they must stay plain
// lower-case letters. The switch has no default, which lets a compiler warn when a Response is
// added; "filter" answers for a value outside the cases.
std::string_view responseWord(FilterRequest::Response response) {
  using enum FilterRequest::Response;
  switch (response) {
    case lowPass: return "lowpass";
    case highPass: return "highpass";
    case bandPass: return "bandpass";
    case bandStop: return "bandstop";
    case peaking: return "peaking";
    case lowShelf: return "lowshelf";
    case highShelf: return "highshelf";
  }
  return "filter";
}

}  // namespace

// Puts the k where the decimal point would stand, since a point can't be part of a module name:
// 440 gives "440", 1500 gives "1k5", 12000 gives "12k". The range is chosen before rounding, so
// 999.6 gives "1000" and not "1k".
std::string WorkspaceModel::frequencyNameLabel(double hz) {
  if (hz < 1000) return std::to_string(std::int64_t(std::round(hz)));
  const double k = hz / 1000;
  const auto whole = std::int64_t(k);
  // Rounding can carry into the next whole number: 1960 Hz gives k = 1.96 and tenths = 10, which
  // would read "1k10". That case, like tenths = 0, goes to the last line, where k is rounded as a
  // whole and gives "2k".
  const auto tenths = std::int64_t(std::round((k - double(whole)) * 10));
  if (tenths != 0 && tenths != 10) return std::to_string(whole) + "k" + std::to_string(tenths);
  return std::to_string(std::int64_t(std::round(k))) + "k";
}

// A band without an upper frequency repeats the lower one, so a band-pass at 1000 Hz alone is
// named "bandpass_1k_1k".
std::string WorkspaceModel::filterBaseName(const FilterRequest& request) {
  auto base = std::string(responseWord(request.response)) + "_" + frequencyNameLabel(request.frequency);
  if (FilterRequest::isBand(request.response))
    base += "_" + frequencyNameLabel(request.upperFrequency.value_or(request.frequency));
  return base;
}

std::string WorkspaceModel::defaultFilterName(std::string_view base) const {
  return GeneratedBlockFiles::uniqueName(base, takenNames(&Project::filters));
}

// Takes the first clock the board lists and turns MHz into Hz, so 27 becomes 27,000,000. Without a
// board entry, or with a board that lists no clocks, the request's clock frequency stays unset.
std::optional<double> WorkspaceModel::defaultFilterClockFrequency() const {
  const auto entry = projectBoard().projectBoardEntry();
  if (!entry || entry->board.clocks.empty()) return std::nullopt;
  return entry->board.clocks.front().frequencyMHz * 1'000'000;
}

FilterRequest WorkspaceModel::newFilterRequest() const {
  FilterRequest request;
  // Spelled by hand to match what filterBaseName gives for a low-pass at 1000 Hz; a change of the
  // frequency below needs this name changed with it.
  request.name = defaultFilterName("lowpass_1k");
  request.kind = FilterRequest::Kind::iir;
  request.sampleRate = 48000;
  request.frequency = 1000;
  request.order = 4;
  request.clockFrequency = defaultFilterClockFrequency();
  return request;
}

void WorkspaceModel::checkFilter(const FilterRequest& request, std::function<void(FilterCheck)> done) {
  // Gathered before the job starts because it reads the open project; the job itself works on
  // copies and doesn't touch the model.
  auto settings = runYosysEstimate();
  inBackground(
      [request, settings = std::move(settings)](std::stop_token stop) {
        // The device's DSP and LUT totals are filled in whether or not the plan succeeded. A
        // failed plan then ends the check with its error kept in design and the curves left empty.
        FilterCheck check{.design = FilterGenerator::plan(request)};
        if (settings.resources) {
          check.dspBlocks = settings.resources->dsp;
          check.lutCells = settings.resources->lut4;
        }
        if (!check.design) return check;
        const auto& design = *check.design;
        check.frequencies = FilterDesign::logFrequencyGrid(256, request.sampleRate, 10);
        check.designed = design.designed.levels(check.frequencies, request.sampleRate);
        check.rounded = design.quantized.levels(check.frequencies, request.sampleRate);
        // The −3 dB points are the rounded filter's: that is what the hardware computes.
        if (!FilterRequest::isEqualizer(request.response)) {
          // Taking the maximum of an empty range is undefined, hence the guard. 3.0103 dB is
          // 10·log10(2), half the power, measured from the peak and not from 0 dB: a peak of 0.5
          // dB puts the cutoffs at −2.5103 dB.
          const double peak = check.rounded.empty() ? 0.0 : std::ranges::max(check.rounded);
          check.cutoffs = FilterDesign::levelCrossings(check.rounded, check.frequencies, peak - 3.0103);
        }
        // runYosysEstimate leaves the list empty when there is no project or the device family
        // isn't known. The curves are still returned, with the cost unset.
        if (settings.synthesis.empty()) return check;
        MemoryGenerator::EstimateRequest run;
        run.files = {{"filter.v", design.designed.iir() ? FilterGenerator::iirText(design)
                                                        : FilterGenerator::firText(design)}};
        // Has to be the name of the module in the generated text, as yosys takes it for the top.
        run.top = request.name;
        run.synthesis = settings.synthesis;
        run.yosys = settings.yosys;
        auto statistics = MemoryGenerator::runEstimate(run, stop);
        // A failed yosys run is stored as the cost's error, so the design and curves worked out
        // above still reach the caller.
        if (statistics) check.cost = FilterGenerator::cost(*statistics);
        else check.cost = std::unexpected(statistics.error());
        return check;
      },
      [done = std::move(done)](WorkspaceModel&, FilterCheck check) { done(std::move(check)); });
}

void WorkspaceModel::addFilter(const FilterRequest& request, BlockDone done) {
  const auto& open = project.get();
  if (!open) return done(std::string(noProjectOpenText));
  // Comes before the generator changes the project, and the reloads follow it; keep this order so
  // that pending edits are dealt with before the project is read again.
  flushAutosave();
  auto added = FilterGenerator::add(request, *open, designModuleNames());
  if (!added) return done(filterWriteProblem(added.error()));
  reloadAfterBlockChange([done = std::move(done)] { done(std::nullopt); });
}

void WorkspaceModel::editGeneratedFilter(std::string_view name) { setEditor(filterEditor, &Project::filters, name); }

void WorkspaceModel::removeFilter(std::string_view name, BlockDone done) {
  const auto& open = project.get();
  // With no project open there is nothing to remove, so this counts as success, whereas addFilter
  // reports the missing project.
  if (!open) return done(std::nullopt);
  auto removed = FilterGenerator::remove(name, *open);
  if (!removed) return done(filterWriteProblem(removed.error()));
  reloadAfterBlockChange([done = std::move(done)] { done(std::nullopt); });
}

}  // namespace quarnel
