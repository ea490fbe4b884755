/*
 * Lists the problems of the last run and of typing as clickable rows, or shows a centred message
 * when there are none to list. Changes in the observed model fields request a deferred rebuild(),
 * which throws the old content away, copies the problems into sections_ and queues headers and
 * rows in pending_. makeMoreRows() turns that queue into widgets a page at a time, first from
 * rebuild() and then as the scroll bar nears its end. The queue points into sections_, so the two
 * are cleared and filled together. Buttons hand fixes and agent requests to the problems model.
 */
#include "build/ProblemsView.hpp"

#include "agent/AgentSetup.hpp"
#include "build/BuildLook.hpp"
#include "shell/Application.hpp"
#include "support/QtText.hpp"
#include "workspace/BuildPresentation.hpp"
#include "workspace/ProblemsModel.hpp"
#include "workspace/SimulationModel.hpp"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <iterator>

namespace quarnel {

namespace {

// A row's whole rectangle takes clicks.
class ClickableRow final : public QFrame {
 public:
  ClickableRow(std::function<void()> clicked, QWidget* parent) : QFrame(parent), clicked_(std::move(clicked)) {}

 protected:
  void mousePressEvent(QMouseEvent* event) override {
    QFrame::mousePressEvent(event);
    // Only the left button selects. A press on a button inside the row is taken by that button and
    // does not arrive here.
    if (event->button() == Qt::LeftButton) clicked_();
  }

 private:
  std::function<void()> clicked_;
};

QLabel* textLabel(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  // Messages can hold "<" and ">", which a label left to guess the format could read as markup and
  // swallow.
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  return label;
}

QLabel* secondary(QLabel* label) {
  // Uses a palette role and not a fixed colour, so the dimmed text follows the theme. The label is
  // returned so that calls can be nested.
  label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

// A selected row stands on the selection colour; the others on nothing.
void showSelected(QFrame* row, bool on) {
  row->setAutoFillBackground(on);
  row->setBackgroundRole(on ? QPalette::Highlight : QPalette::Window);
  row->setForegroundRole(on ? QPalette::HighlightedText : QPalette::WindowText);
}

}  // namespace

ProblemsView::ProblemsView(std::shared_ptr<WorkspaceContext> model, ProblemsModel& problems,
                           SimulationModel& simulation, std::function<void(const QString&)> openSettings,
                           QWidget* parent)
    : QScrollArea(parent),
      model_(std::move(model)),
      problems_(problems),
      simulation_(simulation),
      openSettings_(std::move(openSettings)) {
  setObjectName("problemsView");
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  // A bar that came and went would change the width of the viewport and wrap the rows' text anew.
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto& m = *model_;
  // A finished run writes several fields at once: one rebuild follows them.
  const auto follow = [this](auto& field) {
    subscriptions_.push_back(field.observe([this] { deferred_.request(); }));
  };
  follow(m.lastRun);
  follow(m.lastSimulation);
  follow(m.lastActivity);
  follow(m.lastProgramming);
  follow(m.buildError);
  follow(m.simulationError);
  follow(m.programmingError);
  follow(m.lintDiagnostics);
  // hasAgent() may start a search for the agent's CLI; its outcome arrives here and rebuilds the
  // rows with or without their Claude buttons.
  follow(Application::agentSetup().readiness);
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
    // Starts the next page 40 units before the end, so that with a maximum of 1000 it is made from
    // 960 on. New rows raise the maximum, which moves this threshold further down.
    if (value >= verticalScrollBar()->maximum() - 40) makeMoreRows();
  });
  rebuild();
}

