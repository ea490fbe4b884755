/*
 * Builds the frame and the recurring rows of the instrument panels, and subscribes a panel to the
 * sources it draws from. A panel calls addInstrumentSections and addInstrumentBar once, then fills
 * the returned column and bar with titles, signal lines and buttons at each redraw. Object names
 * are set on the way so that widgets can be found again. The functions keep nothing themselves:
 * widgets go to the parent given, subscriptions to the caller's vector.
 */
#include "instruments/InstrumentPanel.hpp"

#include "build/BuildLook.hpp"
#include "instruments/InstrumentLook.hpp"
#include "instruments/SignalMenuLabel.hpp"
#include "support/CountText.hpp"
#include "workspace/ProgrammingModel.hpp"
#include "workspace/VirtualInputActivity.hpp"

#include <QCheckBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <map>

namespace quarnel {

InstrumentSections addInstrumentSections(QWidget* panel, QVBoxLayout* layout) {
  InstrumentSections made;
  made.scroll = new QScrollArea(panel);
  made.scroll->setWidgetResizable(true);
  made.scroll->setFrameShape(QFrame::NoFrame);
  // A wide window leaves the rows' controls near their names.
  made.scroll->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  made.content = new QWidget(made.scroll);
  // 720 pixels for the rows plus the two side margins of 16 set below.
  made.content->setMaximumWidth(720 + 32);
  made.sections = new QVBoxLayout(made.content);
  made.sections->setContentsMargins(16, 16, 16, 16);
  made.sections->setSpacing(18);
  // The scroll area takes the content over only after its layout is in place; QScrollArea needs
  // that order to show and size it properly.
  made.scroll->setWidget(made.content);
  layout->addWidget(made.scroll, 1);
  return made;
}

QWidget* addInstrumentBar(QWidget* panel, QVBoxLayout* layout, const QString& name) {
  auto* line = new QFrame(panel);
  line->setFrameShape(QFrame::HLine);
  layout->addWidget(line);
  auto* bar = new QWidget(panel);
  bar->setObjectName(name);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(16, 10, 16, 10);
  layout->addWidget(bar);
  return bar;
}

QCheckBox* addInstrumentTitle(QHBoxLayout* row, QWidget* parent, const std::string& symbol, const QString& title,
                              const QString& note, const QString& switchText, const QString& switchName) {
  row->setSpacing(12);
  row->addWidget(symbolLabel(symbol, BuildPresentation::Tone::secondary, parent));
  auto* titles = new QVBoxLayout;
  titles->setSpacing(1);
  titles->addWidget(headlineLabel(title, parent));
  titles->addWidget(noteLabel(note, parent));
  // The stretch of 1 gives the titles the spare width and so pushes the switch to the right edge.
  row->addLayout(titles, 1);
  auto* enabled = new QCheckBox(switchText, parent);
  enabled->setObjectName(switchName);
  row->addWidget(enabled);
  return enabled;
}

QHBoxLayout* signalLine(QWidget* row, const std::string& path, std::optional<std::int64_t> width) {
  auto* line = new QHBoxLayout;
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(8);
  line->addWidget(monospacedPlainLabel(path, row));
  if (width) line->addWidget(secondaryLabel(QString::fromStdString(countText(*width, "bit")), row));
  line->addStretch();
  return line;
}

QToolButton* removeButton(QWidget* row, const QString& tip, std::function<void()> remove) {
  auto* button = new QToolButton(row);
  button->setObjectName("remove");
  button->setText(symbolGlyph("minus.circle"));
  button->setAutoRaise(true);
  button->setToolTip(tip);
  // With the button as context, the connection and the callback it holds end with the button.
  QObject::connect(button, &QToolButton::clicked, button, std::move(remove));
  return button;
}

// The pointers in `offered` are read during this call only; the menu actions keep copies of the
// paths, so the signals may go once the button is made.
QToolButton* addSignalButton(QWidget* parent, std::vector<const ModuleIndex::DesignSignal*> offered,
                             std::function<void(const std::string&)> choose) {
  // Sorting first leaves the signals of each scope in path order, as they are appended one by one;
  // the map then orders the scopes, the empty one first.
  std::ranges::sort(offered, {}, &ModuleIndex::DesignSignal::path);
  std::map<std::string, std::vector<const ModuleIndex::DesignSignal*>> scopes;
  for (const auto* signal : offered) {
    const auto dot = signal->path.rfind('.');
    // The scope is what stands before the last dot: "u1.fifo.full" goes to "u1.fifo", while "clk"
    // has no dot and goes to the empty scope, whose signals sit in the menu itself.
    scopes[dot == std::string::npos ? std::string() : signal->path.substr(0, dot)].push_back(signal);
  }
  auto* add = new QToolButton(parent);
  add->setObjectName("addSignal");
  add->setText(symbolGlyph("plus") + " " + QObject::tr("Add Signal"));
  add->setPopupMode(QToolButton::InstantPopup);
  add->setToolButtonStyle(Qt::ToolButtonTextOnly);
  auto* menu = new QMenu(add);
  for (const auto& [scope, members] : scopes) {
    QMenu* target = scope.empty() ? menu : menu->addMenu(qText(scope));
    for (const auto* signal : members)
      target->addAction(signalMenuLabel(*signal), add, [choose, path = signal->path] { choose(path); });
  }
  add->setMenu(menu);
  add->setEnabled(!scopes.empty());
  return add;
}

QPushButton* buildAndProgramButton(QWidget* parent, bool enabled, ProgrammingModel& programming) {
  auto* button = new QPushButton(QObject::tr("Build && Program"), parent);
  button->setObjectName("buildAndProgram");
  button->setEnabled(enabled);
  // The model is held by reference and has to outlive the button. The doubled ampersand in the
  // title above shows as a single one, since Qt takes one alone as a shortcut mark.
  QObject::connect(button, &QPushButton::clicked, button, [&programming] { programming.programAfterBuild(std::nullopt); });
  return button;
}

// Each subscription gets its own copy of `later`. The callback runs for every single change, so it
// should ask for a redraw rather than draw.
void observeInstrumentSources(WorkspaceContext& model, VirtualInputActivity& inputs, const std::function<void()>& later,
                              std::vector<ObserverList::Subscription>& subscriptions) {
  subscriptions.push_back(model.project.observe(later));
  subscriptions.push_back(model.moduleIndex.observe(later));
  subscriptions.push_back(model.lastRun.observe(later));
  subscriptions.push_back(model.isBuilding.observe(later));
  subscriptions.push_back(model.isProgramming.observe(later));
  subscriptions.push_back(model.devicesRevision.observe(later));
  subscriptions.push_back(inputs.isActive.observe(later));
  subscriptions.push_back(inputs.failure.observe(later));
  subscriptions.push_back(inputs.values.observe(later));
  subscriptions.push_back(inputs.writes.observe(later));
}

}  // namespace quarnel
