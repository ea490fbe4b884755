/*
 * Backs a board library view: it filters the store's boards by section and search text, and keeps
 * the selection, the open editor and the error message. New, copied and imported boards all become
 * a draft in the editor, and nothing reaches the store until save. An editor that carries an
 * original URL changes that board, and one without makes a new board. Imports read constraint
 * files into a draft and attach notes on what was and wasn't understood.
 */
#include "workspace/BoardLibraryModel.hpp"

#include "devices/DeviceDatabase.hpp"
#include "support/Files.hpp"
#include "support/SearchText.hpp"
#include "support/TextCompare.hpp"
#include "support/Utf8.hpp"

#include <algorithm>
#include <map>
#include <set>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

using Source = BoardLibrary::Source;

bool inSection(const Source& source, BoardLibraryModel::Section section) {
  switch (section) {
    case BoardLibraryModel::Section::mine: return std::holds_alternative<Source::User>(source.value);
    case BoardLibraryModel::Section::installed: return std::holds_alternative<Source::Installed>(source.value);
    case BoardLibraryModel::Section::builtIn: return std::holds_alternative<Source::BuiltIn>(source.value);
  }
  return false;
}

std::string trimmedSearch(std::string_view text) {
  // Spaces and tabs around the text go; line breaks stay.
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

// Gives nothing both for a file that can't be read and for one that isn't valid UTF-8, so callers
// can't tell the two apart.
std::optional<std::string> readText(const fs::path& file) {
  auto bytes = readFile(file);
  if (!bytes || !Utf8::isValid(*bytes)) return std::nullopt;
  return std::move(*bytes);
}

// The path's extension includes the dot, which is removed here: "top.PCF" gives "pcf", and a name
// without an extension gives an empty string.
std::string lowerExtension(const fs::path& file) {
  auto extension = file.extension().string();
  if (!extension.empty()) extension.erase(0, 1);
  return asciiLower(extension);
}

}  // namespace

std::string BoardLibraryModel::sourceLabel(const BoardLibrary::Source& source) {
  using Source = BoardLibrary::Source;
  if (const auto* builtIn = std::get_if<Source::BuiltIn>(&source.value))
    return "Built in (" + builtIn->packID + " " + builtIn->version + ")";
  if (const auto* installed = std::get_if<Source::Installed>(&source.value))
    return "Pack " + installed->packID + " " + installed->version;
  return "My Board";
}

// A family or device the database doesn't know is shown by its raw id; without a database, a
// target may read "ice40 · up5k · sg48". Package and speed are added only when set.
std::string BoardLibraryModel::partSummary(const DeviceTarget& target, const DeviceDatabase* database) {
  const auto* family = database ? database->familyWithID(target.family) : nullptr;
  const auto* device = database ? database->deviceWithID(target.family, target.device) : nullptr;
  std::string text = (family ? family->displayName : target.family) + " \u00B7 " +
                     (device ? device->displayName : target.device);
  if (target.package) text += " \u00B7 " + *target.package;
  if (target.speed) text += " \u00B7 " + *target.speed;
  return text;
}

std::string_view BoardLibraryModel::title(Section section) {
  switch (section) {
    case Section::mine: return "My Boards";
    case Section::installed: return "Installed";
    case Section::builtIn: return "Built In";
  }
  return {};
}

BoardLibraryModel::BoardLibraryModel(BoardStore& store) : store_(store) {}

std::vector<BoardStore::Entry> BoardLibraryModel::entries(Section section) const {
  const auto text = trimmedSearch(*search);
  std::vector<BoardStore::Entry> kept;
  for (auto& entry : store_.entries()) {
    if (!inSection(entry.source, section)) continue;
    const auto& board = entry.board;
    // An empty search keeps the whole section; otherwise one match in the name, vendor, id or
    // device is enough.
    if (!text.empty() && !containsFolded(board.name, text) && !containsFolded(board.vendor, text) &&
        !containsFolded(board.id, text) && !containsFolded(board.target.device, text))
      continue;
    kept.push_back(std::move(entry));
  }
  return kept;
}

// The selection is only an id and is looked up on each call, so the entry reflects what the store
// holds now.
std::optional<BoardStore::Entry> BoardLibraryModel::selectedEntry() const {
  if (!*selection) return std::nullopt;
  return store_.entryWithID(**selection);
}

void BoardLibraryModel::open(BoardDraft draft, std::vector<std::string> notes) {
  editor.set(Editor{.draft = std::move(draft), .original = std::nullopt, .notes = std::move(notes)});
}

// Starts from the part of the selected board, so that a board like it needs fewer changes, or from
// a fixed part when none is selected. The draft gets one 12 MHz clock whose pin is left empty for
// the user to fill in.
void BoardLibraryModel::newBoard() {
  const auto selected = selectedEntry();
  DeviceTarget target = selected ? selected->board.target : DeviceTarget{"ice40", "up5k", "sg48", std::nullopt};
  if (database()) target = database()->resolveTarget(target);
  auto draft = BoardDraft::initEmpty(target);
  draft.clocks.push_back({.clock = {.name = "clk", .pin = "", .frequencyMHz = 12.0}});
  open(std::move(draft));
}

void BoardLibraryModel::duplicate(const BoardStore::Entry& entry) {
  auto draft = BoardDraft::initFromBoard(entry.board);
  draft.name = entry.board.name + " Copy";
  // The copy must not keep the first board's own id or its list of replaced boards, or it would
  // stand for the same board.
  draft.customID.reset();
  draft.replaces.clear();
  open(std::move(draft));
}

