/*
 * Builds the bottom panel and keeps it in step with the shared workspace model. User actions write
 * to the model or call the problem and simulation models; observers on the model's fields then run
 * refresh, which sets the tab bar, the page stack and the next-steps bar from the model, so a tab
 * changed elsewhere and one clicked here end alike. Console growth is polled instead: a timer runs
 * refreshConsoleTools, which compares revisions before it updates the notice. One integer serves
 * as tab index, page index and Tab value, so these three orders must match.
 */
#include "build/BuildPanel.hpp"

#include "build/BuildLook.hpp"
#include "build/BuildReportView.hpp"
#include "build/ProblemsView.hpp"
#include "workspace/BuildPresentation.hpp"
#include "workspace/ProblemsModel.hpp"
#include "workspace/SimulationModel.hpp"

#include <QApplication>
#include <QClipboard>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace quarnel {

namespace {

using Tab = WorkspaceContext::BottomTab;

QToolButton* borderless(const QString& objectName, const QString& text, const QString& tip, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setObjectName(objectName);
  // Auto-raise draws the button's frame only while the pointer is over it.
  button->setAutoRaise(true);
  button->setText(text);
  button->setToolTip(tip);
  return button;
}

QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Plain);
  // A plain line is drawn in the foreground colour, so this role decides how strong the divider
  // looks.
  line->setForegroundRole(QPalette::Mid);
  return line;
}

}  // namespace

// The problem and simulation models are kept as references and must outlive the panel. The console
// widget is moved into the panel's first page, so from then on it is destroyed with the panel.
BuildPanel::BuildPanel(std::shared_ptr<WorkspaceContext> model, BuildModel& builds, ProblemsModel& problems,
                       SimulationModel& simulation, QWidget* console, std::function<void(const QString&)> openSettings,
                       QWidget* parent)
    : QWidget(parent),
      model_(std::move(model)),
      problemsModel_(problems),
      simulation_(simulation),
      console_(console) {
  setObjectName("bottomPanel");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QWidget(this);
  header->setObjectName("panelHeader");
  header->setAutoFillBackground(true);
  header->setBackgroundRole(QPalette::Window);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(10, 4, 10, 4);
  tabs_ = new QTabBar(header);
  tabs_->setObjectName("panelTabs");
  tabs_->setAccessibleName(tr("Panel"));
  tabs_->setDrawBase(false);
  tabs_->setExpanding(false);
  // The first tab added becomes current and emits currentChanged. That signal is connected further
  // down, after the tabs exist; connected earlier, it would overwrite the model's bottomTab with
  // the console.
  tabs_->addTab(tr("Console"));
  tabs_->addTab(tr("Problems"));
  tabs_->addTab(tr("Report"));
  row->addWidget(tabs_);
  row->addStretch();
  waveform_ = borderless("openWaveform", symbolGlyph("waveform.path") + " " + tr("Open Waveform"),
                         tr("Show the last simulation's waveform"), header);
  copy_ = borderless("copyConsole", tr("Copy"), tr("Copy the Console’s Output"), header);
  clear_ = borderless("clearConsole", tr("Clear"), tr("Clear Console"), header);
  // The desktop's icons where it has them; the words otherwise.
  for (auto [button, icon] : {std::pair{copy_, "edit-copy"}, std::pair{clear_, "edit-clear"}})
    if (const QIcon themed = QIcon::fromTheme(icon); !themed.isNull()) {
      button->setIcon(themed);
      // The words set by borderless stay as the button's text but are no longer drawn; the tool
      // tip still tells what the button does.
      button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    }
  for (auto* button : {waveform_, copy_, clear_}) row->addWidget(button);
  column->addWidget(header);
  column->addWidget(divider(this));

  nextSteps_ = new QWidget(this);
  nextSteps_->setObjectName("nextSteps");
  // Without this the tinted Window colour set below would not be painted behind the bar.
  nextSteps_->setAutoFillBackground(true);
  {
    QPalette palette = nextSteps_->palette();
    QColor green = toneColor(BuildPresentation::Tone::green, palette);
    // Eight percent opacity leaves a faint wash of the green over what lies behind, so the bar's
    // text stays readable.
    green.setAlphaF(0.08);
    palette.setColor(QPalette::Window, green);
    nextSteps_->setPalette(palette);
    auto* bar = new QHBoxLayout(nextSteps_);
    bar->setContentsMargins(10, 6, 10, 6);
    bar->setSpacing(12);
    bar->addWidget(symbolLabel("checkmark.seal.fill", BuildPresentation::Tone::green, nextSteps_));
    bar->addWidget(new QLabel(tr("The board runs your design. Next:"), nextSteps_));
    openSimulation_ = borderless("openSimulation", symbolGlyph("waveform.path") + " " + tr("Open the Simulation"),
                                 tr("Run the testbench and show its waveform"), nextSteps_);
    bar->addWidget(openSimulation_);
    auto* ask = borderless("askClaude", symbolGlyph("sparkles") + " " + tr("Ask Claude…"),
                           tr("Have Claude explain the design and suggest a change"), nextSteps_);
    bar->addWidget(ask);
    connect(ask, &QToolButton::clicked, this, [this] { problemsModel_.explainDesign(); });
    bar->addStretch();
    auto* hide = borderless("hideNextSteps", symbolGlyph("xmark"), tr("Hide"), nextSteps_);
    bar->addWidget(hide);
    connect(openSimulation_, &QToolButton::clicked, this, [this] { simulation_.simulateAndShowWaveform(); });
    // Only the model is written; the observer on showsNextSteps runs refresh, which hides the bar.
    connect(hide, &QToolButton::clicked, this, [this] { model_->showsNextSteps.set(false); });
  }
  column->addWidget(nextSteps_);

  stack_ = new QStackedWidget(this);
  auto* consolePage = new QWidget(stack_);
  // The notice stands over the console and lets clicks through to it.
  auto* consoleLayout = new QGridLayout(consolePage);
  consoleLayout->setContentsMargins(0, 0, 0, 0);
  console_->setParent(consolePage);
  consoleLayout->addWidget(console_, 0, 0);
  empty_ = new QLabel(tr("No output yet. Build output appears here."), consolePage);
  // The same grid cell as the console, so the two overlap instead of sharing the space.
  consoleLayout->addWidget(empty_, 0, 0);
  empty_->setObjectName("emptyConsole");
  empty_->setAlignment(Qt::AlignCenter);
  empty_->setForegroundRole(QPalette::PlaceholderText);
  empty_->setAttribute(Qt::WA_TransparentForMouseEvents);
  problems_ = new ProblemsView(model_, problemsModel_, simulation_, std::move(openSettings), stack_);
  report_ = new BuildReportView(model_, builds, problemsModel_, simulation_, stack_);
  // Pages go in by the order of the tabs: index 0 is the console, 1 the problems, 2 the report.
  stack_->addWidget(consolePage);
  stack_->addWidget(problems_);
  stack_->addWidget(report_);
  column->addWidget(stack_, 1);

  connect(tabs_, &QTabBar::currentChanged, this, [this](int index) {
    // QTabBar reports -1 when it has no current tab, which must not be turned into a Tab.
    if (index >= 0) model_->bottomTab.set(Tab(index));
  });
  connect(waveform_, &QToolButton::clicked, this, [this] { simulation_.openLastWaveform(); });
  connect(copy_, &QToolButton::clicked, this, [this] {
    QApplication::clipboard()->clear();
    // Takes the whole console buffer, whatever is selected in the view.
    QApplication::clipboard()->setText(QString::fromStdString(model_->console.buffer().plainText()));
  });
  connect(clear_, &QToolButton::clicked, this, [this] { model_->console.clear(); });

  auto& m = *model_;
  // The parameter is auto because the fields hold different types. The subscriptions are stored in
  // the panel, whose this pointer their callbacks use.
  const auto follow = [this](auto& field) { subscriptions_.push_back(field.observe([this] { refresh(); })); };
  for (auto* field : {&m.isBuilding, &m.isSimulating, &m.showsNextSteps}) follow(*field);
  follow(m.bottomTab);
  follow(m.lastRun);
  follow(m.lastSimulation);
  follow(m.lastProgramming);
  follow(m.lastActivity);
  follow(m.projectFiles);
  follow(m.untrustedSettings);
  // The console tells no one when it grows; its tools follow it at frame rate.
  auto* timer = new QTimer(this);
  connect(timer, &QTimer::timeout, this, &BuildPanel::refreshConsoleTools);
  // Ten checks a second; most of the work is skipped while the revision stands still.
  timer->start(100);
  // Last, since refresh touches nearly every widget created above.
  refresh();
}

