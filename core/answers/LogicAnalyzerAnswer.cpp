/*
 * Puts the logic analyzer's settings, problems, costs and captures into words and numbers for an
 * agent. analyzerProblemText covers settings that can't be used, the cost functions cover what the
 * analyzer takes from the chip, and captureSummary condenses a finished capture into one record
 * per probe with the values near the trigger. triggerText words both the trigger and the store
 * condition, so the two read alike. The JSON pairs at the end carry the configuration and the
 * capture summary and must keep the same keys on both sides.
 */
#include "answers/LogicAnalyzerAnswer.hpp"

#include "simulation/SimulationSummary.hpp"
#include "support/Failure.hpp"
#include "support/QuotedName.hpp"

#include <algorithm>

namespace quarnel::AgentSummary {

namespace {

// Puts a comma between names and none before the first; an empty list gives an empty text.
std::string joinedNames(const std::vector<std::string>& names) {
  std::string text;
  for (const auto& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

// A single bit is returned as it is, whatever the radix; only wider values go through the
// formatter.
std::string laneValue(const std::string& bits, ValueFormat::Radix radix) {
  if (bits.size() == 1) return bits;
  return ValueFormat::text(Waveform::Value::bits(bits), radix);
}

}  // namespace

// Reads as probe, condition, value, for example "u_counter.count equals 5". A condition without a
// value ends after its name. The value is written in decimal and doesn't follow the radix chosen
// for a capture.
std::string triggerText(const LogicAnalyzerSettings::Trigger& trigger) {
  auto text = trigger.probe + " " + std::string(jsonName(trigger.condition));
  if (trigger.value) text += " " + std::to_string(*trigger.value);
  return text;
}

// Gives each kind of issue its own sentence, in most cases with the argument to change, so that an
// agent can correct its call without looking anything up.
std::string analyzerProblemText(const LogicAnalyzerSettings::Issue& issue) {
  using I = LogicAnalyzerSettings::Issue;
  const auto n = [](std::int64_t value) { return std::to_string(value); };
  // std::visit needs a handler for each alternative and the same return type from all of them.
  // That is why handlers returning a bare literal spell out std::string: they would otherwise
  // return a const char* and not compile. A new kind of issue needs a handler here too. The last
  // one, for UnsafeName, wraps the value in an Issue again and uses that type's own message.
  return std::visit(
      Overloaded{
          [](const I::VendorToolFamily& i) {
            return "The logic analyzer isn't available on " + i.family +
                   " built with Vivado or Quartus: its probes need Yosys. An Artix-7, Kintex-7 or Spartan-7 XC7S15 "
                   "part builds with openXC7 instead: ask the user to choose openXC7 under Project Settings > Build "
                   "With.";
          },
          [](const I::NoProbes&) -> std::string { return "No probes: pass the signals to sample."; },
          [](const I::UnknownProbe& i) {
            return "There is no signal " + shownName(i.path) + " in the design (paths from the top: u_counter.count).";
          },
          [](const I::MemoryProbe& i) {
            return shownName(i.path) + " is a memory (an array) and can't be probed; probe the signal that reads it.";
          },
          [](const I::UnknownWidth& i) { return "The width of " + shownName(i.path) + " can't be worked out from the source."; },
          [&](const I::TooManyBits& i) {
            // Both numbers come from the issue, so this text follows the check when the maximum
            // changes.
            return "The probes have " + n(i.total) + " bits together; at most " + n(i.max) + " fit.";
          },
          [](const I::UnknownClock& i) {
            // The order of the tests matters. The case with both fields has to come first, since
            // the next test is also true for it and would drop the name of what takes the clock.
            // With neither field set the name simply isn't a clock input.
            if (i.instead && i.takenBy)
              return shownName(i.name) + " feeds only " + *i.takenBy + " on its pad: pass clock \"" + *i.instead +
                     "\", what " + *i.takenBy + " makes of it.";
            if (i.instead) return shownName(i.name) + " feeds only a PLL on its own pad: pass clock \"" + *i.instead + "\".";
            return shownName(i.name) + " isn't a clock input of the top module.";
          },
          [](const I::NoClock&) -> std::string { return "The top module has no single clock input: pass clock."; },
          [](const I::TriggerProbeNotProbed& i) {
            return "The trigger watches " + shownName(i.probe) + ", which isn't one of the probes.";
          },
          [](const I::TriggerNeedsValue&) -> std::string { return "equals and notEquals need triggerValue."; },
          [&](const I::TriggerValueTooWide& i) {
            // An 8-bit probe holds 0 to 255, so a value of 300 doesn't fit. The bits shown are the
            // room there is, not what the value would need.
            return "The trigger value doesn't fit into " + shownName(i.probe) + " (" + n(i.bits) + " bits).";
          },
          [&](const I::SampleEveryOutOfRange& i) {
            // The bounds are typed into the text, not taken from the issue, so they must be
            // changed together with the check that raises it. The same goes for the ranges of
            // baud, samples and preTrigger below.
            return "sampleEvery must be between 1 and 1000000000 clocks (it is " + n(i.value) + ").";
          },
          [](const I::StoreWhenProbeNotProbed& i) {
            // The storeWhen problems mirror those of the trigger, but name their own arguments so
            // that the agent changes the right one.
            return "storeWhen watches " + shownName(i.probe) + ", which isn't one of the probes.";
          },
          [](const I::StoreWhenNeedsValue&) -> std::string {
            return "storeWhen equals and notEquals need storeWhenValue.";
          },
          [&](const I::StoreWhenValueTooWide& i) {
            return "The storeWhen value doesn't fit into " + shownName(i.probe) + " (" + n(i.bits) + " bits).";
          },
          [&](const I::BaudOutOfRange& i) {
            // Two different problems share this kind. Without a clock rate the baud lies outside
            // the fixed range; with one, the rate can't be divided closely enough, and the clock
            // is named because another baud may suit it.
            if (!i.clockHz) return "baud must be 1\u202612000000 (it is " + n(i.baud) + "; 115200 is usual).";
            return "The UART can't divide its " + n(*i.clockHz) + " Hz clock to within 2 % of " + n(i.baud) +
                   " baud: pass another (115200 is usual).";
          },
          [&](const I::DepthOutOfRange& i) { return n(i.depth) + " samples is outside 64\u202665536."; },
          [&](const I::DepthNotPowerOfTwo& i) {
            // A separate case from the range above: 1000 lies within it but is no power of two,
            // while 512 and 1024 are.
            return "The number of samples must be a power of two (" + n(i.depth) + " isn't).";
          },
          [&](const I::PreTriggerOutOfRange& i) { return "preTrigger must be 0\u2026100 (it is " + n(i.value) + ")."; },
          [&](const I::NotEnoughBlockRAM& i) {
            // Fewer bits or fewer samples both lower the need, so the text offers either.
            return "The samples need " + n(i.needed) + " block RAMs, the part has " + n(i.available) +
                   ": fewer bits or samples.";
          },
          [](const I::NoJTAGPins&) -> std::string {
            return "jtagPins needs four board signals (TCK, TMS, TDI, TDO); the board has no PMOD to pick them from.";
          },
          [](const I::UnknownJTAGPin& i) { return shownName(i.pin) + " isn't a signal of the board."; },
          [](const I::DuplicateJTAGPin& i) { return shownName(i.pin) + " is named twice in jtagPins."; },
          [](const I::JTAGPinsInUse& i) {
            return "The design already uses " + joinedNames(i.pins) + ": pick other pins for the JTAG adapter.";
          },
          [](const I::NoUART& i) -> std::string {
            // Without a board there is nothing to look for a UART on, so choosing one comes first.
            // The other text is for a board that is known but has no UART, where only other pins
            // help.
            if (i.noBoard) return "The project names no board, so the analyzer has no UART to use: choose the board first.";
            return "The board has no UART to the computer (uart_tx/uart_rx): use uartPins (a USB serial adapter on "
                   "two board pins) or jtagPins.";
          },
          [](const I::UARTPinsInUse& i) {
            return "The design already uses " + joinedNames(i.pins) + ", which the analyzer's UART needs.";
          },
          [](const I::NoUARTPins&) -> std::string {
            return "uartPins needs two board signals (the FPGA's TX, RX); the board has no PMOD to pick them from.";
          },
          [](const I::UnknownUARTPin& i) { return shownName(i.pin) + " isn't a signal of the board."; },
          [](const I::DuplicateUARTPin& i) { return shownName(i.pin) + " is named twice in uartPins."; },
          [](const I::JTAGNotAvailable& i) {
            return i.family +
                   " has no JTAG port the analyzer can use: use jtagPins (an external JTAG adapter on four board "
                   "pins) or uart.";
          },
          [](const I::ChipJTAGNeedsSRAM&) -> std::string {
            return "The design takes over the chip's JTAG pins: program it into SRAM, not flash (it would take them "
                   "at every power-up).";
          },
          [](const I::UnsafeName& i) { return I{i}.message(); }},
      issue.value);
}

std::optional<std::string> analyzerWindowText(const LogicAnalyzerSettings& settings, std::optional<double> clockHz) {
  // Comes before the interval is worked out: stored samples are then not evenly spaced, so no span
  // of time could be given for them, whatever the clock.
  if (settings.storeWhen) return "only samples meeting storeWhen are stored: the capture has sample numbers, not times";
  const auto seconds = settings.sampleInterval(clockHz);
  // Without a known interval there is no text at all, rather than one with a made-up time.
  if (!seconds) return std::nullopt;
  return std::to_string(settings.depth) + " samples cover " + formatTime(*seconds * 1e15);
}

// Only words the figures it is given: the block RAM need comes from `memory` and isn't worked out
// from bits and depth here, so the caller must pass values that belong together.
std::string analyzerCostText(std::int64_t bits, std::int64_t depth, const LogicAnalyzerSettings::MemoryFigure& memory) {
  return std::to_string(bits) + " bits \u00D7 " + std::to_string(depth) + " samples: " + std::to_string(memory.needed) +
         " of " + std::to_string(memory.available) + " block RAMs";
}

std::vector<std::string> measuredCostTexts(const std::vector<LogicAnalyzerOverhead::Difference>& differences) {
  // An increase of 1 or more gets a plus sign. to_string writes the minus of a decrease itself,
  // and 0 stands without a sign.
  std::vector<std::string> texts;
  for (const auto& difference : differences)
    texts.push_back(difference.name + " " + (difference.added >= 1 ? "+" : "") + std::to_string(difference.added));
  return texts;
}

CaptureSummary captureSummary(const LACapture& capture, const std::string& vcd, std::int64_t halfWidth,
                              ValueFormat::Radix radix) {
  const auto& layout = capture.layout;
  CaptureSummary summary;
  summary.vcd = vcd;
  // The test keeps an empty layout from dividing by zero and gives 0 samples instead. The division
  // drops an incomplete sample at the end: 1030 bytes at 4 per sample make 257.
  summary.samples = capture.bytesPerSample > 0 ? std::int64_t(capture.data.size()) / capture.bytesPerSample : 0;
  summary.triggerSample = capture.triggerIndex;
  // A capture without a trigger still gets a text, since the reader requires this field.
  summary.trigger = layout.trigger ? triggerText(*layout.trigger) : "at once";
  summary.clock = layout.clock;
  // Picoseconds to nanoseconds: 20000 becomes 20. Left unset when the capture can't tell its
  // period.
  if (const auto period = capture.picosecondsPerSample()) summary.samplePeriodNs = *period / 1000;
  summary.sampleEvery = layout.sampleEvery;
  if (layout.storeWhen) summary.storedWhen = triggerText(*layout.storeWhen);
  const auto trigger = capture.triggerIndex;
  // The trigger can lie outside the stored samples. The changes are still counted then, but
  // atTrigger keeps its initial value and aroundTrigger stays empty, as there is no sample to
  // read.
  const bool triggerInside = trigger >= 0 && trigger < summary.samples;
  for (const auto& lane : layout.lanes) {
    CapturedProbe probe{lane.path, lane.width, "", 0, {}};
    std::string before;
    // Counts changes over the whole capture, not just near the trigger: the values 0, 1, 1, 0 make
    // 2. The first sample has nothing before it, and without the test for `i > 0` it would count
    // as a change from the empty text.
    for (std::int64_t i = 0; i < summary.samples; ++i) {
      auto bits = capture.laneBits(i, lane.lsb, lane.width);
      if (i > 0 && bits != before) ++probe.changes;
      before = std::move(bits);
    }
    if (triggerInside) {
      probe.atTrigger = laneValue(capture.laneBits(trigger, lane.lsb, lane.width), radix);
      // The last index is included, hence the `- 1` here and the `<=` in the loop. With the
      // trigger at sample 2, halfWidth 4 and 5 samples, the window is cut to samples 0 to 4,
      // labelled -2 to 2. The labels count from the trigger, so 0 is the trigger sample itself.
      const auto last = std::min(trigger + halfWidth, summary.samples - 1);
      for (auto j = std::max<std::int64_t>(0, trigger - halfWidth); j <= last; ++j)
        probe.aroundTrigger.push_back(std::to_string(j - trigger) + ": " +
                                      laneValue(capture.laneBits(j, lane.lsb, lane.width), radix));
    }
    summary.probes.push_back(std::move(probe));
  }
  return summary;
}

void readJson(JsonIn& in, AnalyzerProbe& value) {
  in.required("path", value.path);
  in.optional("width", value.width);
}

void writeJson(JsonOut& out, const AnalyzerProbe& value) {
  out.put("path", value.path);
  out.put("width", value.width);
}

void readJson(JsonIn& in, AnalyzerConfiguration& value) {
  in.required("probes", value.probes);
  in.optional("clock", value.clock);
  // Read through fallback, unlike the other fields here, which are either required or optional;
  // the writer puts it without any condition.
  in.fallback("clocks", value.clocks);
  in.required("trigger", value.trigger);
  in.required("samples", value.samples);
  in.required("preTriggerPercent", value.preTriggerPercent);
  in.optional("sampleEvery", value.sampleEvery);
  in.optional("storeWhen", value.storeWhen);
  in.optional("window", value.window);
  in.optional("slowSampling", value.slowSampling);
  in.required("readout", value.readout);
  in.optional("jtagPins", value.jtagPins);
  in.optional("uartPins", value.uartPins);
  in.required("problems", value.problems);
  in.optional("cost", value.cost);
  in.optional("build", value.build);
  in.optional("notes", value.notes);
  in.optional("measuredCost", value.measuredCost);
  in.required("next", value.next);
}

void writeJson(JsonOut& out, const AnalyzerConfiguration& value) {
  out.put("probes", value.probes);
  out.put("clock", value.clock);
  out.put("clocks", value.clocks);
  out.put("trigger", value.trigger);
  out.put("samples", value.samples);
  out.put("preTriggerPercent", value.preTriggerPercent);
  out.put("sampleEvery", value.sampleEvery);
  out.put("storeWhen", value.storeWhen);
  out.put("window", value.window);
  out.put("slowSampling", value.slowSampling);
  out.put("readout", value.readout);
  out.put("jtagPins", value.jtagPins);
  out.put("uartPins", value.uartPins);
  out.put("problems", value.problems);
  out.put("cost", value.cost);
  out.put("build", value.build);
  out.put("notes", value.notes);
  out.put("measuredCost", value.measuredCost);
  out.put("next", value.next);
}

void readJson(JsonIn& in, CapturedProbe& value) {
  in.required("path", value.path);
  in.required("width", value.width);
  in.required("atTrigger", value.atTrigger);
  in.required("changes", value.changes);
  // Each entry is a finished text of label and value, already in the radix chosen when the summary
  // was made, so another radix needs a new summary from the capture.
  in.required("aroundTrigger", value.aroundTrigger);
}

void writeJson(JsonOut& out, const CapturedProbe& value) {
  out.put("path", value.path);
  out.put("width", value.width);
  out.put("atTrigger", value.atTrigger);
  out.put("changes", value.changes);
  out.put("aroundTrigger", value.aroundTrigger);
}

void readJson(JsonIn& in, CaptureSummary& value) {
  in.required("vcd", value.vcd);
  in.required("samples", value.samples);
  in.required("triggerSample", value.triggerSample);
  in.required("trigger", value.trigger);
  in.required("clock", value.clock);
  in.optional("samplePeriodNs", value.samplePeriodNs);
  in.optional("sampleEvery", value.sampleEvery);
  in.optional("storedWhen", value.storedWhen);
  in.required("probes", value.probes);
}

// The trigger and storedWhen fields carry the wording of triggerText, not settings, so reading a
// summary back doesn't give a trigger that could be used again.
void writeJson(JsonOut& out, const CaptureSummary& value) {
  out.put("vcd", value.vcd);
  out.put("samples", value.samples);
  out.put("triggerSample", value.triggerSample);
  out.put("trigger", value.trigger);
  out.put("clock", value.clock);
  out.put("samplePeriodNs", value.samplePeriodNs);
  out.put("sampleEvery", value.sampleEvery);
  out.put("storedWhen", value.storedWhen);
  out.put("probes", value.probes);
}

}  // namespace quarnel::AgentSummary
