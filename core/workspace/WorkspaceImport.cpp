// Adding files from outside the project: the user's choice or the agent's
// request is listed off the main thread and reviewed in the Add Files
// sheet; the plan the sheet shows is the one carried out, by one copy
// routine for every road in.
#include "workspace/WorkspaceModel.hpp"

#include "support/FileContainment.hpp"
#include "support/Files.hpp"
#include "support/ReadableFile.hpp"
#include "support/Trash.hpp"
#include "workspace/ProjectBoardModel.hpp"

#include <fmt/format.h>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

using Collected = std::expected<std::vector<SourceImport::SourceFile>, SourceImport::ReadFailure>;

std::string trashFailure(const std::string& path, const FileError& error) {
  return fmt::format("\u201C{}\u201D couldn't be moved to the Trash: {}", path, error.message());
}

// Each step checks the stop first: a window that closes mid-copy stops
// between files, never inside one.
std::optional<std::string> carryOut(const std::vector<std::pair<std::string, fs::path>>& trash,
                                    const std::vector<SourceImport::Entry>& copies,
                                    const std::vector<fs::path>& destinations, const fs::path& trashFolder,
                                    std::stop_token stop) {
  // Everything the plan replaces goes to the Trash before the first copy:
  // a Trash that can't take it (none on that volume) stops the import with
  // nothing copied, and nothing is ever deleted instead.
  for (const auto& [path, location] : trash) {
    if (stop.stop_requested()) return std::string(Cancelled{}.message());
    std::error_code code;
    if (!fs::exists(fs::symlink_status(location, code))) continue;
    if (auto moved = Trash::move(location, trashFolder); !moved) return trashFailure(path, moved.error());
  }
  for (std::size_t i = 0; i < copies.size(); ++i) {
    std::error_code code;
    if (!fs::exists(fs::symlink_status(destinations[i], code))) continue;
    if (auto moved = Trash::move(destinations[i], trashFolder); !moved)
      return trashFailure(copies[i].destination, moved.error());
  }
  for (std::size_t i = 0; i < copies.size(); ++i) {
    if (stop.stop_requested()) return std::string(Cancelled{}.message());
    const auto& entry = copies[i];
    const std::string name = fs::path(entry.file.path).filename().string();
    std::error_code made;
    fs::create_directories(destinations[i].parent_path(), made);
    if (made) return fmt::format("\u201C{}\u201D couldn't be copied: {}", name, FileError{entry.destination, made}.message());
    auto source = ReadableFile::open(entry.file.source, entry.file.path);
    if (!source) return fmt::format("\u201C{}\u201D couldn't be copied: {}", name, source.error().message());
    // The copy's own error is kept apart: nothing after it may clear it.
    if (auto copied = source->copyToNewFile(destinations[i]); !copied)
      return fmt::format("\u201C{}\u201D couldn't be copied: {}", name,
                         FileError{entry.destination, copied.error().code}.message());
  }
  return std::nullopt;
}

}  // namespace


void WorkspaceModel::addFiles(std::vector<Path> chosen) {
  if (!project.get() || importAnswer.isPending()) return;
  // Files of the project itself are found through its patterns, and
  // copying the folder into itself would never end well.
  std::erase_if(chosen, [&](const Path& item) { return isInsideOnDisk(item, rootURL); });
  if (chosen.empty()) return;
  importFailure.set(std::nullopt);
  const std::uint64_t generation = ++collectGeneration_;
  inBackground([chosen = std::move(chosen)](std::stop_token stop) { return SourceImport::collect(chosen, stop); },
               [generation](WorkspaceModel& self, Collected files) {
                 // A newer choice, or an agent's request meanwhile, wins.
                 if (generation != self.collectGeneration_ || self.importAnswer.isPending()) return;
                 if (!files) {
                   self.importFailure.set(files.error().message());
                 } else if (files->empty()) {
                   self.importFailure.set(std::string(SourceImport::noFilesText));
                 } else {
                   self.importRequest.set(ImportRequest{.files = std::move(*files)});
                 }
               });
}