void BuildPanel::refresh() {
  const auto& m = *model_;
  const int tab = int(m.bottomTab.get());
  // A changed index emits currentChanged, which writes the same tab back to the model; the check
  // keeps an unchanged tab out of that round trip.
  if (tabs_->currentIndex() != tab) tabs_->setCurrentIndex(tab);
  tabs_->setTabText(1, qText(BuildPresentation::problemsTabTitle(problemsModel_)));
  stack_->setCurrentIndex(tab);
  nextSteps_->setVisible(m.showsNextSteps.get());
  // The button is hidden when the project has no testbench, and shown but disabled when it has one
  // that can't be simulated at the moment.
  openSimulation_->setVisible(!simulation_.testbenches().empty());
  openSimulation_->setEnabled(simulation_.canSimulate());
  // The largest 64-bit value serves as "no revision seen", so the call below gets past its early
  // return and sets the buttons and the notice afresh.
  consoleGeneration_ = ~std::uint64_t(0);
  refreshConsoleTools();
}

void BuildPanel::refreshConsoleTools() {
  const auto& m = *model_;
  const bool onConsole = m.bottomTab.get() == Tab::console;
  // Visibility is set before the revision check because the tab and the last waveform can change
  // while the console does not.
  waveform_->setVisible(onConsole && simulation_.lastWaveformURL());
  copy_->setVisible(onConsole);
  clear_->setVisible(onConsole);
  if (m.console.revision() == consoleGeneration_) return;
  consoleGeneration_ = m.console.revision();
  const bool empty = m.console.buffer().runs().empty();
  copy_->setEnabled(!empty);
  clear_->setEnabled(!empty);
  empty_->setVisible(empty);
  // Raised so that the notice lies above the console, which shares its grid cell.
  empty_->raise();
}

}  // namespace quarnel
