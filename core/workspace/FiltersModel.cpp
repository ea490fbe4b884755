// Filter blocks: the default request and its name, the check that designs
// the filter and draws its curves off the main thread with the cost by
// yosys, and the block added or removed.

#include "workspace/FiltersModel.hpp"

#include "workspace/ProjectBoardModel.hpp"
#include "workspace/WorkspaceContext.hpp"

#include <cmath>

namespace quarnel {

namespace {

// The word becomes the start of a block's name, so each one has to be usable inside a module
// identifier. The switch has no default, and the return after it only serves a value that is none
// of the listed responses.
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

FiltersModel::FiltersModel(WorkspaceContext& context, ProjectBoardModel& projectBoard, GeneratedBlocksModel& blocks)
    : context_(context), projectBoard_(projectBoard), blocks_(blocks) {}

// The "k" stands where the decimal point would, which keeps the label usable in a module name: 440
// gives "440", 1500 gives "1k5" and 48000 gives "48k". Only one decimal survives, so 12300 and
// 12340 both read "12k3" and names built from labels can collide.
std::string FiltersModel::frequencyNameLabel(double hz) {
  if (hz < 1000) return std::to_string(std::int64_t(std::round(hz)));
  const double k = hz / 1000;
  const auto whole = std::int64_t(k);
  const auto tenths = std::int64_t(std::round((k - double(whole)) * 10));
  // Tenths can round up to 10: 1960 Hz has whole 1 and tenths 10, which would read "1k10", so it
  // goes on to the line below and becomes "2k".
  if (tenths != 0 && tenths != 10) return std::to_string(whole) + "k" + std::to_string(tenths);
  return std::to_string(std::int64_t(std::round(k))) + "k";
}

// A band carries both edges, so a band pass from 300 to 3400 Hz is "bandpass_300_3k4". Without an
// upper frequency the lower one is repeated.
std::string FiltersModel::filterBaseName(const FilterRequest& request) {
  auto base = std::string(responseWord(request.response)) + "_" + frequencyNameLabel(request.frequency);
  if (FilterRequest::isBand(request.response))
    base += "_" + frequencyNameLabel(request.upperFrequency.value_or(request.frequency));
  return base;
}

// The name must differ from the design's modules as well as from the project's other filters,
// since the block's name is also its module's.
std::string FiltersModel::defaultFilterName(std::string_view base) const {
  return GeneratedBlockFiles::uniqueName(base, blocks_.takenNames(&Project::filters));
}

// The clock budget is the instance's clock's: the one a new instance takes.
std::optional<double> FiltersModel::defaultFilterClockFrequency() const {
  // The board gives MHz and the request holds Hz: 48 becomes 48000000. No known clock stays none
  // rather than zero.
  const auto mhz = projectBoard_.instanceClockMHz();
  return mhz ? std::optional(*mhz * 1'000'000) : std::nullopt;
}

FilterRequest FiltersModel::newFilterRequest() const {
  FilterRequest request;
  // The literal has to agree with the 1000 Hz set below and with the response, which is left at
  // the request's own default.
  request.name = defaultFilterName("lowpass_1k");
  request.kind = FilterRequest::Kind::iir;
  request.sampleRate = 48000;
  request.frequency = 1000;
  request.order = 4;
  request.clockFrequency = defaultFilterClockFrequency();
  return request;
}

void FiltersModel::checkFilter(const FilterRequest& request, std::function<void(FilterCheck)> done) {
  // The settings are read here, before the work leaves the main executor, because they come from
  // the open project. The background task uses only its own copies.
  auto settings = blocks_.runYosysEstimate();
  context_.inBackground(
      [request, settings = std::move(settings)](std::stop_token stop) {
        FilterCheck check{.design = FilterGenerator::plan(request)};
        // The part's totals are filled in before the design is looked at, so a request that can't
        // be planned still reports them beside its failure.
        if (settings.resources) {
          check.dspBlocks = settings.resources->dsp;
          check.lutCells = settings.resources->lut4;
        }
        if (!check.design) return check;
        const auto& design = *check.design;
        // Both curves are sampled on this one grid, so equal indexes in the three vectors belong
        // to the same frequency.
        check.frequencies = FilterDesign::logFrequencyGrid(256, request.sampleRate, 10);
        check.designed = design.designed.levels(check.frequencies, request.sampleRate);
        check.rounded = design.quantized.levels(check.frequencies, request.sampleRate);
        // The −3 dB points are the rounded filter's: that is what the hardware computes.
        if (!FilterRequest::isEqualizer(request.response)) {
          // The level is relative to the peak, and 3.0103 dB is 10·log10(2), half the power: a
          // peak at 6 dB looks for crossings at 2.9897 dB. The empty case is tested because the
          // maximum of an empty range is undefined.
          const double peak = check.rounded.empty() ? 0.0 : std::ranges::max(check.rounded);
          check.cutoffs = FilterDesign::levelCrossings(check.rounded, check.frequencies, peak - 3.0103);
        }
        // Without a synthesis command nothing can be measured. The cost then stays none, which is
        // distinct from the error a failed run leaves in it.
        if (settings.synthesis.empty()) return check;
        MemoryGenerator::EstimateRequest run;
        run.files = {{"filter.v", design.designed.iir() ? FilterGenerator::iirText(design)
                                                        : FilterGenerator::firText(design)}};
        run.top = request.name;
        run.synthesis = settings.synthesis;
        run.yosys = settings.yosys;
        auto statistics = MemoryGenerator::runEstimate(run, stop);
        if (statistics) check.cost = FilterGenerator::cost(*statistics);
        else check.cost = std::unexpected(statistics.error());
        return check;
      },
      [done = std::move(done)](FilterCheck check) { done(std::move(check)); });
}

void FiltersModel::addFilter(const FilterRequest& request, BlockDone done) {
  const auto& open = context_.project.get();
  if (!open) return done(std::string(WorkspaceContext::noProjectOpenText));
  // Edits still waiting for the autosave go out before the generator changes the project and the
  // reload follows. A failed add reports its sentence and reloads nothing.
  context_.flushAutosave();
  auto added = FilterGenerator::add(request, *open, blocks_.designModuleNames());
  if (!added) return done(filterWriteProblem(added.error()));
  blocks_.reloadAfterBlockChange([done = std::move(done)] { done(std::nullopt); });
}

void FiltersModel::removeFilter(std::string_view name, BlockDone done) {
  const auto& open = context_.project.get();
  // Without a project there is nothing to remove, so this counts as done, while addFilter reports
  // a failure.
  if (!open) return done(std::nullopt);
  auto removed = FilterGenerator::remove(name, *open);
  if (!removed) return done(filterWriteProblem(removed.error()));
  blocks_.reloadAfterBlockChange([done = std::move(done)] { done(std::nullopt); });
}

}  // namespace quarnel
