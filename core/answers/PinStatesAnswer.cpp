/*
 * Turns one capture of sampled pin levels into the answer an agent reads, and moves that answer to
 * and from JSON. pinStates first cleans the asked names, then sets aside those that match no
 * monitored signal, and hands each captured signal that was asked for to stateOf, which replays
 * the list of level changes for it. A signal's index in the capture is also its index in every
 * change's levels, so the two must stay in step. The scan rate is worked out before the note,
 * because the note quotes half of it.
 */
#include "answers/PinStatesAnswer.hpp"

#include "jtag/PinSource.hpp"
#include "support/TextCompare.hpp"

#include <cmath>

namespace quarnel::AgentSummary {

namespace {

// Strips spaces and tabs at both ends; other white space such as a line break stays. A name of
// nothing but blanks comes back empty.
std::string trimmedBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return std::string(text);
}

// Adding "[" to the asked name keeps the prefix test to bits of that bus: "led" matches "LED" and
// "led[3]", but not "led_en" or "leds[0]". A single bit can be asked for in full, as "led[3]".
bool asksFor(std::string_view asked, std::string_view name) {
  if (equalIgnoringASCIICase(asked, name)) return true;
  const auto lowerName = asciiLower(name);
  return lowerName.starts_with(asciiLower(asked) + "[");
}

bool matchesAny(const std::vector<std::string>& asked, std::string_view name) {
  for (const auto& a : asked)
    if (asksFor(a, name)) return true;
  return false;
}

// No direction in gives none out. The return after the switch covers a value outside the three
// names.
std::optional<std::string> directionName(const std::optional<VerilogStructure::Port::Direction>& direction) {
  if (!direction) return std::nullopt;
  switch (*direction) {
    case VerilogStructure::Port::Direction::input: return "input";
    case VerilogStructure::Port::Direction::output: return "output";
    case VerilogStructure::Port::Direction::inout: return "inout";
  }
  return std::nullopt;
}

// Needs at least one change in the capture: the last level is read at changes.size() - 1, which
// would wrap around for an empty list. pinStates checks this before it calls.
PinState stateOf(const PinMonitor::Signal& signal, std::size_t position, const PinMonitor::Capture& capture) {
  PinState state{.name = signal.name, .pin = signal.pin, .direction = directionName(signal.direction),
                 .boardSignal = signal.boardSignal};
  const auto& changes = capture.changes;
  // A change with fewer levels than this position counts as low instead of being read past its
  // end.
  const auto levelAt = [&](std::size_t k) { return position < changes[k].levels.size() && changes[k].levels[position]; };
  double high = 0;
  for (std::size_t k = 0; k < changes.size(); ++k) {
    if (k > 0 && levelAt(k) != levelAt(k - 1)) ++state.toggles;
    // A level holds until the next change, and the last one until the window ends. With low at 0
    // s, high at 0.5 s, low at 2 s and a duration of 4 s, high adds up to 1.5 s, toggles is 2 and
    // highPercent is 37.5 rounded to 38.
    const double until = k + 1 < changes.size() ? changes[k + 1].time : capture.duration;
    if (levelAt(k)) high += until - changes[k].time;
  }
  const bool level = levelAt(changes.size() - 1);
  state.level = level ? 1 : 0;
  // An active-low signal is active at level 0, any other at level 1.
  state.active = level != signal.activeLow;
  if (signal.activeLow) state.activeLow = true;
  // The share is left out for a pin that never moved, since its level already says it, and for a
  // window of no length, which would divide by zero.
  if (state.toggles >= 1 && capture.duration > 0) state.highPercent = std::llround(high / capture.duration * 100);
  if (state.toggles == 0) {
    // A level against the pin's own pull says more than "constant", so the two pull cases are
    // tested first.
    if (signal.pull == PinPull::up && !level) state.hint = "pull-up reads 0";
    else if (signal.pull == PinPull::down && level) state.hint = "pull-down reads 1";
    else state.hint = "constant";
  }
  return state;
}

}  // namespace

