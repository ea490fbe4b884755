/*
 * Builds the answer for a designed filter and words the reasons why one can't be built.
 * filterSetup combines the design's own figures with what the caller measured or knows of the
 * part, and collects advice in a local list that it moves into the answer once all conditions have
 * been looked at. Response and cutoffs come from the functions of FilterResponse, the one-line
 * description from filterDescription. filterFailureText serves the other outcome, where no design
 * exists. The JSON functions use the same keys in both directions.
 */
#include "answers/FilterSetupAnswer.hpp"

#include "answers/ClockSetupAnswer.hpp"
#include "support/DecimalText.hpp"

#include <fmt/format.h>

namespace quarnel::AgentSummary {

namespace {

using Response = FilterRequest::Response;

// The g format keeps six significant digits and drops trailing zeros: 1000.0 becomes "1000" and
// 0.707 stays "0.707", but 1234567 becomes "1.23457e+06".
std::string compactNumber(double value) { return fmt::format("{:g}", value); }

// The switch has no default, so a compiler can warn when a new response lacks a word. The empty
// return is reached only by a value outside the enumerators.
std::string agentResponseWord(Response response) {
  switch (response) {
    case Response::lowPass: return "low-pass";
    case Response::highPass: return "high-pass";
    case Response::bandPass: return "band-pass";
    case Response::bandStop: return "band-stop";
    case Response::peaking: return "peaking EQ";
    case Response::lowShelf: return "low shelf";
    case Response::highShelf: return "high shelf";
  }
  return {};
}

// The sentences spell the settings as the tool's arguments are spelled (upperFrequency,
// coefficientBits), so that the agent can tell which one to change. Ranges are repeated here as
// text only; nothing in this function checks them, so they have to be kept in step with the checks
// by hand.
std::string agentFilterIssueText(FilterRequest::Issue issue) {
  using I = FilterRequest::Issue;
  switch (issue) {
    case I::badName: return "The name must be a Verilog identifier, not a keyword.";
    case I::sampleRateOutOfRange: return "sampleRate must be 1000 to 1000000 Hz.";
    case I::frequencyOutOfRange: return "Every frequency must lie between 0 and half the sample rate.";
    case I::bandNeedsUpperFrequency: return "A bandPass or bandStop needs upperFrequency.";
    case I::bandEdgesReversed: return "upperFrequency must be above frequency.";
    case I::equalizerNeedsIIR: return "peaking, lowShelf and highShelf are IIR (kind iir).";
    case I::orderOutOfRange: return "order must be 1 to 16.";
    case I::bandOrderOdd: return "A bandPass or bandStop IIR needs an even order.";
    case I::tapsOutOfRange: return "taps must be 3 to 1023.";
    case I::tapsMustBeOdd: return "A highPass or bandStop FIR needs an odd number of taps.";
    case I::needsTapsOrTransition: return "A FIR needs taps, or transition (Hz) to choose them from attenuation.";
    case I::transitionOutOfRange: return "transition must lie between 0 and half the sample rate.";
    case I::attenuationOutOfRange: return "attenuation must be 20 to 120 dB.";
    case I::rippleOutOfRange: return "ripple must be 0.01 to 3 dB.";
    case I::qOutOfRange: return "q must be 0.1 to 30.";
    case I::gainOutOfRange: return "gain must be -24 to +24 dB.";
    case I::dataBitsOutOfRange: return "dataBits must be 8 to 32.";
    case I::coefficientBitsOutOfRange: return "coefficientBits must be 12 to 25 (leave it out for automatic).";
  }
  return {};
}

// Added to every filterSetup answer. The port names in it must stay those of the ports list set
// there.
constexpr std::string_view portsNote =
    "Ports: a sample pair is taken on in_valid while ready (e.g. i2s_receiver's valid/left/right); out_valid (one "
    "clock) marks the filtered pair, both channels at once, for i2s_transmitter. Samples are signed.";

}  // namespace

// Equalizers are handled before the kind is looked at, because their text gives gain and Q where
// the others give an order or a tap count. What remains splits into IIR and FIR. The value_or
// figures are printed when the request leaves a setting out.
std::string filterDescription(const FilterRequest& request, const QuantizedFilter& quantized) {
  const std::string word = agentResponseWord(request.response);
  std::string frequencies = compactNumber(request.frequency);
  // Two edges are joined by an en dash, as in "300–3000 Hz".
  if (request.upperFrequency) frequencies += "\u2013" + compactNumber(*request.upperFrequency);
  frequencies += " Hz";
  if (FilterRequest::isEqualizer(request.response)) {
    const double gain = request.gain.value_or(0);
    // A negative number brings its own minus sign, so only the others get a plus: -6 reads "-6
    // dB", 6 reads "+6 dB" and 0 reads "+0 dB".
    return "IIR " + word + " at " + frequencies + ", " + (gain < 0 ? "" : "+") + compactNumber(gain) + " dB, Q " +
           compactNumber(request.q.value_or(0.707));
  }
  if (request.kind == FilterRequest::Kind::iir) {
    const std::string design = request.design == FilterRequest::Design::chebyshev
                                   ? "Chebyshev I (" + compactNumber(request.ripple.value_or(0.5)) + " dB ripple)"
                                   : "Butterworth";
    return "IIR " + design + " " + word + " at " + frequencies + ", order " + std::to_string(request.effectiveOrder());
  }
  // The count is taken from the quantized filter rather than the request, since a request may give
  // a transition width and leave the number of taps to the design.
  return "FIR " + word + " at " + frequencies + ", " + std::to_string(quantized.taps.size()) + " taps (Kaiser, " +
         compactNumber(request.attenuation.value_or(60)) + " dB stop band)";
}

// Request issues go on to agentFilterIssueText. The final branch covers the missing clock budget
// by reading needed and available, so a new alternative without those members fails to compile
// here.
std::string filterFailureText(const FilterGenerator::Failure& failure) {
  using F = FilterGenerator::Failure;
  return std::visit(
      [](const auto& f) -> std::string {
        using T = std::decay_t<decltype(f)>;
        if constexpr (std::is_same_v<T, FilterRequest::Issue>) return agentFilterIssueText(f);
        else if constexpr (std::is_same_v<T, F::Unstable>)
          return fmt::format(
              "Rounded to the hardware's numbers the filter would be unstable (a pole at radius {:.5f}): a gentler "
              "filter, a lower order or more coefficientBits.",
              f.radius);
        else
          return fmt::format("It needs {} clocks a sample, the clock gives {}: fewer taps or sections, a faster clock "
                             "or a lower sample rate.",
                             f.needed, f.available);
      },
      failure.reason);
}

// The cost input has three states: absent when no estimate was made, a measurement, or an error.
// They lead to neither field, to cost, or to costProblem, so the answer never holds both.
FilterSetup filterSetup(const FilterGenerator::Design& design, const FilterSetupInputs& inputs) {
  const auto& request = design.request;
  const auto& q = design.quantized;
  FilterSetup answer;
  answer.name = request.name;
  answer.filter = filterDescription(request, q);
  answer.sampleRate = request.sampleRate;
  answer.coefficientBits = q.coefficientBits;
  // Exactly one of taps and sections is set, which also tells a reader of the answer whether the
  // filter is FIR or IIR.
  if (q.kind == FilterRequest::Kind::fir) answer.taps = std::int64_t(q.taps.size());
  else answer.sections = std::int64_t(q.sections.size());
  answer.cutoffsHz = filterCutoffs(design);
  answer.response = filterResponsePoints(design, inputs.at);
  answer.roundingErrorDB = roundedToDigits(design.passBandDeviation, 4);
  answer.clocksPerSample = design.cyclesPerSample;
  answer.clocksAvailable = design.cyclesAvailable;
  answer.settlesInSilence = design.settles;

  std::vector<std::string> notes;
  if (inputs.cost && *inputs.cost) {
    // The first star opens the optional and the second the result inside it; the condition above
    // has tested both.
    const auto& measured = **inputs.cost;
    FilterCost cost;
    cost.logicCells = measured.fabricCells;
    cost.partDSPBlocks = inputs.dspBlocks;
    cost.partLUTs = inputs.lutCells;
    // Only multiplier cells are listed by type. If none were used the map stays empty, which the
    // note about multipliers built from logic relies on.
    for (const auto& [type, count] : measured.cells)
      if (isMultiplierCellType(type)) cost.multipliers[type] = count;
    // An unknown block count passes, and so does a count of 0: the multiplier is then made of
    // logic and the LUT comparison decides. A part with 2 blocks fails a filter measured at 4
    // multipliers, while 4 blocks for 4 passes.
    const bool dspFit = !inputs.dspBlocks || *inputs.dspBlocks <= 0 || *inputs.dspBlocks >= measured.multipliers;
    // Using every LUT still counts as fitting; an unknown LUT count passes too.
    const bool lutFit = !inputs.lutCells || *inputs.lutCells >= measured.fabricCells;
    cost.fits = dspFit && lutFit;
    if (!cost.fits)
      notes.push_back("It doesn't fit this part: choose a lower order or fewer taps (or the user picks a part with "
                      "multiplier blocks).");
    // An empty optional doesn't compare equal to 0, so a part whose block count is unknown gets no
    // such note.
    if (inputs.dspBlocks == 0 && cost.multipliers.empty())
      notes.push_back("This part has no multiplier blocks: the multiplier is built from logic.");
    if (inputs.vendorTool)
      notes.push_back("Estimated with Yosys; " + *inputs.vendorTool + " builds the design and may choose differently.");
    // cost is moved from here; the notes that look at it must come before.
    answer.cost = std::move(cost);
  } else if (inputs.cost) {
    answer.costProblem = estimateProblemText(inputs.cost->error());
  }
  if (!design.settles)
    notes.push_back("The rounded filter doesn't return to zero in silence: ask for more coefficientBits.");
  if (!design.cyclesAvailable) notes.push_back("No clock given: the clock budget isn't checked (pass clockMHz).");
  // This note has no condition, so the list is never empty and the answer's notes are always
  // present.
  notes.emplace_back(portsNote);
  answer.notes = std::move(notes);

  answer.ports = {"clk", "in_valid", "in_left", "in_right", "ready", "out_valid", "out_left", "out_right"};
  answer.file = inputs.file;
  answer.testbench = inputs.testbench;
  answer.instance = FilterGenerator::instanceText(request, inputs.clock);
  // With a file written, the advice is to instantiate it and run its testbench; if no testbench
  // path came along, the text names the folder sim/filters/ instead. Without a file, the advice is
  // the shared checkNextText.
  answer.next = inputs.file ? "Instantiate " + request.name + " in the design (the instance below), then run its "
                                  "testbench (" + inputs.testbench.value_or("sim/filters/") +
                                  ") with simulate and build."
                            : std::string(checkNextText);
  return answer;
}

void readJson(JsonIn& in, FilterCost& value) {
  in.required("multipliers", value.multipliers);
  in.required("logicCells", value.logicCells);
  in.optional("partDSPBlocks", value.partDSPBlocks);
  in.optional("partLUTs", value.partLUTs);
  in.required("fits", value.fits);
}

void writeJson(JsonOut& out, const FilterCost& value) {
  out.put("multipliers", value.multipliers);
  out.put("logicCells", value.logicCells);
  out.put("partDSPBlocks", value.partDSPBlocks);
  out.put("partLUTs", value.partLUTs);
  out.put("fits", value.fits);
}

// The required keys are the plain members and the optional ones are the std::optional members. A
// member that changes between the two needs its line changed here as well.
void readJson(JsonIn& in, FilterSetup& value) {
  in.required("name", value.name);
  in.required("filter", value.filter);
  in.required("sampleRate", value.sampleRate);
  in.required("coefficientBits", value.coefficientBits);
  in.optional("sections", value.sections);
  in.optional("taps", value.taps);
  in.optional("cutoffsHz", value.cutoffsHz);
  in.required("response", value.response);
  in.required("roundingErrorDB", value.roundingErrorDB);
  in.required("clocksPerSample", value.clocksPerSample);
  in.optional("clocksAvailable", value.clocksAvailable);
  in.required("settlesInSilence", value.settlesInSilence);
  in.optional("cost", value.cost);
  in.optional("costProblem", value.costProblem);
  in.required("ports", value.ports);
  in.optional("file", value.file);
  in.optional("testbench", value.testbench);
  in.required("instance", value.instance);
  in.optional("notes", value.notes);
  in.required("next", value.next);
}

// The keys and their order mirror readJson above; a key renamed in one function only would no
// longer be read back.
void writeJson(JsonOut& out, const FilterSetup& value) {
  out.put("name", value.name);
  out.put("filter", value.filter);
  out.put("sampleRate", value.sampleRate);
  out.put("coefficientBits", value.coefficientBits);
  out.put("sections", value.sections);
  out.put("taps", value.taps);
  out.put("cutoffsHz", value.cutoffsHz);
  out.put("response", value.response);
  out.put("roundingErrorDB", value.roundingErrorDB);
  out.put("clocksPerSample", value.clocksPerSample);
  out.put("clocksAvailable", value.clocksAvailable);
  out.put("settlesInSilence", value.settlesInSilence);
  out.put("cost", value.cost);
  out.put("costProblem", value.costProblem);
  out.put("ports", value.ports);
  out.put("file", value.file);
  out.put("testbench", value.testbench);
  out.put("instance", value.instance);
  out.put("notes", value.notes);
  out.put("next", value.next);
}

}  // namespace quarnel::AgentSummary
