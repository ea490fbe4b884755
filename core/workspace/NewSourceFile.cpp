#include "workspace/NewSourceFile.hpp"

#include "support/Files.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <memory>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

void report(const WorkspaceModel::ActionDone& done, std::optional<std::string> failure = std::nullopt) {
  if (done) done(std::move(failure));
}

// Adds the paths one after another (each saves the project), then reads
// the folder again; the first failure ends the chain.
void addPaths(std::weak_ptr<WorkspaceModel> weak, std::shared_ptr<std::vector<std::string>> paths, std::size_t next,
              WorkspaceModel::ActionDone done, std::function<void()> last) {
  const auto model = weak.lock();
  if (!model) return;
  if (next == paths->size()) {
    model->reloadTree([last = std::move(last), done = std::move(done)] {
      if (last) last();
      report(done);
    });
    return;
  }
  model->addSourcePath((*paths)[next], [=](std::optional<std::string> failure) {
    if (failure) return report(done, failure);
    addPaths(weak, paths, next + 1, done, last);
  });
}

}  // namespace

bool NewSourceFile::isModuleName(std::string_view name) {
  return !name.empty() && !std::isdigit(static_cast<unsigned char>(name.front())) && name.front() != '$' &&
         std::ranges::all_of(name, [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '$'; });
}

std::optional<std::string> NewSourceFile::moduleNamed(std::string_view typed) {
  while (!typed.empty() && std::isspace(static_cast<unsigned char>(typed.front()))) typed.remove_prefix(1);
  while (!typed.empty() && std::isspace(static_cast<unsigned char>(typed.back()))) typed.remove_suffix(1);
  for (std::string_view ending : {".sv", ".v"})
    if (typed.ends_with(ending)) {
      typed.remove_suffix(ending.size());
      break;
    }
  if (!isModuleName(typed)) return std::nullopt;
  return std::string(typed);
}

std::string NewSourceFile::moduleText(std::string_view module) {
  return fmt::format("module {} (\n    input  wire clk\n);\n\nendmodule\n", module);
}

void NewSourceFile::create(WorkspaceModel& model, std::string_view typed, const std::string& folder,
                           WorkspaceModel::ActionDone done) {
  if (!model.project.get()) return report(done, "Open a project to add files to it.");
  const auto module = moduleNamed(typed);
  if (!module) return report(done, WorkspaceModel::invalidNameText(typed));
  auto place = folder.empty() ? std::expected<fs::path, UnsafePath>(model.rootURL) : safeJoin(model.rootURL, folder);
  if (!place) return report(done, std::string(WorkspaceModel::outsideProjectText));
  const fs::path target = *place / (*module + ".v");
  std::error_code code;
  if (fs::exists(fs::symlink_status(target, code)))
    return report(done, fmt::format("{} exists already.", model.projectRelativePath(target).value_or(*module + ".v")));
  fs::create_directories(*place, code);
  if (auto written = createFileExclusively(target, moduleText(*module)); !written)
    return report(done, written.error().message());
  auto paths = std::make_shared<std::vector<std::string>>();
  paths->push_back(model.projectRelativePath(target).value_or(target.string()));
  addPaths(model.weak_from_this(), paths, 0, std::move(done),
           [weak = model.weak_from_this(), target] {
             if (const auto self = weak.lock()) self->openFile(target);
           });
}

void NewSourceFile::addFiles(WorkspaceModel& model, const std::vector<fs::path>& files,
                             WorkspaceModel::ActionDone done) {
  if (files.empty()) return report(done);
  if (!model.project.get()) return report(done, "Open a project to add files to it.");
  // Every copy is checked before the first is made, so a refused file
  // leaves the project as it was.
  auto paths = std::make_shared<std::vector<std::string>>();
  std::vector<std::pair<fs::path, fs::path>> copies;
  std::error_code code;
  for (const auto& file : files) {
    if (const auto inside = model.projectRelativePath(file); inside && !inside->empty()) {
      paths->push_back(*inside);
      continue;
    }
    const fs::path target = model.rootURL / "src" / file.filename();
    const bool twice = std::ranges::any_of(copies, [&](const auto& copy) { return copy.second == target; });
    if (twice || fs::exists(fs::symlink_status(target, code)))
      return report(done, fmt::format("src/{} exists already.", file.filename().string()));
    copies.emplace_back(file, target);
    paths->push_back("src/" + file.filename().string());
  }
  fs::create_directories(model.rootURL / "src", code);
  for (std::size_t i = 0; i < copies.size(); ++i) {
    fs::copy_file(copies[i].first, copies[i].second, fs::copy_options::none, code);
    if (!code) continue;
    for (std::size_t j = 0; j < i; ++j) fs::remove(copies[j].second, code);
    return report(done, fmt::format("{} couldn't be copied: {}", copies[i].first.filename().string(), code.message()));
  }
  addPaths(model.weak_from_this(), paths, 0, std::move(done), {});
}

}  // namespace quarnel
