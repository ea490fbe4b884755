/*
 * Decides which run to report on and builds a new page for it from the workspace model. Observers
 * and the buttons on a page change chosen_ or showsLastBuild_ where needed and then ask deferred_
 * for a redraw, so several changes in one turn of the event loop cost one. rebuild takes the
 * activity from shownReport, has one of the show methods make the page and, when two or more
 * reports are held, sets a row of choices above it. Pages are replaced, not edited: QScrollArea
 * deletes the old widget when it gets a new one, so no pointer into a page may be kept across a
 * rebuild.
 */
#include "build/BuildReportView.hpp"

#include "workspace/BuildModel.hpp"
#include "workspace/NavigatorMode.hpp"
#include "workspace/ProblemsModel.hpp"
#include "workspace/SimulationModel.hpp"

#include "build/BuildChangesView.hpp"
#include "build/BuildLook.hpp"
#include "build/InstanceUsageView.hpp"
#include "build/SeedSweepView.hpp"
#include "build/SimulationReportView.hpp"
#include "support/Date.hpp"
#include "support/Preferences.hpp"
#include "support/QtText.hpp"
#include "workspace/BuildPresentation.hpp"

#include <QDateTime>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>

namespace quarnel {

namespace {

using BuildPresentationTone = BuildPresentation::Tone;

}  // namespace

// The three models taken by reference must outlive the view, since every rebuild reads from them
// or passes them on to the sections.
BuildReportView::BuildReportView(std::shared_ptr<WorkspaceContext> model, BuildModel& builds, ProblemsModel& problems,
                                 SimulationModel& simulation, QWidget* parent)
    : QScrollArea(parent), model_(std::move(model)), builds_(builds), problems_(problems), simulation_(simulation) {
  setObjectName("reportView");
  // The page takes the width of the viewport, which is what makes its wrapped labels break at the
  // visible edge.
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  // Redraws with the user's choice left as it is, unlike reset below.
  const auto follow = [this](auto& field) {
    subscriptions_.push_back(field.observe([this] { deferred_.request(); }));
  };
  // A new run's report is the one shown, until another is chosen.
  const auto reset = [this](auto& field) {
    subscriptions_.push_back(field.observe([this] {
      // Both choices go together: a view left on the last build would otherwise carry that setting
      // over to the next run.
      chosen_.reset();
      showsLastBuild_ = false;
      deferred_.request();
    }));
  };
  reset(model_->lastRun);
  // Followed without a reset: which build owns the files on disk affects the buttons and the
  // notice, but is no reason to drop the chosen report.
  follow(model_->lastSucceededRun);
  reset(model_->lastProgramming);
  reset(model_->lastSimulation);
  reset(model_->lastActivity);
  follow(model_->lastComparison);
  follow(model_->project);  // the seed sweep's keep line reads the project's seed
  // Called directly instead of through deferred_, so the view has a page as soon as it is
  // constructed.
  rebuild();
}

// The order here is also the order of the choice buttons, and its first entry is the last resort
// in shownReport.
std::vector<BuildReportView::Activity> BuildReportView::reports() const {
  const auto& m = *model_;
  std::vector<Activity> held;
  if (m.lastRun.get()) held.push_back(Activity::build);
  if (m.lastSimulation.get()) held.push_back(Activity::simulation);
  if (m.lastProgramming.get()) held.push_back(Activity::programming);
  return held;
}

// Tries the user's choice, then the last activity, then the build, and takes the first whose run
// is held. With nothing chosen, a last activity of programming and only a build held, programming
// is passed over and the build is shown.
std::optional<BuildReportView::Activity> BuildReportView::shownReport() const {
  const auto held = reports();
  for (const auto wanted : {chosen_, std::optional(model_->lastActivity.get()), std::optional(Activity::build)})
    if (wanted && std::ranges::find(held, *wanted) != held.end()) return wanted;
  // Reached when none of the wanted reports is held: with only a simulation held and build as the
  // last activity, the simulation is shown.
  if (!held.empty()) return held.front();
  return std::nullopt;
}

// Asking for a report that isn't held does no harm, as shownReport passes over it. The choice
// lasts until another is made or a new run resets it.
void BuildReportView::showReport(Activity activity) {
  chosen_ = activity;
  // Later: the choice that asks is part of the page that goes.
  deferred_.request();
}

void BuildReportView::rebuild() {
  const auto& m = *model_;
  const auto shown = shownReport();
  // shownReport names only activities whose run is held, so the simulation and programming
  // pointers can be dereferenced here. The page is made without a parent, because its place
  // depends on how many reports there are.
  QWidget* page = !shown                                ? showPlaceholder()
                  : *shown == Activity::simulation  ? showSimulation(*m.lastSimulation.get())
                  : *shown == Activity::programming ? showProgramming(*m.lastProgramming.get())
                                                    : showBuild(shownBuild());
  const auto held = reports();
  // With one report or none there is nothing to choose between, so the page becomes the scroll
  // area's widget itself. setWidget takes ownership and deletes the page before it.
  if (held.size() < 2) return setWidget(page);
  // The last build's, simulation's and programming's reports stay a click
  // away from each other, whichever ran last.
  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(12, 8, 12, 0);
  bar->setSpacing(0);
  for (const auto activity : held) {
    auto* choice = new QToolButton(content);
    choice->setObjectName(QString("reportChoice_") + activityName(activity));
    choice->setText(activity == Activity::build        ? tr("Last Build")
                    : activity == Activity::simulation ? tr("Last Simulation")
                                                       : tr("Last Programming"));
    choice->setCheckable(true);
    // shown has a value here: with at least two reports held, shownReport always finds one.
    choice->setChecked(activity == *shown);
    choice->setAutoRaise(true);
    // Clicking a checkable button flips it, even the one already checked. The redraw that
    // showReport asks for builds the row again with the right one checked.
    connect(choice, &QToolButton::clicked, this, [this, activity] { showReport(activity); });
    bar->addWidget(choice);
  }
  bar->addStretch();
  column->addLayout(bar);
  // The page moves into the container, so the next setWidget deletes the choices and the page
  // together.
  page->setParent(content);
  column->addWidget(page, 1);
  setWidget(content);
}

// These words become part of object names, so they are not translated. The build case leaves the
// switch and shares the final return.
const char* BuildReportView::activityName(Activity activity) {
  switch (activity) {
    case Activity::simulation: return "simulation";
    case Activity::programming: return "programming";
    case Activity::build: break;
  }
  return "build";
}

// The flag splits a run's phases in two: true keeps only the program phase, false keeps all the
// others and adds the toolchain line if the run recorded one. The labels belong to content at
// once; the returned layout has no owner until the caller adds it to its own.
QVBoxLayout* BuildReportView::reportHeader(const BuildRun& run, const QString& title, bool programming,
                                           QWidget* content) {
  auto* header = new QVBoxLayout;
  header->setSpacing(4);
  auto* titleLabel = headlineLabel(title, content);
  titleLabel->setObjectName("reportTitle");
  header->addWidget(titleLabel);
  if (run.toolchain && !programming) {
    auto* toolchain = new QLabel(tr("OSS CAD Suite %1").arg(qText(*run.toolchain)), content);
    toolchain->setForegroundRole(QPalette::PlaceholderText);
    header->addWidget(toolchain);
  }
  auto* phases = new QGridLayout;
  phases->setHorizontalSpacing(6);
  int row = 0;
  // The row number grows only for phases that are shown, so skipped ones leave no gap. Synthesis,
  // place and route, then program with programming false fill rows 0 and 1.
  for (const auto& report : run.reports) {
    // A build record of an earlier version may hold a programming's report.
    if (programming != (report.phase == BuildReport::Phase::program)) continue;
    phases->addWidget(symbolLabel(BuildPresentation::statusSymbol(report.status),
                                  BuildPresentation::statusTone(report.status), content),
                      row, 0);
    auto* name = new QLabel(qText(BuildModel::buildActionTitle(report.phase)), content);
    name->setObjectName("phaseTitle");
    phases->addWidget(name, row, 1);
    auto* duration = new QLabel(qText(durationLabel(report.duration)), content);
    duration->setObjectName("phaseDuration");
    duration->setFont(fixedFont());
    duration->setForegroundRole(QPalette::PlaceholderText);
    duration->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    phases->addWidget(duration, row, 2);
    ++row;
  }
  // A minimum width for the right-aligned durations, while the empty fourth column takes up the
  // spare width and keeps the others together on the left.
  phases->setColumnMinimumWidth(2, 80);
  phases->setColumnStretch(3, 1);
  header->addLayout(phases);
  return header;
}

QWidget* BuildReportView::showProgramming(const BuildRun& run) {
  auto* content = new QWidget;
  auto* stack = new QVBoxLayout(content);
  stack->setContentsMargins(12, 12, 12, 12);
  stack->setSpacing(14);
  stack->addLayout(reportHeader(run, tr("Programming of %1").arg(qText(localDateTimeText(run.started))), true, content));
  stack->addStretch();
  return content;
}

QWidget* BuildReportView::showPlaceholder() {
  auto* content = new QWidget;
  auto* stack = new QVBoxLayout(content);
  // Equal stretches above and below hold the two lines in the middle of the view.
  stack->addStretch();
  auto* title = new QLabel(symbolGlyph("hammer") + " " + tr("No Build Yet"), content);
  title->setObjectName("reportPlaceholder");
  QFont font = title->font();
  font.setBold(true);
  title->setFont(font);
  auto* text = new QLabel(tr("Build the project (Ctrl+B) to see utilisation and timing here."), content);
  text->setForegroundRole(QPalette::PlaceholderText);
  for (auto* label : {title, text}) {
    label->setAlignment(Qt::AlignCenter);
    stack->addWidget(label);
  }
  stack->addStretch();
  return content;
}

QWidget* BuildReportView::showSimulation(const SimulationRun& run) {
  // No parent is passed; rebuild hands the widget to the scroll area or to its container, which
  // then owns it.
  return new SimulationReportView(model_, problems_, simulation_, run);
}

// Picks between the run that builds_ reports and the last run. They are the same run unless a
// later build ended without taking over the report, the case laterBuildNotice explains. The result
// is a reference, not a copy.
const BuildRun& BuildReportView::shownBuild() const {
  return showsLastBuild_ ? *model_->lastRun.get() : *builds_.reportedRun();
}

// Returns null when the reported run is also the last. Otherwise it links the two pages: if run 7
// is reported and run 8 is the last, the page of 7 has overEarlier true and its button sets
// showsLastBuild_ to true; the page of 8 then has it false, and its button sets the flag back. The
// text follows the same flag.
QWidget* BuildReportView::laterBuildNotice(const BuildRun& shown, QWidget* content) {
  const auto& last = *model_->lastRun.get();
  const auto* reported = builds_.reportedRun();
  if (reported->id == last.id) return nullptr;
  // The status is the last build's on both pages, so the symbol tells how that build ended even
  // when the earlier one is shown.
  const auto status = last.status();
  const auto stopped = BuildModel::stoppedPhase(last);
  // A last run without a stopped phase is described as having stopped in synthesis, the first
  // argument of the sentences below.
  const auto phase = qText(BuildModel::buildActionTitle(stopped.value_or(BuildReport::Phase::synthesis)));
  const bool overEarlier = shown.id != last.id;
  QString text;
  QString button;
  if (overEarlier) {
    const auto date = qText(localDateTimeText(last.started));
    // Each outcome has a whole sentence of its own, so a translation can order the words freely.
    // The two-argument form of arg fills both places in one pass, so a percent sign in the phase
    // title can't be taken for a place marker.
    text = status == BuildReport::Status::cancelled
               ? tr("%1 was cancelled in the later build of %2, so build/ keeps the files of this one, the last "
                    "that succeeded: Program loads its bitstream.").arg(phase, date)
               : tr("%1 failed in the later build of %2, so build/ keeps the files of this one, the last that "
                    "succeeded: Program loads its bitstream.").arg(phase, date);
    button = status == BuildReport::Status::cancelled ? tr("Show the Cancelled Build") : tr("Show the Failed Build");
  } else {
    text = tr("build/ still holds the files of the earlier build of %1, the last that succeeded: Program loads its "
              "bitstream.")
               .arg(qText(localDateTimeText(reported->started)));
    button = tr("Show That Build");
  }
  auto* notice = new QWidget(content);
  notice->setObjectName("laterBuildNotice");
  auto* row = new QHBoxLayout(notice);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  row->addWidget(symbolLabel(BuildPresentation::statusSymbol(status), BuildPresentation::statusTone(status), notice), 0,
                 Qt::AlignTop);
  auto* label = new QLabel(text, notice);
  label->setObjectName("laterBuildText");
  label->setWordWrap(true);
  row->addWidget(label, 1);
  auto* other = new QPushButton(button, notice);
  other->setObjectName("otherBuild");
  connect(other, &QPushButton::clicked, this, [this, overEarlier] {
    showsLastBuild_ = overEarlier;
    deferred_.request();
  });
  row->addWidget(other, 0, Qt::AlignTop);
  return notice;
}

// Adds the sections from top to bottom, leaving out those the run has no data for, so a build that
// stopped early gives a short page and not empty headings.
QWidget* BuildReportView::showBuild(const BuildRun& run) {
  auto* content = new QWidget;
  auto* stack = new QVBoxLayout(content);
  stack->setContentsMargins(12, 12, 12, 12);
  stack->setSpacing(14);
  // Null means there is no other build to point to, and then nothing is added.
  if (auto* notice = laterBuildNotice(run, content)) stack->addWidget(notice);

  // The same date format as every other date of the report.
  stack->addLayout(reportHeader(run, tr("Build of %1").arg(qText(localDateTimeText(run.started))), false, content));

  // The sweep and the comparison are shown only where they belong. The model keeps one comparison,
  // so its later build is matched by id; without that test the page of an earlier run would list
  // another build's changes.
  if (run.sweep)
    stack->addWidget(new SeedSweepView(model_, builds_, *run.sweep, DesignClockNames::of(run), content));
  if (const auto& comparison = model_->lastComparison.get(); comparison && comparison->later.id == run.id)
    stack->addWidget(new BuildChangesView(*comparison, content));

  // Utilisation and timing both come from the place-and-route report, so a build that has none
  // shows neither.
  if (const auto place = run.reportForPhase(BuildReport::Phase::placeAndRoute)) {
    const auto rows = place->utilization ? BuildPresentation::utilizationRows(*place->utilization)
                                         : std::vector<BuildPresentation::UtilizationRow>{};
    // Missing utilisation was turned into an empty list above, so this one test covers both no
    // data and no rows.
    if (!rows.empty()) {
      auto* section = new QVBoxLayout;
      section->setSpacing(6);
      section->addWidget(headlineLabel(tr("Utilisation"), content));
      auto* grid = new QGridLayout;
      grid->setHorizontalSpacing(10);
      grid->setVerticalSpacing(4);
      int r = 0;
      for (const auto& resource : rows) {
        auto* name = new QLabel(qText(resource.name), content);
        name->setObjectName("resourceName");
        name->setFont(fixedFont());
        grid->addWidget(name, r, 0);
        auto* bar = new QProgressBar(content);
        // Thousandths give the bar finer steps than percent: a fraction of 0.4567 becomes 456, as
        // the conversion to int cuts off the rest.
        bar->setRange(0, 1000);
        bar->setValue(int(resource.fraction * 1000));
        bar->setTextVisible(false);
        bar->setFixedSize(140, 8);
        // Starts from the bar's own palette so that only the fill colour changes.
        QPalette palette = bar->palette();
        palette.setColor(QPalette::Highlight, toneColor(resource.barTone, palette));
        bar->setPalette(palette);
        grid->addWidget(bar, r, 1);
        auto* counts = new QLabel(qText(resource.counts), content);
        counts->setObjectName("resourceCounts");
        counts->setFont(fixedFont());
        grid->addWidget(counts, r, 2);
        auto* percent = tintedLabel(new QLabel(qText(resource.percent), content), resource.percentTone);
        percent->setFont(fixedFont());
        grid->addWidget(percent, r, 3);
        ++r;
      }
      // Columns 0 to 3 are in use; the empty fifth one takes the spare width so that the table
      // stays compact.
      grid->setColumnStretch(4, 1);
      section->addLayout(grid);
      stack->addLayout(section);
    }
    // A timing report without clocks gets no heading either.
    if (place->timing && !place->timing->clocks.empty()) {
      auto* section = new QVBoxLayout;
      section->setSpacing(6);
      section->addWidget(headlineLabel(tr("Timing"), content));
      auto* grid = new QGridLayout;
      grid->setHorizontalSpacing(10);
      grid->setVerticalSpacing(4);
      int r = 0;
      for (const auto& clock : BuildPresentation::timingRows(*place->timing, run.logicAnalyzer)) {
        // A clock that fails, where the board runs it or at its target, fails;
        // one that passes but was timed at another frequency than the board's is a warning.
        const char* symbol = !clock.passed     ? "xmark.octagon.fill"
                             : clock.onTheBoard ? "exclamationmark.triangle.fill"
                                                : "checkmark.circle.fill";
        // Makes the same two tests in the same order as the symbol, so the two can't disagree. A
        // clock that passed but has a board entry gets the orange triangle; one that failed gets
        // the red octagon whether or not it has a board entry.
        const auto tone = !clock.passed     ? BuildPresentationTone::red
                          : clock.onTheBoard ? BuildPresentationTone::orange
                                             : BuildPresentationTone::green;
        grid->addWidget(symbolLabel(symbol, tone, content), r, 0);
        auto* name = new QLabel(qText(clock.displayName), content);
        name->setObjectName("clockName");
        name->setFont(fixedFont());
        name->setToolTip(qText(clock.name));
        grid->addWidget(name, r, 1);
        auto* achieved = new QLabel(qText(clock.achieved), content);
        achieved->setObjectName("clockAchieved");
        grid->addWidget(achieved, r, 2);
        // The cells name their columns outright, so a clock without a requirement leaves column 3
        // empty and its board entry still lines up in column 4 with the others.
        if (clock.required) {
          auto* required = new QLabel(qText(*clock.required), content);
          required->setForegroundRole(QPalette::PlaceholderText);
          grid->addWidget(required, r, 3);
        }
        if (clock.onTheBoard) {
          auto* board = tintedLabel(new QLabel(qText(*clock.onTheBoard), content),
                                    clock.passed ? BuildPresentationTone::orange : BuildPresentationTone::red);
          board->setObjectName("clockOnTheBoard");
          grid->addWidget(board, r, 4);
        }
        ++r;
      }
      grid->setColumnStretch(5, 1);
      section->addLayout(grid);
      if (const auto longest = BuildPresentation::longestPath(*place->timing)) {
        auto* path = new QLabel(qText(longest->text), content);
        path->setForegroundRole(QPalette::PlaceholderText);
        path->setToolTip(qText(longest->toolTip));
        section->addWidget(path);
      }
      stack->addLayout(section);
    }
  }

  // The kinds are checked before the usage is moved into the view; after the move it must not be
  // read again.
  if (auto usage = BuildModel::instanceUsage(run); usage && !BuildModel::usageKinds(*usage).empty())
    stack->addWidget(new InstanceUsageView(
        std::move(*usage), BuildModel::usageCapacity(run), Preferences::shared(),
        [weak = std::weak_ptr(model_)](const std::string& path) {
          // The callback holds the model weakly, so a section of the page doesn't keep a workspace
          // alive. If the workspace is gone, the click does nothing, and the setting stays as it
          // was.
          const auto model = weak.lock();
          if (!model) return;
          // Every window's navigator follows the setting to its Hierarchy tab.
          Preferences::shared().set(qText(std::string(NavigatorModes::settingsKey)),
                                    std::string(NavigatorModes::text(NavigatorMode::hierarchy)));
          // Comes after the mode is set, so the request to reveal follows the switch to the
          // hierarchy.
          model->revealInstance(path);
        },
        content));

  // The files are the last successful build's: they belong under no other.
  const auto& succeeded = model_->lastSucceededRun.get();
  // If run 7 succeeded last and run 8 failed, the page of 8 gets neither button, as both would
  // open files made by 7. The ids are compared because the runs may be separate objects.
  const bool holdsItsFiles = succeeded && succeeded->id == run.id;
  auto* artifacts = new QHBoxLayout;
  if (const auto netlist = holdsItsFiles ? builds_.lastNetlistURL() : std::nullopt) {
    auto* button = new QPushButton(tr("Show Netlist"), content);
    button->setObjectName("showNetlist");
    button->setToolTip(tr("Open the synthesized netlist in the RTL viewer"));
    // The location is copied into the lambda, since netlist ends with this block while the button
    // can be clicked much later.
    connect(button, &QPushButton::clicked, this, [this, url = *netlist] { model_->select(url); });
    artifacts->addWidget(button);
  }
  if (const auto bitstream = holdsItsFiles ? builds_.lastBitstreamURL() : std::nullopt) {
    auto* button = new QPushButton(tr("Show Bitstream in Files"), content);
    button->setObjectName("showBitstream");
    // The lambda needs only its copy of the path; this is given as the context, so the connection
    // ends with the view.
    connect(button, &QPushButton::clicked, this,
            [path = QString::fromStdString(bitstream->string())] { revealFile(path); });
    artifacts->addWidget(button);
  }
  artifacts->addStretch();
  stack->addLayout(artifacts);
  // Takes up the height left over, so the sections stay at the top of a tall window.
  stack->addStretch();
  return content;
}

}  // namespace quarnel
