/*
 * Lays out a build comparison as labels, once, in the constructor; another comparison needs
 * another view. BuildChangesSection supplies the rows, texts and tones, and the code here arranges
 * them. Below the headline and the date comes either a single line saying that there is nothing to
 * show, or the grid of changes followed by any problems and changed settings.
 */
#include "build/BuildChangesView.hpp"

#include "build/BuildLook.hpp"
#include "support/Date.hpp"
#include "workspace/BuildChangesSection.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace quarnel {

namespace {

QLabel* fixedLabel(const std::string& text, QWidget* parent) {
  auto* label = new QLabel(qText(text), parent);
  label->setFont(fixedFont());
  return label;
}

// Fills one grid line per row: symbol, name, values and change in columns 0 to 3. Sharing one grid
// keeps the columns aligned across rows.
void addRows(const BuildComparison& comparison, QGridLayout* grid, QWidget* parent) {
  int r = 0;
  for (const auto& row : BuildChangesSection::rows(comparison)) {
    auto* symbol = symbolLabel(row.symbol, row.tone, parent);
    symbol->setToolTip(qText(row.symbolHelp));
    grid->addWidget(symbol, r, 0);
    auto* name = fixedLabel(row.name, parent);
    name->setObjectName("changeName");
    name->setToolTip(qText(row.nameHelp));
    grid->addWidget(name, r, 1);
    auto* values = fixedLabel(row.values, parent);
    values->setObjectName("changeValues");
    grid->addWidget(values, r, 2);
    grid->addWidget(tintedLabel(fixedLabel(row.change, parent), row.changeTone), r, 3);
    ++r;
  }
  // Column 4 holds no widget. It takes the spare width, so the four columns before it stay
  // together on the left.
  grid->setColumnStretch(4, 1);
}

QWidget* problemLine(const BuildChangesSection::ProblemLine& line, QWidget* parent) {
  auto* widget = new QWidget(parent);
  auto* layout = new QHBoxLayout(widget);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  // Aligned to the top, so the symbol stays beside the first line when the message wraps.
  layout->addWidget(symbolLabel(line.symbol, line.tone, widget), 0, Qt::AlignTop);
  // A resolved problem gets the secondary style, so the remaining ones stand out.
  auto* message = line.resolved ? secondaryLabel(qText(line.message), widget) : new QLabel(qText(line.message), widget);
  message->setObjectName("changeProblem");
  message->setWordWrap(true);
  // With a line spacing of 16 the limit is 16 * 2 + 2 = 34 pixels; longer text is cut off.
  message->setMaximumHeight(message->fontMetrics().lineSpacing() * 2 + 2);  // at most two lines
  layout->addWidget(message, 1);
  widget->setToolTip(qText(line.help));
  return widget;
}

}  // namespace

BuildChangesView::BuildChangesView(const BuildComparison& comparison, QWidget* parent) : QWidget(parent) {
  setObjectName("changesSection");
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(6);
  stack->addWidget(headlineLabel(tr("Changes"), this));
  auto* date = secondaryLabel(qText(BuildChangesSection::comparedWith(comparison)), this);
  date->setObjectName("changesDate");
  stack->addWidget(date);
  // When there is such a text, the constructor ends here, without grid, problems or settings.
  if (const auto empty = BuildChangesSection::emptyText(comparison)) {
    auto* none = secondaryLabel(qText(std::string(*empty)), this);
    none->setObjectName("noChanges");
    stack->addWidget(none);
    return;
  }
  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(4);
  addRows(comparison, grid, this);
  stack->addLayout(grid);
  // The layout is made only when there are lines, so no empty one takes up spacing in the stack.
  if (const auto lines = BuildChangesSection::problemLines(comparison); !lines.empty()) {
    auto* problems = new QVBoxLayout;
    problems->setSpacing(2);
    for (const auto& line : lines) problems->addWidget(problemLine(line, this));
    stack->addLayout(problems);
  }
  if (const auto settings = BuildChangesSection::settingsChanges(comparison); !settings.empty()) {
    std::string text;
    // The separator goes before each change but the first, while text is still empty: "a" and "b"
    // become "a · b".
    for (const auto& change : settings) text += (text.empty() ? "" : " \u00B7 ") + change;
    stack->addWidget(secondaryLabel(qText(text), this));
  }
}

}  // namespace quarnel
