/*
 * Builds the three descriptions through which memories, image ROMs and font ROMs are listed,
 * edited and removed. Each holds its texts followed by three callbacks: one lists the entries of
 * the open project, one opens a sheet for a named or a new request, and one passes a removal to
 * the model. The callbacks capture nothing and take the model as an argument, so a description
 * holds no project state and a listing reads the project as it is at that moment.
 */
#include "generators/ROMSettingsSections.hpp"

#include "generators/FontROMSheet.hpp"
#include "generators/ImageROMSheet.hpp"
#include "generators/MemorySheet.hpp"
#include "generators/fonts/FontText.hpp"
#include "generators/images/ImageText.hpp"
#include "generators/memories/MemoryText.hpp"
#include "support/QtText.hpp"

#include <fmt/format.h>

namespace quarnel {

namespace {

// Finds a request by name in the list that the member pointer selects, and returns a copy of the
// first match. No open project, a project without that list and an unknown name all give none,
// which the sheet callbacks turn into a null dialog.
template <class Request>
std::optional<Request> romRequestNamed(const WorkspaceModel& model, std::optional<std::vector<Request>> Project::*list,
                             const std::string& name) {
  const auto& open = model.project.get();
  // The inner brackets are needed: without them `!` would bind to the project before `.*` picks
  // the list.
  if (!open || !(open->project.*list)) return std::nullopt;
  for (const auto& request : *(open->project.*list))
    if (request.name == name) return request;
  return std::nullopt;
}

// Copies the list out, so callers can loop over it without holding on to the project; with no
// project or no list the copy is empty.
template <class Request>
std::vector<Request> romRequests(const WorkspaceModel& model, std::optional<std::vector<Request>> Project::*list) {
  const auto& open = model.project.get();
  return open && open->project.*list ? *(open->project.*list) : std::vector<Request>{};
}

}  // namespace

BlockSettingsSection::Kind ROMSettingsSections::memories() {
  return {
      QObject::tr("Memories"),
      QObject::tr("Add Memory…"),
      QObject::tr("No memories yet. Add one with Project ▸ Add Memory…."),
      QObject::tr("Quarnel deletes its file in src/memories/ and its converted contents. Your init file stays; remove "
                  "the instance from your design yourself."),
      [](const WorkspaceModel& model) {
        std::vector<BlockSettingsSection::Entry> entries;
        for (const auto& memory : romRequests(model, &Project::memories)) {
          auto summary = fmt::format("{} · {} × {}", MemoryText::kindTitle(memory.kind), memory.width, memory.depth);
          // The init file is optional, so it is read only once hasInitFile says there is one.
          // Width 32 and depth 1024 show as 32 × 1024 after the kind, then the file if any.
          if (memory.hasInitFile()) summary += " · " + *memory.initFile;
          entries.push_back({memory.name, fromUtf8(summary),
                             MemoryGenerator::instanceSnippet(memory, model.defaultClockName())});
        }
        return entries;
      },
      [](const std::shared_ptr<WorkspaceModel>& model, const std::optional<std::string>& name, QWidget* parent) -> QDialog* {
        // A name that has gone from the project since the list was built gives nullptr, so the
        // caller must check. Without a name the sheet starts from a new ROM request made by the
        // model.
        auto request = name ? romRequestNamed(*model, &Project::memories, *name)
                            : std::optional(model->newMemoryRequest(MemoryRequest::Kind::rom, 32, 1024));
        return request ? new MemorySheet(model, *request, parent) : nullptr;
      },
      [](WorkspaceModel& model, const std::string& name, WorkspaceModel::BlockDone done) {
        model.removeMemory(name, std::move(done));
      }};
}

BlockSettingsSection::Kind ROMSettingsSections::images() {
  return {
      QObject::tr("Images"),
      QObject::tr("Add Image ROM…"),
      QObject::tr("No image ROMs yet. Add one with Project ▸ Add Image ROM…."),
      QObject::tr("Quarnel deletes its file in src/images/ and its converted contents. Your PNG stays; remove the "
                  "instance from your design yourself."),
      [](const WorkspaceModel& model) {
        std::vector<BlockSettingsSection::Entry> entries;
        // The third field stays empty here, where the memories' section puts its instance snippet.
        for (const auto& image : romRequests(model, &Project::images))
          entries.push_back({image.name, fromUtf8(ImageText::formatName(image.format) + " · " + image.source), {}});
        return entries;
      },
      [](const std::shared_ptr<WorkspaceModel>& model, const std::optional<std::string>& name, QWidget* parent) -> QDialog* {
        auto request = name ? romRequestNamed(*model, &Project::images, *name)
                            : std::optional(model->newImageROMRequest("", ImageROMRequest::PixelFormat::palette4));
        return request ? new ImageROMSheet(model, *request, parent) : nullptr;
      },
      [](WorkspaceModel& model, const std::string& name, WorkspaceModel::BlockDone done) {
        model.removeImageROM(name, std::move(done));
      }};
}

BlockSettingsSection::Kind ROMSettingsSections::fonts() {
  return {
      QObject::tr("Fonts"),
      QObject::tr("Add Font ROM…"),
      QObject::tr("No font ROMs yet. Add one with Project ▸ Add Font ROM…."),
      QObject::tr("Quarnel deletes its file in src/fonts/ and its contents. The font file stays; remove the instance "
                  "from your design yourself."),
      [](const WorkspaceModel& model) {
        std::vector<BlockSettingsSection::Entry> entries;
        for (const auto& font : romRequests(model, &Project::fonts))
          entries.push_back({font.name, fromUtf8(FontText::characterSetName(font.characters) + " · " + font.source), {}});
        return entries;
      },
      [](const std::shared_ptr<WorkspaceModel>& model, const std::optional<std::string>& name, QWidget* parent) -> QDialog* {
        // As with the other kinds, a stale name yields no sheet rather than a blank new one.
        auto request = name ? romRequestNamed(*model, &Project::fonts, *name) : std::optional(model->newFontROMRequest());
        return request ? new FontROMSheet(model, *request, parent) : nullptr;
      },
      [](WorkspaceModel& model, const std::string& name, WorkspaceModel::BlockDone done) {
        model.removeFontROM(name, std::move(done));
      }};
}

}  // namespace quarnel
