/*
 * Words the outcome of PLL planning for an agent. For a plan that worked, clockSetup copies the
 * request and the reached frequencies, works out each output's error, gathers the notes as
 * sentences and picks the next step from whether a file was written and put into the top. For a
 * plan that failed, pllFailureText gives the single sentence instead. Notes and failures are both
 * variants, turned into text by visiting them.
 */
#include "answers/ClockSetupAnswer.hpp"

#include "generation/clocks/ClockGenerator.hpp"
#include "support/DecimalText.hpp"

namespace quarnel::AgentSummary {

// The last branch takes each alternative not named before it and gives the SB_PLL40_CORE sentence.
// A new kind of note therefore needs its own branch above that one.
std::string clockNoteText(const PLLPlanner::Note& note) {
  using N = PLLPlanner::Note;
  // The lambda states its return type because some branches yield a string literal and others a
  // std::string, while std::visit needs one type for all alternatives.
  return std::visit(
      [](const auto& n) -> std::string {
        using T = std::decay_t<decltype(n)>;
        if constexpr (std::is_same_v<T, N::UntestedPart>)
          return "apicula's calculator marks " + n.device + " untested: the user should check the first PLL on the board.";
        else if constexpr (std::is_same_v<T, N::OverGlobalBuffer>)
          return PLLPlanner::portName(std::size_t(n.output)) + " is over the global buffer's " + formatDecimal(n.maxMHz) +
                 " MHz (the datasheet's limit for this part): a clock this fast belongs on a BUFIO/BUFR next to its "
                 "pins, not on the module's BUFG.";
        else if constexpr (std::is_same_v<T, N::SharedVCO>)
          return "The outputs share one VCO: check each output's error.";
        else if constexpr (std::is_same_v<T, N::NoClockSites>)
          return "Quarnel's 7-series clock-site table (XilinxClockSites.json) isn't installed, so it can't plan a "
                 "1080p60 HDMI clock (an MMCM in the HDMI pins' bank) for this part, and offers no HDMI template for it.";
        else return "SB_PLL40_CORE: the clock comes from the fabric.";
      },
      note.value);
}

namespace {

// A PLL on its own pad hands the board clock on, and the top's other users
// of it were moved there.
std::string passedOnText(const ClockRequest& request, const PLLPlanner::Result& plan) {
  const auto output = PLLPlanner::passedOnOutput(request);
  // Checks padChoice before asking it for a pad, and the output before it is dereferenced below.
  // Any missing piece gives an empty string, so the caller can append the result as it is.
  if (!plan.padChoice || !plan.padChoice->pad() || !output) return {};
  // Starts with a semicolon because clockSetup places it in the middle of its sentence, just
  // before ", then build.". An input port without a name is called clk.
  return "; the top's other logic on " + request.inputPort.value_or("clk") + " now runs on " +
         ClockGenerator::outputWire(request, *output) + ", the board clock the PLL hands on";
}

// The wire of the first frequency asked for, which the pass-through may precede.
std::string askedWire(const ClockRequest& request) {
  // If the pass-through takes output 0, the first asked index is 1 and the wire of output 1 is
  // named. With no asked outputs it falls back to output 0.
  const auto asked = ClockGenerator::askedOutputs(request);
  return ClockGenerator::outputWire(request, asked.empty() ? 0 : asked.front());
}

}  // namespace

ClockSetup clockSetup(const ClockRequest& request, const PLLPlanner::Result& plan, std::optional<std::string> file,
                      bool insertedIntoTop, std::optional<std::string> instance, bool movedLogic) {
  ClockSetup answer;
  answer.name = request.name;
  answer.inputMHz = request.inputMHz;
  answer.inputPort = request.inputPort;
  answer.primitive = plan.primitive;
  answer.vcoMHz = plan.vcoMHz;
  answer.file = std::move(file);
  answer.insertedIntoTop = insertedIntoTop;
  answer.instance = std::move(instance);
  for (std::size_t i = 0; i < plan.outputs.size(); ++i) {
    const auto& output = plan.outputs[i];
    // The error is signed and relative to the request: 25.2 MHz for 25.175 MHz gives 0.099, and a
    // clock that is too slow gives a negative number. A request of 0 reports no error instead of
    // dividing by zero.
    const double error = output.requestedMHz == 0
                             ? 0
                             : roundedToDigits((output.achievedMHz - output.requestedMHz) / output.requestedMHz * 100, 3);
    answer.outputs.push_back({PLLPlanner::portName(i), output.requestedMHz, output.achievedMHz, error, output.phase});
  }
  // The form's reason says where the clock comes from, which the core
  // PLL's note would only repeat.
  std::vector<std::string> notes;
  // The pad choice's message comes first, ahead of the planner's own notes.
  if (plan.padChoice) notes.push_back(plan.padChoice->message());
  for (const auto& note : plan.notes)
    if (!plan.padChoice || !std::holds_alternative<PLLPlanner::Note::CorePLL>(note.value))
      notes.push_back(clockNoteText(note));
  if (!notes.empty()) answer.notes = std::move(notes);
  // Tests answer.file rather than the parameter, whose text was moved out above. No file means a
  // check, which takes precedence over insertedIntoTop. For a request named "pll" that went into
  // the top, the text suggests pll_locked as the reset release; movedLogic matters only in that
  // case.
  if (!answer.file) answer.next = checkNextText;
  else if (insertedIntoTop)
    answer.next = "Use " + askedWire(request) + " as the clock (and " + request.name + "_locked as a reset release)" +
                  (movedLogic ? passedOnText(request, plan) : std::string()) + ", then build.";
  else answer.next = "Put the instance into the design and use " + askedWire(request) + " as the clock, then build.";
  return answer;
}

// Each alternative carries different members, such as max, tool or text, so the branches must be
// `if constexpr`: a plain `if` would compile all of them for every type. An alternative without a
// branch of its own has to offer message(), which the last branch calls.
std::string pllFailureText(const PLLPlanner::Failure& failure) {
  using F = PLLPlanner::Failure;
  return std::visit(
      [](const auto& f) -> std::string {
        using T = std::decay_t<decltype(f)>;
        if constexpr (std::is_same_v<T, F::NoCalculator>) return "No PLL calculator for this part (" + f.text + ").";
        else if constexpr (std::is_same_v<T, F::TooManyOutputs>)
          return "This family's PLL has " + std::to_string(f.max) + " output(s) at most.";
        else if constexpr (std::is_same_v<T, F::OutOfRange>) return "Out of the PLL's range: " + f.text;
        else if constexpr (std::is_same_v<T, F::Phase>) return f.text;
        else if constexpr (std::is_same_v<T, F::ToolMissing>)
          return f.tool + " wasn't found; the user installs the toolchain in Settings > Toolchains.";
        else if constexpr (std::is_same_v<T, F::Failed>) return "The PLL couldn't be worked out: " + f.text;
        else if constexpr (std::is_same_v<T, F::IntelClocking>)
          return "Quarnel doesn't generate Intel (MAX 10, Cyclone 10 LP) clocks yet: the user makes an ALTPLL with "
                 "Quartus' IP Catalog and adds its Verilog file (it builds on the host; Icarus can't simulate it).";
        else return f.message();
      },
      failure.value);
}

// The error is read as stored and not recomputed from the two frequencies.
void readJson(JsonIn& in, ClockOutput& value) {
  in.required("port", value.port);
  in.required("requestedMHz", value.requestedMHz);
  in.required("achievedMHz", value.achievedMHz);
  in.required("errorPercent", value.errorPercent);
  in.optional("phase", value.phase);
}

void writeJson(JsonOut& out, const ClockOutput& value) {
  out.put("port", value.port);
  out.put("requestedMHz", value.requestedMHz);
  out.put("achievedMHz", value.achievedMHz);
  out.put("errorPercent", value.errorPercent);
  out.put("phase", value.phase);
}

// The keys read as optional are those whose members are std::optional; a member that changes
// between the two kinds needs its call changed here as well.
void readJson(JsonIn& in, ClockSetup& value) {
  in.required("name", value.name);
  in.required("inputMHz", value.inputMHz);
  in.optional("inputPort", value.inputPort);
  in.required("primitive", value.primitive);
  in.required("outputs", value.outputs);
  in.optional("vcoMHz", value.vcoMHz);
  in.optional("notes", value.notes);
  in.optional("file", value.file);
  in.required("insertedIntoTop", value.insertedIntoTop);
  in.optional("instance", value.instance);
  in.required("next", value.next);
}

void writeJson(JsonOut& out, const ClockSetup& value) {
  out.put("name", value.name);
  out.put("inputMHz", value.inputMHz);
  out.put("inputPort", value.inputPort);
  out.put("primitive", value.primitive);
  out.put("outputs", value.outputs);
  out.put("vcoMHz", value.vcoMHz);
  out.put("notes", value.notes);
  out.put("file", value.file);
  out.put("insertedIntoTop", value.insertedIntoTop);
  out.put("instance", value.instance);
  out.put("next", value.next);
}

}  // namespace quarnel::AgentSummary