void ProblemsView::rebuild() {
  sections_.clear();
  // Emptied before the widget is swapped: should the swap move the scroll bar, makeMoreRows()
  // finds nothing left to make and does not touch the old layout.
  pending_.clear();
  made_ = 0;
  next_ = 0;
  content_ = new QWidget;
  content_->setObjectName("problemsContent");
  setWidget(content_);  // deletes the former content
  // Stays null when a message or the empty text fills the view, which also keeps makeMoreRows()
  // from adding rows there.
  rows_ = nullptr;
  const auto& m = *model_;
  const auto error = problems_.lastRunError();
  // The run's error message stands for its problems; the problems found
  // while typing are listed below it all the same.
  auto last = error ? std::vector<BuildDiagnostic>{} : problems_.sortedProblems();
  auto typing = problems_.lintProblems();
  // Without typing problems the error has the view to itself, centred; with them it goes above the
  // list instead.
  if (error && typing.empty()) return showMessage(*error, problems_.lastRunErrorFix());
  if (last.empty() && typing.empty()) return showEmpty();

  rows_ = new QVBoxLayout(content_);
  rows_->setContentsMargins(0, 0, 0, 0);
  rows_->setSpacing(0);
  if (error) {
    auto* message = new QVBoxLayout;
    message->setContentsMargins(10, 10, 10, 6);
    message->setSpacing(10);
    addMessage(message, *error, problems_.lastRunErrorFix());
    rows_->addLayout(message);
  }
  std::vector<BuildDiagnostic> errorsOnly;
  std::ranges::copy_if(last, std::back_inserter(errorsOnly), [](const BuildDiagnostic& problem) {
    return problem.severity == BuildDiagnostic::Severity::error && BuildPresentation::agentCanFix(problem);
  });
  // The button needs two errors an agent can fix, as a single one has the button in its own row.
  // The count is tested first, so that a list without such errors does not start the search for
  // the CLI.
  if (errorsOnly.size() >= 2 && hasAgent()) {
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(10, 6, 10, 0);
    bar->addStretch();
    auto* all = new QPushButton(symbolGlyph("sparkles") + " " + tr("Fix All Errors with Claude"), content_);
    all->setObjectName("fixAllWithClaude");
    bar->addWidget(all);
    connect(all, &QPushButton::clicked, this,
            [this, errorsOnly = std::move(errorsOnly)] { problems_.fixProblemsWithAgent(errorsOnly); });
    rows_->addLayout(bar);
  }
  // Has to be worked out before the lists are moved into the sections below.
  const bool both = !last.empty() && !typing.empty();
  sections_.reserve(2);  // the pending rows point into the sections
  sections_.push_back({"b", std::move(last)});
  sections_.push_back({"t", std::move(typing)});
  // With three problems from a build and two from typing the queue is "Last Build", b0, b1, b2,
  // "While Typing", t0, t1. Without the typing ones the build's header is left out too, since
  // there is nothing to tell it apart from; typing problems have their header in either case.
  for (const auto& section : sections_) {
    if (section.problems.empty()) continue;
    if (section.letter == "t") pending_.push_back({tr("While Typing"), nullptr, {}});
    else if (both) pending_.push_back({lastSectionTitle(m.lastActivity.get()), nullptr, {}});
    for (std::size_t i = 0; i < section.problems.size(); ++i)
      pending_.push_back({{}, &section.problems[i], section.letter + QString::number(i)});
  }
  rows_->addStretch();
  makeMoreRows();
}

QString ProblemsView::lastSectionTitle(WorkspaceContext::Activity activity) {
  switch (activity) {
    // A build, and any value not named here, falls through to "Last Build".
    case WorkspaceContext::Activity::simulation: return tr("Last Simulation");
    case WorkspaceContext::Activity::programming: return tr("Last Programming");
    case WorkspaceContext::Activity::build: break;
  }
  return tr("Last Build");
}

// Makes up to pageSize more rows and remembers in next_ where to go on. With 250 problems the
// calls make 100, 100 and 50 rows; a further call returns at once.
void ProblemsView::makeMoreRows() {
  if (!rows_ || next_ >= pending_.size()) return;
  // Inserting at the stretch's index pushes it down by one, so with five items in the layout the
  // first new row takes index 4 and the stretch moves to 5.
  const int stretch = rows_->count() - 1;  // rows go above the closing stretch
  int at = stretch;
  for (int madeNow = 0; next_ < pending_.size() && madeNow < pageSize; ++next_) {
    const auto& item = pending_[next_];
    if (!item.problem) {
      auto* header = secondary(textLabel(item.header, content_));
      header->setObjectName("sectionHeader");
      QFont font = header->font();
      font.setBold(true);
      font.setPointSizeF(font.pointSizeF() * 0.9);
      header->setFont(font);
      header->setContentsMargins(10, 8, 10, 2);
      rows_->insertWidget(at++, header);
      // Headers advance next_ but do not count towards the page, nor in made_.
      continue;
    }
    rows_->insertWidget(at++, makeRow(*item.problem, item.key));
    ++made_;
    ++madeNow;
  }
}

