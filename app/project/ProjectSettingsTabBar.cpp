/*
 * Builds one checkable, self-painted button for each entry of ProjectSettingsModel::tabs and keeps
 * the buttons in a map by tab. A click goes through the exclusive button group and the click
 * handler to setSelection, then to the owner's callback; setSelection called from outside moves
 * the selection without that callback. Problems come in as a whole set, and a button repaints only
 * when its own state changes. Titles, help texts and symbol names come from static switches that
 * the buttons use as well.
 */
#include "project/ProjectSettingsTabBar.hpp"

#include "agent/AgentSymbols.hpp"
#include "settings/SettingsForm.hpp"
#include "workspace/ProjectSettingsModel.hpp"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>

namespace quarnel {

namespace {

// The same for every tab, so a longer title does not widen its button; paintEvent centres symbol
// and title within it.
constexpr QSize labelSize(84, 50);
constexpr int symbolFrame = 24;
constexpr int symbolSize = 20;
constexpr int titleGap = 3;
constexpr int markSize = 7;

}  // namespace

/// One tab: its symbol over its title, on the quaternary fill when shown.
class ProjectSettingsTabBar::Button final : public QAbstractButton {
 public:
  Button(ProjectSettingsTab tab, QWidget* parent) : QAbstractButton(parent), tab_(tab) {
    setText(title(tab));
    setToolTip(help(tab));
    setAccessibleName(title(tab));
    setAccessibleDescription(help(tab));
    // Checked is what the accessibility layer reads as the selected tab.
    setCheckable(true);
    setFixedSize(labelSize);
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::TabFocus);
  }
  // setProblems calls this on every button, so an unchanged state returns before a repaint is
  // asked for.
  void setProblem(bool problem) {
    if (problem == problem_) return;
    problem_ = problem;
    update();
  }
  QSize sizeHint() const override { return labelSize; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool selected = isChecked();
    if (selected) {
      // The text colour at 8 % opacity: a slight darkening in a light palette, a slight lightening
      // in a dark one.
      QColor fill = palette().color(QPalette::WindowText);
      fill.setAlphaF(0.08);
      QPainterPath shape;
      shape.addRoundedRect(QRectF(rect()), 7, 7);
      painter.fillPath(shape, fill);
    }
    const QColor ink =
        selected ? palette().color(QPalette::Highlight) : SettingsForm::colour(SettingsForm::Tone::secondary, palette());
    QFont caption = font();
    caption.setPointSizeF(caption.pointSizeF() - 1);
    const QFontMetrics metrics(caption);
    // Symbol, gap and title are centred as one block: a caption 14 high gives (50 - (24 + 3 + 14))
    // / 2, so the frame starts at 4.
    const int top = (height() - (symbolFrame + titleGap + metrics.height())) / 2;
    const QRect frame((width() - symbolFrame) / 2, top, symbolFrame, symbolFrame);
    // The + 1 makes up for QRect::center() rounding down. In a button 84 wide the frame spans 30
    // to 53 and its centre is 41, so the symbol starts at 32 and leaves 2 free on both sides.
    const QRect symbol(frame.center().x() - symbolSize / 2 + 1, frame.center().y() - symbolSize / 2 + 1, symbolSize,
                       symbolSize);
    painter.drawPixmap(symbol, AgentSymbols::pixmap(ProjectSettingsTabBar::symbol(tab_), ink, symbolSize));
    painter.setFont(caption);
    painter.setPen(ink);
    painter.drawText(QRect(0, frame.bottom() + 1 + titleGap, width(), metrics.height()), Qt::AlignHCenter | Qt::AlignTop,
                     text());
    if (problem_) {
      // At the symbol frame's top-right corner, 6 right and 2 up.
      painter.setPen(Qt::NoPen);
      painter.setBrush(QColor(255, 149, 0));
      painter.drawEllipse(QRectF(frame.right() + 1 - markSize + 6, frame.top() - 2, markSize, markSize));
    }
  }

 private:
  ProjectSettingsTab tab_;
  bool problem_ = false;
};

ProjectSettingsTabBar::ProjectSettingsTabBar(std::function<void(ProjectSettingsTab)> select, QWidget* parent)
    : QWidget(parent), select_(std::move(select)) {
  setObjectName("projectSettingsTabBar");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 8, 0, 8);
  row->setSpacing(4);
  row->addStretch(1);
  auto* group = new QButtonGroup(this);
  group->setExclusive(true);
  for (const auto tab : ProjectSettingsModel::tabs) {
    auto* button = new Button(tab, this);
    const auto name = ProjectSettingsModel::tabName(tab);
    button->setObjectName("tab." + QString::fromUtf8(name.data(), qsizetype(name.size())));
    group->addButton(button);
    row->addWidget(button);
    buttons_[tab] = button;
    connect(button, &QAbstractButton::clicked, this, [this, tab] {
      // A click on the shown tab still emits clicked, hence the test. The selection moves before
      // select_ runs, so the callback already reads the new tab from selection().
      if (tab == selection_) return;
      setSelection(tab);
      if (select_) select_(tab);
    });
  }
  row->addStretch(1);
  // The group starts with nothing checked. `at` throws unless the default tab is among
  // ProjectSettingsModel::tabs.
  buttons_.at(selection_)->setChecked(true);
}

void ProjectSettingsTabBar::setSelection(ProjectSettingsTab tab) {
  selection_ = tab;
  buttons_.at(tab)->setChecked(true);
}

void ProjectSettingsTabBar::setProblems(std::set<ProjectSettingsTab> problems) {
  problems_ = std::move(problems);
  // Goes over all buttons, not just the set, so a tab that has dropped out loses its dot. The cast
  // holds because the constructor puts nothing but Button objects in the map.
  for (const auto& [tab, button] : buttons_) static_cast<Button*>(button)->setProblem(problems_.contains(tab));
}

QString ProjectSettingsTabBar::title(ProjectSettingsTab tab) {
  switch (tab) {
    case ProjectSettingsTab::general: return tr("General");
    case ProjectSettingsTab::build: return tr("Build");
    case ProjectSettingsTab::programmer: return tr("Programmer");
    case ProjectSettingsTab::blocks: return tr("Blocks");
    case ProjectSettingsTab::libraries: return tr("Libraries");
  }
  return {};
}

QString ProjectSettingsTabBar::help(ProjectSettingsTab tab) {
  switch (tab) {
    case ProjectSettingsTab::general: return tr("Part, top module, files and toolchain");
    case ProjectSettingsTab::build: return tr("Synthesis and place-and-route options, lint");
    case ProjectSettingsTab::programmer: return tr("How the board is programmed");
    case ProjectSettingsTab::blocks: return tr("Clocks, memories, FIFOs, image and font ROMs Quarnel generates");
    case ProjectSettingsTab::libraries: return tr("Library cores, their updates and licences");
  }
  return {};
}

std::string_view ProjectSettingsTabBar::symbol(ProjectSettingsTab tab) {
  switch (tab) {
    case ProjectSettingsTab::general: return "cpu";
    case ProjectSettingsTab::build: return "hammer";
    case ProjectSettingsTab::programmer: return "bolt";
    case ProjectSettingsTab::blocks: return "square.stack.3d.up";
    case ProjectSettingsTab::libraries: return "books.vertical";
  }
  return {};
}

}  // namespace quarnel
