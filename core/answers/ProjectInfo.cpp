/*
 * Gathers what is known of a project into one answer for an agent, and converts that answer and
 * its parts to and from JSON. projectInfo is the entry point: it starts from the project itself
 * and adds what the optional inputs allow, with small helpers that shape the flow options, the
 * last build and the settings awaiting trust. Whether the project counts as restricted follows
 * from that list of settings alone, so the restriction is built before the trust field is set. The
 * write wall's note is put together last, from the trust inputs and from what was kept of earlier
 * runs.
 */
#include "answers/ProjectInfo.hpp"

#include "project/RunTrust.hpp"

#include "support/QuotedName.hpp"
#include "support/RelativePath.hpp"
#include "support/VisibleText.hpp"
#include "tools/RunLeftovers.hpp"
#include "tools/WriteWall.hpp"

#include <algorithm>

namespace quarnel::AgentSummary {

namespace {

// Turns an empty list into an absent one, so the answer has no key with nothing in it.
std::optional<std::vector<std::string>> unlessEmpty(const std::vector<std::string>& list) {
  return list.empty() ? std::nullopt : std::optional(list);
}

// The tool's name, followed by the target's JSON name when the project sets a target.
std::optional<std::string> programmerText(const Project& project) {
  if (!project.programmer) return std::nullopt;
  const auto& settings = *project.programmer;
  return settings.target ? settings.tool + " " + std::string(jsonName(*settings.target)) : settings.tool;
}

}  // namespace

LastBuild lastBuild(const BuildRun& run) { return {run.id.lowerText(), run.status(), run.started}; }

// The braces fill Flow by position. The two argument lists have the same type, so swapping those
// fields in the struct would swap yosys and nextpnr arguments here without a compile error. The
// last place is the config pins, filled in below once their names are made.
Flow flowSummary(const Project& project) {
  const auto& nextpnr = project.flow.nextpnr;
  Flow flow{nextpnr.freqMHz,
            nextpnr.seed,
            nextpnr.timingAllowFail ? std::optional(true) : std::nullopt,
            unlessEmpty(project.flow.yosys.extraArgs),
            unlessEmpty(nextpnr.extraArgs),
            std::nullopt};
  std::vector<std::string> pins;
  for (const auto pin : project.flow.configPinsAsGPIO) pins.emplace_back(jsonName(pin));
  flow.configPinsAsGPIO = unlessEmpty(pins);
  return flow;
}

// The whole run must have succeeded, not just its pack phase. The first artifact of the bitstream
// kind is taken; a run without a pack report or without such an artifact gives none.
std::optional<std::string> bitstreamOfRun(const BuildRun& run) {
  const auto pack = run.reportForPhase(BuildReport::Phase::pack);
  if (!pack || run.status() != BuildReport::Status::succeeded) return std::nullopt;
  const auto found = std::ranges::find(pack->artifacts, BuildReport::Artifact::Kind::bitstream,
                                       &BuildReport::Artifact::kind);
  return found == pack->artifacts.end() ? std::nullopt : std::optional(found->path);
}

// An empty list means nothing waits for trust and gives no restriction, which projectInfo then
// reads as trusted.
std::optional<Restriction> restriction(const std::vector<ProjectTrust::Setting>& untrusted) {
  if (untrusted.empty()) return std::nullopt;
  Restriction restriction;
  for (const auto& setting : untrusted) {
    // Stops at the limit of 20; what is left over is counted after the loop. With 25 settings, 20
    // are listed and more is 5.
    if (restriction.settings.size() == Restriction::listedSettings) break;
    // The file name and the value come from a project the user hasn't trusted, so they go through
    // the display helpers before they reach the answer. The fields are filled by position: name,
    // file, value.
    UntrustedSetting listed{setting.label, setting.file ? std::optional(VisibleText::escaped(*setting.file)) : std::nullopt,
                            shownName(setting.text())};
    // Left absent when no single word is what needs trust.
    if (!setting.word.empty()) listed.needsTrust = shownName(setting.shownWord());
    for (const auto& effect : setting.effects) {
      // Effects past the limit are dropped without a count, unlike the settings themselves.
      if (listed.does.size() == Restriction::listedEffects) break;
      listed.does.push_back(shownPath(effect.text));
    }
    // Set only when true, so the key is absent for a setting without hidden characters.
    if (setting.holdsHidden()) listed.hiddenCharacters = true;
    listed.mixedScripts = setting.mixedScripts();
    if (setting.change) listed.changed = setting.change->text();
    listed.problem = setting.problem();
    restriction.settings.push_back(std::move(listed));
  }
  // The sizes are unsigned, so the test also keeps the subtraction from wrapping, and more stays
  // absent when everything is listed.
  if (untrusted.size() > restriction.settings.size())
    restriction.more = std::int64_t(untrusted.size() - restriction.settings.size());
  restriction.note =
      "Until the user trusts this project, build, synthesize, place_and_route, seed_sweep, simulate and "
      "program_device refuse (and la_configure and vin_configure where they rebuild), and Claude Code in Quarnel's "
      "Agent panel runs without the project's own settings; an agent can't trust a project, so ask the user to "
      "check these settings in the banner at the top of the project's window in Quarnel and choose Trust Project.";
  return restriction;
}

// Every pointer in inputs may be null and is tested before use.
ProjectInfo projectInfo(const Project& project, const std::filesystem::path& root, const ProjectInfoInputs& inputs) {
  ProjectInfo info;
  info.name = project.name;
  info.root = root.string();
  info.part = partSummary(project.target, inputs.database);
  if (inputs.boardEntry) info.board = boardSummary(inputs.boardEntry->board);
  info.top = project.top;
  // With a folder listing, the files found are given relative to the root; without one, the
  // project's own entries are given as they are written.
  info.sources = inputs.files ? relativePathsUnderRoot(inputs.files->sources, root) : project.sources;
  info.constraints = inputs.files ? relativePathsUnderRoot(inputs.files->constraints, root) : project.constraints;
  // The format depends on the chip family, so it stays absent without a database or when the
  // database doesn't know the family.
  if (inputs.database)
    if (const auto* family = inputs.database->familyWithID(project.target.family))
      info.constraintFormat = family->constraintFormat;
  if (project.simulation) info.testbenches = unlessEmpty(project.simulation->testbenches);
  info.flow = flowSummary(project);
  info.programmer = programmerText(project);
  // The last successful build is preferred over the last run, because the last run may have failed
  // and would then give no bitstream. When only a failed run is known, bitstream is none and the
  // flash data is worked out without it.
  const BuildRun* built = inputs.built ? inputs.built : inputs.lastRun;
  const auto bitstream = built ? bitstreamOfRun(*built) : std::nullopt;
  info.flashData = flashDataInfo(project.programmer ? &*project.programmer : nullptr, project.target.family, root,
                                 bitstream);
  if (inputs.tools) info.tools = *inputs.tools;
  // This reports the last run even if it failed, while the bitstream above may come from an
  // earlier one.
  if (inputs.lastRun) info.lastBuild = lastBuild(*inputs.lastRun);
  if (inputs.untrusted) info.restriction = restriction(*inputs.untrusted);
  // A null list and an empty one both leave restriction absent and so give trusted.
  info.trust = info.restriction ? Trust::restricted : Trust::trusted;
  // True when a simulation of this project still waits for the user's trust. The null test must
  // come first, as the list is dereferenced after it.
  const bool testbenchesWait =
      inputs.untrusted && RunTrust::waits(RunTrust::Run::simulation, project, *inputs.untrusted);
  // The optional holds two answers: whether the wall's state was told at all, and, inside, whether
  // it is enforced. An untold state leaves the whole part out, along with the sentences about kept
  // leftovers, which are appended to its note. The enforced and the unenforced case use different
  // overloads of note.
  if (inputs.writeWall)
    info.writeWall = WriteWallInfo{
        *inputs.writeWall, inputs.trusted, inputs.testbenchesTrusted,
        *inputs.writeWall ? WriteWall::note(inputs.trusted, inputs.testbenchesTrusted, testbenchesWait)
                          : WriteWall::note(0, inputs.trusted, inputs.testbenchesTrusted, testbenchesWait)};
  // What this start kept of a run that an earlier Quarnel ended with it.
  if (info.writeWall)
    for (const auto& kept : RunLeftovers::keptFor(root)) info.writeWall->note += " " + kept.sentence();
  return info;
}

// Every flow option may be missing, so a project that sets none reads back as an empty Flow.
void readJson(JsonIn& in, Flow& value) {
  in.optional("freqMHz", value.freqMHz);
  in.optional("seed", value.seed);
  in.optional("timingAllowFail", value.timingAllowFail);
  in.optional("yosysExtraArgs", value.yosysExtraArgs);
  in.optional("nextpnrExtraArgs", value.nextpnrExtraArgs);
  in.optional("configPinsAsGPIO", value.configPinsAsGPIO);
}

void writeJson(JsonOut& out, const Flow& value) {
  out.put("freqMHz", value.freqMHz);
  out.put("seed", value.seed);
  // Written only when true, as flowSummary sets it; false and absent look the same to a reader.
  if (value.timingAllowFail == true) out.put("timingAllowFail", true);
  out.put("yosysExtraArgs", value.yosysExtraArgs);
  out.put("nextpnrExtraArgs", value.nextpnrExtraArgs);
  out.put("configPinsAsGPIO", value.configPinsAsGPIO);
}

void readJson(JsonIn& in, ToolInfo& value) {
  in.required("name", value.name);
  in.optional("version", value.version);
  in.required("source", value.source);
}

void writeJson(JsonOut& out, const ToolInfo& value) {
  out.put("name", value.name);
  out.put("version", value.version);
  out.put("source", value.source);
}

void readJson(JsonIn& in, LastBuild& value) {
  in.required("id", value.id);
  in.required("status", value.status);
  in.required("started", value.started);
}

void writeJson(JsonOut& out, const LastBuild& value) {
  out.put("id", value.id);
  out.put("status", value.status);
  out.put("started", value.started);
}

// Only the name and the value must be present; the rest are details that apply to some settings.
void readJson(JsonIn& in, UntrustedSetting& value) {
  in.required("name", value.name);
  in.optional("file", value.file);
  in.required("value", value.value);
  in.optional("needsTrust", value.needsTrust);
  // writeJson leaves this key out when the list is empty, so it can't be required here.
  in.fallback("does", value.does);
  in.optional("hiddenCharacters", value.hiddenCharacters);
  in.optional("mixedScripts", value.mixedScripts);
  in.optional("changed", value.changed);
  in.optional("problem", value.problem);
}

void writeJson(JsonOut& out, const UntrustedSetting& value) {
  out.put("name", value.name);
  out.put("file", value.file);
  out.put("value", value.value);
  out.put("needsTrust", value.needsTrust);
  if (!value.does.empty()) out.put("does", value.does);
  out.put("hiddenCharacters", value.hiddenCharacters);
  out.put("mixedScripts", value.mixedScripts);
  out.put("changed", value.changed);
  out.put("problem", value.problem);
}

// A missing count means that every waiting setting is in the list.
void readJson(JsonIn& in, Restriction& value) {
  in.required("settings", value.settings);
  in.optional("more", value.more);
  in.required("note", value.note);
}

void writeJson(JsonOut& out, const Restriction& value) {
  out.put("settings", value.settings);
  out.put("more", value.more);
  out.put("note", value.note);
}

void readJson(JsonIn& in, WriteWallInfo& value) {
  in.required("enforced", value.enforced);
  in.required("writes", value.writes);
  // Unlike its neighbours this key may be missing, though writeJson puts it in each time.
  in.fallback("testbenchesWrite", value.testbenchesWrite);
  in.required("note", value.note);
}

void writeJson(JsonOut& out, const WriteWallInfo& value) {
  out.put("enforced", value.enforced);
  out.put("writes", value.writes);
  out.put("testbenchesWrite", value.testbenchesWrite);
  out.put("note", value.note);
}

// Parts such as flow, tools, restriction and writeWall are read by their own functions above, so a
// changed key there changes this answer too. A key added as required would make answers written
// without it unreadable; optional or fallback keeps them readable.
void readJson(JsonIn& in, ProjectInfo& value) {
  in.required("name", value.name);
  in.required("root", value.root);
  in.required("part", value.part);
  in.optional("board", value.board);
  in.required("top", value.top);
  in.required("sources", value.sources);
  in.required("constraints", value.constraints);
  in.optional("constraintFormat", value.constraintFormat);
  in.optional("testbenches", value.testbenches);
  in.required("flow", value.flow);
  in.optional("programmer", value.programmer);
  in.optional("flashData", value.flashData);
  in.optional("tools", value.tools);
  in.optional("lastBuild", value.lastBuild);
  // Answers from before trust was told are of trusted projects.
  in.fallback("trust", value.trust);
  in.optional("restriction", value.restriction);
  in.optional("writeWall", value.writeWall);
}

// Trust is written for trusted projects too, so an agent needn't infer it from a missing
// restriction.
void writeJson(JsonOut& out, const ProjectInfo& value) {
  out.put("name", value.name);
  out.put("root", value.root);
  out.put("part", value.part);
  out.put("board", value.board);
  out.put("top", value.top);
  out.put("sources", value.sources);
  out.put("constraints", value.constraints);
  out.put("constraintFormat", value.constraintFormat);
  out.put("testbenches", value.testbenches);
  out.put("flow", value.flow);
  out.put("programmer", value.programmer);
  out.put("flashData", value.flashData);
  out.put("tools", value.tools);
  out.put("lastBuild", value.lastBuild);
  out.put("trust", value.trust);
  out.put("restriction", value.restriction);
  out.put("writeWall", value.writeWall);
}

}  // namespace quarnel::AgentSummary