QWidget* ProblemsView::makeRow(const BuildDiagnostic& problem, const QString& key) {
  // The handler keeps its own copies of the key and the problem, so it does not depend on
  // sections_, which a rebuild empties.
  auto* row = new ClickableRow(
      [this, key, problem] {
        select(key);
        problems_.openRunFile(problem);
      },
      content_);
  row->setObjectName("problemRow_" + key);
  row->setToolTip(sentenceText(problem.message));
  // The selection is kept as a key such as "b0", so a row made by a later page or a rebuild gets
  // its highlight here. After a rebuild the key marks whichever problem now has that place.
  showSelected(row, key == selected_);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(10, 5, 10, 5);
  line->setSpacing(8);
  auto* symbol = symbolLabel(BuildPresentation::severitySymbol(problem.severity),
                             BuildPresentation::severityTone(problem.severity), row);
  line->addWidget(symbol, 0, Qt::AlignTop);
  auto* column = new QVBoxLayout;
  column->setSpacing(3);
  const QString location = qText(BuildPresentation::locationText(problem));
  const QString first = sentenceText(BuildPresentation::firstLine(problem.message));
  // An explained problem shows headline, advice and then the tool's own first line with its
  // location, in a fixed-width font. Without an explanation that first line becomes the headline,
  // with the location below it.
  if (const auto explanation = problems_.explainProblem(problem)) {
    auto* headline = textLabel(sentenceText(explanation->headline), row);
    headline->setObjectName("headline");
    QFont bold = headline->font();
    bold.setBold(true);
    headline->setFont(bold);
    column->addWidget(headline);
    column->addWidget(secondary(textLabel(sentenceText(explanation->advice), row)));
    auto* source = secondary(textLabel(location + ": " + first, row));
    source->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    column->addWidget(source);
    if (!explanation->fixes.empty()) {
      auto* fixes = new QHBoxLayout;
      fixes->setContentsMargins(0, 2, 0, 0);
      for (const auto& fix : explanation->fixes) {
        auto* button = new QPushButton(qText(fix.label()), row);
        button->setObjectName("fix");
        connect(button, &QPushButton::clicked, this, [this, fix] { perform(fix); });
        fixes->addWidget(button);
      }
      fixes->addStretch();
      column->addLayout(fixes);
    }
  } else {
    auto* message = textLabel(first, row);
    message->setObjectName("headline");
    column->addWidget(message);
    column->addWidget(secondary(textLabel(location, row)));
  }
  line->addLayout(column, 1);
  // No agent frees disk space or plugs a board in; without its CLI there
  // is no agent to ask.
  if (BuildPresentation::agentCanFix(problem) && hasAgent()) {
    auto* claude = new QPushButton(symbolGlyph("sparkles") + " " + tr("Fix with Claude"), row);
    claude->setObjectName("fixWithClaude");
    claude->setToolTip(tr("Opens the agent panel and asks Claude to fix this problem"));
    connect(claude, &QPushButton::clicked, this,
            [this, problem] { problems_.fixProblemsWithAgent({problem}); });
    line->addWidget(claude, 0, Qt::AlignTop);
  }
  return row;
}

bool ProblemsView::hasAgent() {
  // Looked for once, when a problem could first offer it; until then it may be there.
  auto& setup = Application::agentSetup();
  // A search already finished or still running is not started again. Until the result is in,
  // readiness decides alone, and anything but NotInstalled counts as present.
  if (!setup.hasChecked.get() && !setup.isChecking.get()) setup.refresh();
  return !std::holds_alternative<AgentSetup::NotInstalled>(setup.readiness.get());
}