PinStates pinStates(const PinMonitor::Capture& capture, const std::vector<PinMonitor::Signal>& monitored,
                    const std::optional<std::string>& board, const std::optional<std::uint32_t>& idcode,
                    const std::vector<std::string>& askedNames) {
  // Blank names are dropped here, so a list of nothing but blanks acts like an empty one and asks
  // for every signal.
  std::vector<std::string> asked;
  for (const auto& name : askedNames)
    if (auto trimmed = trimmedBlanks(name); !trimmed.empty()) asked.push_back(std::move(trimmed));
  PinStates answer;
  answer.board = board;
  if (idcode) answer.chip = idcodeText(*idcode);
  std::vector<std::string> unknown;
  for (const auto& name : asked) {
    // Names are looked up among the monitored signals, not the captured ones, so a name whose
    // signal has no input cell ends up under unreadable and not under unknown.
    bool found = false;
    for (const auto& signal : monitored) found = found || asksFor(name, signal.name);
    if (!found) unknown.push_back(name);
  }
  std::vector<PinState> states;
  if (!capture.changes.empty())
    for (std::size_t p = 0; p < capture.signals.size(); ++p)
      if (asked.empty() || matchesAny(asked, capture.signals[p].name))
        states.push_back(stateOf(capture.signals[p], p, capture));
  std::vector<std::string> unreadable;
  for (const auto& signal : monitored)
    if (!signal.inputCell && (asked.empty() || matchesAny(asked, signal.name))) unreadable.push_back(signal.name);
  answer.scans = capture.scans;
  // The scans mark the ends of intervals, so there is one interval fewer than scans: 101 scans in
  // 2 s give 50 a second, and the note then says 25 Hz. Fewer than two scans, or no duration, give
  // 0.
  answer.scansPerSecond =
      capture.scans >= 2 && capture.duration > 0 ? std::llround(double(capture.scans - 1) / capture.duration) : 0;
  // Rounded to hundredths of a second, so 1.234 becomes 1.23.
  answer.seconds = double(std::llround(capture.duration * 100)) / 100;
  answer.note = "Read over JTAG boundary scan (SAMPLE: nothing driven) while the design runs. A pin-state monitor, "
                "not a logic analyzer: signals faster than about " +
                std::to_string(answer.scansPerSecond / 2) +
                " Hz alias, so toggle counts of fast signals are not their frequency. Pins the design doesn't use "
                "may read 0.";
  // The cut comes after the filter by name, so asking for fewer signals can bring back those left
  // out. With 70 states, 64 stay and moreSignals is 6; the count must be taken before the resize.
  if (states.size() > pinStatesLimit) {
    answer.moreSignals = std::int64_t(states.size() - pinStatesLimit);
    states.resize(pinStatesLimit);
  }
  answer.signals = std::move(states);
  // An empty list is left absent, so a present one has at least one name.
  if (!unreadable.empty()) answer.unreadable = std::move(unreadable);
  if (!unknown.empty()) answer.unknown = std::move(unknown);
  return answer;
}

// The keys must match those of writeJson below; a field that is optional in the struct is optional
// here too.
void readJson(JsonIn& in, PinState& value) {
  in.required("name", value.name);
  in.required("pin", value.pin);
  in.optional("direction", value.direction);
  in.optional("boardSignal", value.boardSignal);
  in.required("level", value.level);
  in.required("active", value.active);
  in.optional("activeLow", value.activeLow);
  in.required("toggles", value.toggles);
  in.optional("highPercent", value.highPercent);
  in.optional("hint", value.hint);
}

void writeJson(JsonOut& out, const PinState& value) {
  out.put("name", value.name);
  out.put("pin", value.pin);
  out.put("direction", value.direction);
  out.put("boardSignal", value.boardSignal);
  out.put("level", value.level);
  out.put("active", value.active);
  out.put("activeLow", value.activeLow);
  out.put("toggles", value.toggles);
  out.put("highPercent", value.highPercent);
  out.put("hint", value.hint);
}

void readJson(JsonIn& in, PinStates& value) {
  in.optional("board", value.board);
  in.optional("chip", value.chip);
  in.required("seconds", value.seconds);
  in.required("scans", value.scans);
  in.required("scansPerSecond", value.scansPerSecond);
  in.required("note", value.note);
  in.required("signals", value.signals);
  in.optional("moreSignals", value.moreSignals);
  in.optional("unreadable", value.unreadable);
  in.optional("unknown", value.unknown);
}

void writeJson(JsonOut& out, const PinStates& value) {
  out.put("board", value.board);
  out.put("chip", value.chip);
  out.put("seconds", value.seconds);
  out.put("scans", value.scans);
  out.put("scansPerSecond", value.scansPerSecond);
  out.put("note", value.note);
  out.put("signals", value.signals);
  out.put("moreSignals", value.moreSignals);
  out.put("unreadable", value.unreadable);
  out.put("unknown", value.unknown);
}

}  // namespace quarnel::AgentSummary
