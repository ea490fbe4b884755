/*
 * Builds the answer given once a library core has been added, and moves it to and from JSON.
 * addCoreSummary walks the recorded entries, looks each one up in the library at its recorded
 * version and gathers the testbench names of the cores it finds. An entry whose version isn't
 * found still gets its line in added but brings no testbenches. writeJson and readJson share their
 * keys, so a change to one needs the other.
 */
#include "answers/AddCoreSummary.hpp"

#include <algorithm>
#include <ranges>

namespace quarnel::AgentSummary {
namespace {

const LibraryCore* recordedCore(const CoreEntry& entry, const CoreLibrary& library) {
  // Searched from the back, so the later of two equal versions wins. The pointer returned leads
  // into library, which has to outlive it.
  if (const auto found = library.versions.find(entry.id); found != library.versions.end())
    for (const auto& core : found->second | std::views::reverse)
      if (core.manifest.version == entry.version) return &core;
  // The current core will do only at exactly the recorded version; otherwise the result is null.
  const auto* current = library.core(entry.id);
  return current && current->manifest.version == entry.version ? current : nullptr;
}

}  // namespace

std::vector<std::string> testbenchNames(const LibraryCore& core) {
  std::vector<std::string> names;
  for (const auto& path : core.testbenchFiles()) {
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is the leaf.
    const auto leaf = path.substr(path.rfind('/') + 1);
    if (leaf.ends_with(".v")) names.push_back(leaf.substr(0, leaf.size() - 2));
    else if (leaf.ends_with(".sv")) names.push_back(leaf.substr(0, leaf.size() - 3));
  }
  return names;
}

AddCoreSummary addCoreSummary(const std::string& core, const std::string& version,
                              const std::vector<CoreEntry>& entries, const std::vector<std::string>& files,
                              const std::string& snippet, const CoreLibrary& library) {
  AddCoreSummary summary{core, version, "", {}, files, {}, snippet, addCoreNote};
  // Searched backwards, so with repeated ids the last entry gives the licence; with no match it
  // stays empty.
  if (const auto own = std::ranges::find(entries | std::views::reverse, core, &CoreEntry::id);
      own != (entries | std::views::reverse).end())
    summary.licence = own->licence;
  for (const auto& entry : entries) {
    summary.added.push_back(entry.id + " " + entry.version + " (" + entry.licence + ")");
    if (const auto* found = recordedCore(entry, library))
      for (auto& name : testbenchNames(*found)) summary.testbenches.push_back(std::move(name));
  }
  return summary;
}

void writeJson(JsonOut& out, const AddCoreSummary& s) {
  out.put("core", s.core);
  out.put("version", s.version);
  out.put("licence", s.licence);
  out.put("added", s.added);
  out.put("files", s.files);
  out.put("testbenches", s.testbenches);
  out.put("instantiation", s.instantiation);
  out.put("note", s.note);
}

void readJson(JsonIn& in, AddCoreSummary& s) {
  in.required("core", s.core);
  in.required("version", s.version);
  in.required("licence", s.licence);
  in.required("added", s.added);
  in.required("files", s.files);
  in.required("testbenches", s.testbenches);
  in.required("instantiation", s.instantiation);
  in.required("note", s.note);
}

}  // namespace quarnel::AgentSummary