void ProblemsView::showMessage(const std::string& message, const std::optional<ProblemFix>& fix) {
  auto* stack = new QVBoxLayout(content_);
  stack->setSpacing(10);
  // The stretches above and below share the free height and so centre the message.
  stack->addStretch();
  addMessage(stack, message, fix);
  stack->addStretch();
}

void ProblemsView::addMessage(QVBoxLayout* stack, const std::string& message, const std::optional<ProblemFix>& fix) {
  auto* label = new QLabel(symbolGlyph("exclamationmark.triangle.fill") + " " + sentenceText(message), content_);
  label->setObjectName("runError");
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  label->setAlignment(Qt::AlignCenter);
  QPalette red = label->palette();
  // Only the text colour of a copied palette changes; the copy also goes to toneColor().
  red.setColor(QPalette::WindowText, toneColor(BuildPresentation::Tone::red, red));
  label->setPalette(red);
  stack->addWidget(label);
  if (fix) {
    auto* button = new QPushButton(qText(fix->label()), content_);
    button->setObjectName("fix");
    connect(button, &QPushButton::clicked, this, [this, fix = *fix] { perform(fix); });
    stack->addWidget(button, 0, Qt::AlignHCenter);
  }
  const auto& m = *model_;
  // Offers to write a testbench only if the last activity was a simulation, the project has no
  // testbench and the hierarchy yields a module to write one for.
  if (m.lastActivity.get() == WorkspaceContext::Activity::simulation && simulation_.testbenches().empty())
    if (auto top = problems_.hierarchyTestbenchTarget()) {
      auto* write = new QPushButton(symbolGlyph("sparkles") + " " +
                                        tr("Write Testbench for \u201C%1\u201D with Claude").arg(qText(top->type)),
                                    content_);
      write->setObjectName("writeTestbench");
      connect(write, &QPushButton::clicked, this,
              [this, node = std::move(*top)] { problems_.writeTestbenchWithAgent(node); });
      stack->addWidget(write, 0, Qt::AlignHCenter);
    }
}

void ProblemsView::showEmpty() {
  const auto& m = *model_;
  // Judged by builds and simulations alone: if neither has a result, the text asks for a build,
  // whatever the last activity was.
  const bool none = !m.lastRun.get() && !m.lastSimulation.get();
  auto* stack = new QVBoxLayout(content_);
  stack->setSpacing(6);
  stack->addStretch();
  auto* title = secondary(
      new QLabel(symbolGlyph("checkmark.seal") + " " + (none ? tr("No Build Yet") : tr("No Problems")), content_));
  title->setObjectName("emptyTitle");
  QFont font = title->font();
  font.setBold(true);
  title->setFont(font);
  title->setAlignment(Qt::AlignCenter);
  stack->addWidget(title);
  const auto activity = m.lastActivity.get();
  const QString text = none ? tr("Build the project (Ctrl+B) to see errors and warnings here.")
                       : activity == WorkspaceContext::Activity::simulation
                           ? tr("The last simulation reported no errors or warnings.")
                       : activity == WorkspaceContext::Activity::programming
                           ? tr("The last programming run reported no errors or warnings.")
                           : tr("The last build reported no errors or warnings.");
  auto* description = secondary(new QLabel(text, content_));
  description->setObjectName("emptyText");
  description->setAlignment(Qt::AlignCenter);
  stack->addWidget(description);
  stack->addStretch();
}

void ProblemsView::perform(const ProblemFix& fix) {
  // When the problems model reports that it did not perform the fix, the settings open on the
  // toolchains tab, provided a callback was given.
  if (!problems_.performFix(fix) && openSettings_) openSettings_("toolchains");
}

void ProblemsView::select(const QString& key) {
  // Kept for rows not made yet: makeRow() compares their keys with it.
  selected_ = key;
  for (auto* row : content_->findChildren<ClickableRow*>()) showSelected(row, row->objectName() == "problemRow_" + key);
}

}  // namespace quarnel
