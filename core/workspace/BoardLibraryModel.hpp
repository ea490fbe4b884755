#pragma once
// The model behind the Boards window: the board library by section and
// search text, the selected board, the board being edited (new, copied,
// imported from a constraints file or made from a project's pins), saving
// it among the user's boards and deleting user boards, and the last
// failure as one sentence. Main thread only.

#include "boards/BoardDraft.hpp"
#include "boards/BoardImport.hpp"
#include "devices/PackagePinTable.hpp"
#include "project/Project.hpp"
#include "support/Observed.hpp"
#include "support/Uuid.hpp"
#include "packs/BoardStore.hpp"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

class BoardLibraryModel {
 public:
  struct Editor {
    Uuid id = Uuid::random();
    BoardDraft draft;
    /// The user board file being edited; none for a new board.
    std::optional<std::filesystem::path> original;
    std::vector<std::string> notes;  ///< what an import read and left out
    friend bool operator==(const Editor&, const Editor&) = default;
  };

  enum class Section { mine, installed, builtIn };
  static constexpr std::array allSections{Section::mine, Section::installed, Section::builtIn};
  static std::string_view title(Section section);
  /// "Pack <id> <version>", "Built in (<id> <version>)" or "My Board".
  static std::string sourceLabel(const BoardLibrary::Source& source);
  /// The part in one line: the family's and device's names (their ids
  /// when the database has none), then the package and speed grade when
  /// given, joined by " · ".
  static std::string partSummary(const DeviceTarget& target, const DeviceDatabase* database);

  explicit BoardLibraryModel(BoardStore& store);

  Observed<std::optional<std::string>> selection;
  Observed<std::string> search;
  Observed<std::optional<Editor>, NotifyRule::always> editor;
  Observed<std::optional<std::string>> errorMessage;

  /// The package pins the editor offers by bank; none without the data.
  const PackagePins* packagePins = PackagePins::shared() ? &*PackagePins::shared() : nullptr;

  BoardStore& store() const { return store_; }
  const DeviceDatabase* database() const { return store_.database(); }

  /// The section's boards in library order, kept by the search text.
  std::vector<BoardStore::Entry> entries(Section section) const;
  /// The selected board, searched in the whole library.
  std::optional<BoardStore::Entry> selectedEntry() const;

  void newBoard();
  void duplicate(const BoardStore::Entry& entry);
  /// Opens a user board's own file for editing; other boards are left.
  void edit(const BoardStore::Entry& entry);
  void importConstraints(const std::filesystem::path& file);
  void boardFromProject(const Project& project, const std::vector<std::filesystem::path>& constraintFiles);
  std::vector<BoardDraft::Problem> problems(const Editor& editor) const;
  /// Saves the editor's board unless a problem forbids it; true when saved.
  bool save();
  void remove(const BoardStore::Entry& entry);

  static std::vector<std::string> importReport(const BoardImport::Result& result, const std::string& source);

 private:
  void open(BoardDraft draft, std::vector<std::string> notes = {});

  BoardStore& store_;
};

}  // namespace quarnel