void WorkspaceModel::requestImport(std::vector<Path> chosen, ImportAsk ask, std::stop_token stop,
                                   std::function<void(ImportOutcome)> answer) {
  const auto failed = [](std::string message) { return ImportOutcome{ImportOutcome::Failed{std::move(message)}}; };
  if (!project.get()) return answer(failed(std::string(importNeedsProjectText)));
  if (importRequest.get() || importAnswer.isPending()) return answer(failed(std::string(importBusyText)));
  // The agent waits from here on, while its files are listed too: closing
  // the window or the agent going away answers it declined.
  const Uuid id = Uuid::random();
  importAnswer = OneShot<ImportOutcome>(
      [weak = weak_from_this(), answer = std::move(answer)](ImportOutcome outcome) {
        if (const auto model = weak.lock()) model->importQuestionCancel_.reset();
        answer(std::move(outcome));
      },
      ImportOutcome{ImportOutcome::Declined{}});
  importQuestionCancel_ = std::make_unique<std::stop_callback<std::function<void()>>>(
      std::move(stop), std::function<void()>([weak = weak_from_this(), id, &main = main_] {
        main.post([weak, id] {
          const auto model = weak.lock();
          if (!model || !model->importAnswer.isPending()) return;
          if (const auto& shown = model->importRequest.get(); shown && shown->id != id) return;
          model->answerImport(ImportOutcome{ImportOutcome::Declined{}});
        });
      }));
  const std::uint64_t generation = ++collectGeneration_;
  inBackground(
      [chosen = std::move(chosen)](std::stop_token stop) { return SourceImport::collect(chosen, stop); },
      [generation, id, ask = std::move(ask), failed](WorkspaceModel& self, Collected files) {
        if (generation != self.collectGeneration_ || !self.importAnswer.isPending()) return;
        const auto fail = [&](std::string message) { self.answerImport(failed(std::move(message))); };
        if (!files) return fail(files.error().message());
        if (files->empty()) return fail(std::string(SourceImport::noFilesText));
        ImportRequest request{
            .files = std::move(*files), .requester = ask.requester, .resolutions = ask.resolutions, .id = id};
        for (const auto* list : {&ask.include, &ask.exclude})
          for (const auto& path : *list) {
            const auto file = std::ranges::find(request.files, path, &SourceImport::SourceFile::path);
            if (file == request.files.end())
              return fail(fmt::format("\u201C{}\u201D isn't among the chosen files.", path));
            request.choices[file->source] = list == &ask.include;
          }
        self.importRequest.set(std::move(request));
      });
}

std::optional<SourceImport::Plan> WorkspaceModel::importPlan(const ImportRequest& request,
                                                             const SourceImport::Choices& choices) const {
  if (!project.get()) return std::nullopt;
  std::map<std::string, std::optional<std::string>> existing;
  for (auto& path : existingFilePaths()) existing.emplace(std::move(path), std::nullopt);
  // Only the files an offered file would land on are read.
  for (const auto& file : request.files) {
    const auto destination = SourceImport::destination(file.path, SourceImport::classify(file.path, file.text));
    const auto there = existing.find(destination);
    if (there == existing.end() || there->second) continue;
    if (auto opened = ReadableFile::open(rootURL / destination, destination))
      if (auto text = opened->read(SourceImport::textLimit)) there->second = TextFile::decoded(std::move(*text));
  }
  return SourceImport::plan(request.files, project->value().project, projectBoard().familyConstraintFormat(), existing,
                            moduleFilePaths(), choices);
}

void WorkspaceModel::copyImport(SourceImport::Plan plan, ActionDone done) {
  if (!project.get()) return done(std::string(noProjectText));
  // The plan may replace the open file: its edits are written first.
  flushAutosave();
  std::vector<std::pair<std::string, Path>> trash;
  for (const auto& path : plan.trash)
    if (auto location = projectURL(path)) trash.emplace_back(path, std::move(*location));
  std::vector<SourceImport::Entry> copies;
  std::vector<Path> destinations;
  for (auto& entry : plan.copiedEntries())
    if (auto location = projectURL(entry.destination)) {
      destinations.push_back(std::move(*location));
      copies.push_back(std::move(entry));
    }
  inBackground(
      [trash = std::move(trash), copies = std::move(copies), destinations = std::move(destinations),
       trashFolder = trashFolder](std::stop_token stop) { return carryOut(trash, copies, destinations, trashFolder, stop); },
      [plan = std::move(plan), done = std::move(done)](WorkspaceModel& self, std::optional<std::string> failure) mutable {
        // What was copied before a failure stays; the project file is left
        // as it was and the sheet stays open with the sentence.
        if (failure) return done(std::move(failure));
        const auto rescan = [weak = self.weak_from_this(), done](std::optional<std::string> failure) {
          if (const auto model = weak.lock()) model->reloadTree([done, failure] { done(failure); });
        };
        if (!plan.projectChanged) return rescan(std::nullopt);
        self.saveProject(plan.project, [rescan, done](std::expected<void, ProjectFile::Failure> saved) {
          if (!saved) return done(saved.error().message());
          rescan(std::nullopt);
        });
      });
}

}  // namespace quarnel
