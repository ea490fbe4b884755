/*
 * Decides how a build step ended, shortens net names for display, judges clocks against their
 * required frequency and converts the whole report to and from JSON. The report's reader and
 * writer hand nested parts to the overloads above them, so each pair must agree on its keys. The
 * duration takes a path of its own, through encodeAttoseconds and readAttoseconds, because it is a
 * 128-bit number.
 */
#include "flow/BuildReport.hpp"

#include <algorithm>

namespace quarnel {

BuildReport::Status BuildReport::decideStatus(const StepResult& result,
                                              const std::vector<BuildDiagnostic>& diagnostics) {
  // Tested first, so a cancelled run counts as cancelled even if it also exited badly or timed
  // out.
  if (result.wasCancelled) return Status::cancelled;
  if (!result.exitedCleanly() || result.timedOut) return Status::failed;
  // A clean exit is not enough: one error among the diagnostics fails the step, while warnings and
  // infos do not.
  const bool anyError = std::any_of(diagnostics.begin(), diagnostics.end(), [](const auto& d) {
    return d.severity == BuildDiagnostic::Severity::error;
  });
  return anyError ? Status::failed : Status::succeeded;
}

// Reduces a tool's net name to the part a reader knows: "clk_$glb_clk", "clk$x" and
// "$tool$clk_IBUF" all become "clk". Different nets can end up with the same short name, so the
// result does not identify a net.
std::string cleanNetName(std::string_view name) {
  // These names are returned whole, before any cutting.
  if (name.find("$aiger$") != std::string_view::npos) return std::string(name);
  // nextpnr-ice40 names the net of a global buffer "<net>_$glb_<use>": the
  // underscore is its own, any before it the design's.
  if (const auto global = name.rfind("_$glb_"); global != std::string_view::npos && global > 0)
    name = name.substr(0, global);
  std::vector<std::string_view> pieces;
  // Splits at each "$" and drops empty pieces, so a leading or doubled "$" adds none. The bound
  // includes the size itself; at that point find gives npos, min turns it into the size, and the
  // loop ends.
  for (std::size_t start = 0; start <= name.size();) {
    const std::size_t end = std::min(name.find('$', start), name.size());
    if (end > start) pieces.push_back(name.substr(start, end - start));
    start = end + 1;
  }
  // With a leading "$" the first piece is a prefix, so "$tool$clk" goes on with "clk". A lone
  // piece stays, so "$clk" gives "clk" too.
  if (name.starts_with('$') && pieces.size() >= 2) pieces.erase(pieces.begin());
  // A name with no pieces, such as "$", stands for itself.
  std::string result(pieces.empty() ? name : pieces.front());
  // The loop goes on after a match, so "x_IBUF_IBUF_O" loses "_IBUF_O" and then "_IBUF", leaving
  // "x".
  for (std::string_view suffix : {"_IBUF_I_O", "_IBUF_O", "_IBUF"})
    if (result.ends_with(suffix)) result.erase(result.size() - suffix.size());
  // A name that is nothing but a suffix, such as "_IBUF", would end up empty and is returned
  // uncut.
  return result.empty() ? std::string(name) : result;
}

std::optional<double> BuildReport::ClockTiming::requiredMHz() const {
  // If one frequency is missing the other decides, and if both are missing there is no
  // requirement. With both, the stricter wins: target 50 and board 100 require 100.
  if (!targetMHz || !boardMHz) return targetMHz ? targetMHz : boardMHz;
  return std::max(*targetMHz, *boardMHz);
}

bool BuildReport::ClockTiming::meetsTiming() const {
  const auto required = requiredMHz();
  // A clock without a requirement passes, and reaching the required frequency exactly is enough.
  return !required || achievedMHz >= *required;
}

void readJson(JsonIn& in, BuildReport::ClockTiming::Cell& c) {
  in.required("name", c.name);
  in.required("type", c.type);
}

void writeJson(JsonOut& out, const BuildReport::ClockTiming::Cell& c) {
  out.put("name", c.name);
  out.put("type", c.type);
}

void readJson(JsonIn& in, BuildReport::ClockTiming::BoardClock& c) {
  in.required("port", c.port);
  in.required("mhz", c.mhz);
  in.fallback("divided", c.divided);
  in.optional("unsettled", c.unsettled);
  in.optional("oscillator", c.oscillator);
  in.optional("dividedFrom", c.dividedFrom);
}

void writeJson(JsonOut& out, const BuildReport::ClockTiming::BoardClock& c) {
  out.put("port", c.port);
  out.put("mhz", c.mhz);
  // Written only when true, which is why the reader takes this key through fallback and not as
  // required.
  if (c.divided) out.put("divided", true);
  out.put("unsettled", c.unsettled);
  out.put("oscillator", c.oscillator);
  out.put("dividedFrom", c.dividedFrom);
}

void readJson(JsonIn& in, BuildReport::ClockTiming& c) {
  in.required("name", c.name);
  in.required("achievedMHz", c.achievedMHz);
  in.optional("targetMHz", c.targetMHz);
  in.optional("pll", c.pll);
  in.optional("boardMHz", c.boardMHz);
  in.optional("boardClock", c.boardClock);
}

void writeJson(JsonOut& out, const BuildReport::ClockTiming& c) {
  out.put("name", c.name);
  out.put("achievedMHz", c.achievedMHz);
  out.put("targetMHz", c.targetMHz);
  out.put("pll", c.pll);
  out.put("boardMHz", c.boardMHz);
  if (c.boardClock) out.put("boardClock", *c.boardClock);
}

void readJson(JsonIn& in, BuildReport::CriticalPath& p) {
  in.required("from", p.from);
  in.required("to", p.to);
  in.required("delayNs", p.delayNs);
  in.required("sources", p.sources);
}

void writeJson(JsonOut& out, const BuildReport::CriticalPath& p) {
  out.put("from", p.from);
  out.put("to", p.to);
  out.put("delayNs", p.delayNs);
  out.put("sources", p.sources);
}

void readJson(JsonIn& in, BuildReport::Timing& t) {
  in.required("clocks", t.clocks);
  in.required("criticalPaths", t.criticalPaths);
}

void writeJson(JsonOut& out, const BuildReport::Timing& t) {
  out.put("clocks", t.clocks);
  out.put("criticalPaths", t.criticalPaths);
}

void readJson(JsonIn& in, BuildReport::Resource& r) {
  in.required("name", r.name);
  in.required("used", r.used);
  in.required("available", r.available);
}

void writeJson(JsonOut& out, const BuildReport::Resource& r) {
  out.put("name", r.name);
  out.put("used", r.used);
  out.put("available", r.available);
}

void readJson(JsonIn& in, BuildReport::Artifact& a) {
  in.required("kind", a.kind);
  in.required("path", a.path);
}

void writeJson(JsonOut& out, const BuildReport::Artifact& a) {
  out.put("kind", a.kind);
  out.put("path", a.path);
}

namespace {
__extension__ typedef unsigned __int128 UnsignedAttoseconds;

// The elapsed time is stored as [upper 64 bits signed, lower 64 bits unsigned].
Json encodeAttoseconds(Attoseconds value) {
  // One minute is 60 * 10^18 attoseconds and becomes [3, 4659767778871345152]. The lower half
  // alone would run out after about 18 seconds. A value of -1 becomes [-1, 18446744073709551615].
  const auto high = static_cast<std::int64_t>(value >> 64);
  const auto low = static_cast<std::uint64_t>(value);
  return Json::array({high, low});
}

void readAttoseconds(JsonIn& in, std::string_view key, Attoseconds& out) {
  Json raw;
  in.required(key, raw);
  // Leaves a failure that is already recorded as it is, without testing the shape of a value that
  // was not read.
  if (in.failed()) return;
  if (!raw.is_array() || raw.size() != 2)
    return in.fail(JsonError::Kind::typeMismatch, "The duration is not a pair of integers.");
  // The halves are decoded with the types they were written with: the upper may be negative, and
  // the lower may exceed the signed range.
  auto high = decodeJson<std::int64_t>(raw[0]);
  auto low = decodeJson<std::uint64_t>(raw[1]);
  if (!high || !low) return in.fail(JsonError::Kind::typeMismatch, "The duration is not a pair of integers.");
  // Joins the halves as unsigned bits and converts back at the end, so [-1, 18446744073709551615]
  // sets all 128 bits and reads as -1 again. On the failures above, out keeps its earlier value.
  const auto unsignedValue = (static_cast<UnsignedAttoseconds>(static_cast<std::uint64_t>(*high)) << 64) | *low;
  out = static_cast<Attoseconds>(unsignedValue);
}
}  // namespace

void readJson(JsonIn& in, BuildReport& r) {
  in.required("phase", r.phase);
  in.required("status", r.status);
  readAttoseconds(in, "duration", r.duration);
  in.required("commandLine", r.commandLine);
  in.optional("exitStatus", r.exitStatus);
  in.required("diagnostics", r.diagnostics);
  in.optional("utilization", r.utilization);
  in.optional("timing", r.timing);
  in.required("artifacts", r.artifacts);
  in.optional("logPath", r.logPath);
  in.optional("instances", r.instances);
}

void writeJson(JsonOut& out, const BuildReport& r) {
  out.put("phase", r.phase);
  out.put("status", r.status);
  // Stored as a ready-made pair under the key that readAttoseconds is given; a change of format
  // must be made in both helpers.
  out.object()["duration"] = encodeAttoseconds(r.duration);
  out.put("commandLine", r.commandLine);
  out.put("exitStatus", r.exitStatus);
  out.put("diagnostics", r.diagnostics);
  out.put("utilization", r.utilization);
  out.put("timing", r.timing);
  out.put("artifacts", r.artifacts);
  out.put("logPath", r.logPath);
  out.put("instances", r.instances);
}

}  // namespace quarnel