// Boards from packs can't be edited in place; duplicate is the way to a version that can. The URL
// kept as original makes save write to the existing board and lets problems leave out that board's
// own id.
void BoardLibraryModel::edit(const BoardStore::Entry& entry) {
  if (!entry.source.isUser()) return;
  editor.set(Editor{.draft = BoardDraft::initFromBoard(entry.board), .original = entry.url, .notes = {}});
}

void BoardLibraryModel::importConstraints(const fs::path& file) {
  if (!database()) return;
  const auto name = file.filename().string();
  // The extension alone chooses the format; the content isn't examined for it.
  const auto format = constraintFormatFromExtension(lowerExtension(file));
  if (!format) {
    errorMessage.set(name + " isn't a constraints file (.pcf, .lpf, .cst, .ccf or .xdc).");
    return;
  }
  const auto text = readText(file);
  if (!text) {
    errorMessage.set(name + " couldn't be read.");
    return;
  }
  auto result = BoardImport::classifySignals({*text}, *format, file.stem().string(), *database());
  // The report reads the draft's clocks and signals, so it must be made before the draft is moved
  // out.
  auto notes = importReport(result, name);
  open(std::move(result.draft), std::move(notes));
}

// Reads only the files in the format of the project's family: for a family that uses pcf, an lpf
// file in the list is passed over. If none fits, the draft has just the project's name, target and
// programmer to go on, and the report names the project as its source.
void BoardLibraryModel::boardFromProject(const Project& project, const std::vector<fs::path>& constraintFiles) {
  if (!database()) return;
  const auto* family = database()->familyWithID(project.target.family);
  if (!family) return;
  const auto formatName = std::string(fileExtension(family->constraintFormat));
  std::vector<std::string> texts;
  std::string source;
  for (const auto& file : constraintFiles) {
    if (lowerExtension(file) != formatName) continue;
    source += (source.empty() ? "" : ", ") + file.filename().string();
    if (auto text = readText(file)) texts.push_back(std::move(*text));
  }
  auto result = BoardImport::classifySignals(texts, family->constraintFormat, project.name, *database());
  // The project knows its part and programmer, so its values replace what the import put in the
  // draft.
  result.draft.target = project.target;
  result.draft.programmer = ProgrammerDraft::make(project.programmer);
  auto notes = importReport(result, source.empty() ? project.name : source);
  open(std::move(result.draft), std::move(notes));
}

std::vector<BoardDraft::Problem> BoardLibraryModel::problems(const Editor& editor) const {
  if (!database()) return {};
  std::set<std::string> userIDs;
  std::map<std::string, std::string> packBoards;
  for (const auto& entry : store_.entries(true)) {
    if (entry.source.isUser()) {
      // The board being edited is recognised by its URL and left out, so that keeping its id
      // doesn't count as a clash with itself.
      if (!editor.original || entry.url != *editor.original) userIDs.insert(entry.board.id);
    } else {
      // If several pack boards share an id, emplace keeps the name of the first.
      packBoards.emplace(entry.board.id, entry.board.name);
    }
  }
  return editor.draft.problems(database(), userIDs, packBoards);
}

// Checks the draft again and refuses it while a blocking problem remains. When the store can't
// save, the editor stays open with the draft in it and the message is set. Only a success selects
// the board and closes the editor, which is why the method works on a copy of it.
bool BoardLibraryModel::save() {
  if (!*editor) return false;
  const auto current = **editor;
  const auto found = problems(current);
  if (std::ranges::any_of(found, &BoardDraft::Problem::isBlocking)) return false;
  const auto board = current.draft.makeBoard();
  if (auto saved = store_.save(board, current.original); !saved) {
    errorMessage.set(saved.error().message());
    return false;
  }
  selection.set(board.id);
  editor.set(std::nullopt);
  errorMessage.set(std::nullopt);
  return true;
}

void BoardLibraryModel::remove(const BoardStore::Entry& entry) {
  // Only the user's own boards are deleted; for a pack board this touches just the selection and
  // the message.
  if (entry.source.isUser()) {
    if (auto removed = UserBoards::remove(entry.url); !removed) {
      errorMessage.set(removed.error().message());
      return;
    }
    store_.reload();
  }
  // Tested after the reload: another board with the same id may still be in the store, and the
  // selection then stays on it.
  if (*selection == entry.board.id && !store_.entryWithID(entry.board.id)) selection.set(std::nullopt);
  errorMessage.set(std::nullopt);
}

// Lists at most five unreadable lines and counts the rest, so that a file in the wrong format
// doesn't flood the editor. With 7 problems, five are quoted and a last line says "2 more lines
// couldn't be read."
std::vector<std::string> BoardLibraryModel::importReport(const BoardImport::Result& result, const std::string& source) {
  std::vector<std::string> lines;
  lines.push_back(std::to_string(result.draft.clocks.size() + result.draft.signals.size()) + " pins from " + source +
                  ". Check the part, name the vendor, and give clocks their frequency.");
  const auto shown = std::min<std::size_t>(result.problems.size(), 5);
  for (std::size_t i = 0; i < shown; ++i)
    lines.push_back("Line " + std::to_string(result.problems[i].line) + " couldn't be read: " + result.problems[i].text);
  if (result.problems.size() > 5)
    lines.push_back(std::to_string(result.problems.size() - 5) + " more lines couldn't be read.");
  if (!result.withoutPin.empty()) {
    std::string names;
    for (const auto& name : result.withoutPin) names += (names.empty() ? "" : ", ") + name;
    lines.push_back("Settings without a pin were left out: " + names + ".");
  }
  return lines;
}

}  // namespace quarnel
