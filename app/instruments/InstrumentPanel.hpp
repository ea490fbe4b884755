#pragma once
// The frame both instrument panels share: the scrolled column of
// sections, the bar under it, the title row with the switch that builds
// the instrument in, a row per signal the instrument takes, Add Signal,
// Build & Program, and what the panels redraw on.

#include "design/ModuleIndex.hpp"
#include "workspace/WorkspaceContext.hpp"

#include <QString>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QCheckBox;
class QHBoxLayout;
class QPushButton;
class QScrollArea;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace quarnel {

class ProgrammingModel;
class VirtualInputActivity;

struct InstrumentSections {
  QScrollArea* scroll = nullptr;
  QWidget* content = nullptr;
  QVBoxLayout* sections = nullptr;  ///< 16 pixels inside, 18 between sections
};

/// The scrolled column of sections, at most 752 pixels wide, appended to
/// the panel's `layout`.
InstrumentSections addInstrumentSections(QWidget* panel, QVBoxLayout* layout);
/// The bar under the sections after a line, named `name`: its row has
/// margins of 16 and 10 pixels.
QWidget* addInstrumentBar(QWidget* panel, QVBoxLayout* layout, const QString& name);
/// The title row: the symbol, the instrument's name over what it does,
/// and its switch (named `switchName`), returned.
QCheckBox* addInstrumentTitle(QHBoxLayout* row, QWidget* parent, const std::string& symbol, const QString& title,
                              const QString& note, const QString& switchText, const QString& switchName);
/// The line of a signal's row: its path, its width when known, then
/// room for what follows.
QHBoxLayout* signalLine(QWidget* row, const std::string& path, std::optional<std::int64_t> width);
/// The button, named "remove", that ends a signal's line.
QToolButton* removeButton(QWidget* row, const QString& tip, std::function<void()> remove);
/// Add Signal: the offered signals by path, a top's in the menu itself,
/// an instance's in the instance's submenu; `choose` gets the path.
QToolButton* addSignalButton(QWidget* parent, std::vector<const ModuleIndex::DesignSignal*> offered,
                             std::function<void(const std::string&)> choose);
QPushButton* buildAndProgramButton(QWidget* parent, bool enabled, ProgrammingModel& programming);
/// Calls `later` whenever what both panels draw from changes: the project,
/// its design, the last run, building, programming, the devices, and the
/// virtual inputs' activity.
void observeInstrumentSources(WorkspaceContext& model, VirtualInputActivity& inputs, const std::function<void()>& later,
                              std::vector<ObserverList::Subscription>& subscriptions);

}  // namespace quarnel
