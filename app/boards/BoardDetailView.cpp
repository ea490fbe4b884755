/*
 * Builds a read-only page for one library entry, wholly in the constructor; no method refreshes it
 * later, so a changed board needs a new view. The sections are laid out from top to bottom: header
 * with action buttons, facts, clocks, signals and issues. The header, id and part are present for
 * every board, while the other facts and sections appear only when the entry has something for
 * them. The buttons keep their own copies of `perform`, or of the file's path, and so work after
 * the constructor's arguments are gone.
 */
#include "boards/BoardDetailView.hpp"
#include "support/LinkColour.hpp"

#include "build/BuildLook.hpp"
#include "workspace/BoardLibraryModel.hpp"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace quarnel {

namespace {

// Plain text is set explicitly because QLabel otherwise guesses the format, and a board value such
// as "<b>x</b>" would be drawn as markup.
QLabel* selectable(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  label->setTextInteractionFlags(Qt::TextSelectableByMouse);
  label->setWordWrap(true);
  return label;
}

QLabel* mono(const QString& text, QWidget* parent) {
  auto* label = selectable(text, parent);
  label->setFont(fixedFont());
  return label;
}

}  // namespace

// Shared by every view. The button's handler looks it up at click time, so a replacement also
// takes effect for views that already exist.
std::function<void(const QString&)> BoardDetailView::reveal = [](const QString& path) { revealFile(path); };

std::optional<QUrl> BoardDetailView::documentationLink(const std::string& text) {
  // Strict parsing turns malformed text into an invalid URL instead of repairing it.
  const QUrl url(qText(text), QUrl::StrictMode);
  // Only web pages open from a pack's board file: no file:, no other
  // program's scheme.
  const auto scheme = url.scheme().toLower();
  // The host test catches text that has a web scheme but names no server, such as "https:manual".
  // "docs/board.pdf" has no scheme and fails the scheme test.
  if (!url.isValid() || (scheme != "http" && scheme != "https") || url.host().isEmpty()) return std::nullopt;
  return url;
}

QString BoardDetailView::frequencyText(double megahertz) {
  // The shortest form uses the fewest digits that read back as the same double, so 33.333 isn't
  // shown with a tail of rounding digits. A German locale gives "12,5" for 12.5.
  return QLocale().toString(megahertz, 'g', QLocale::FloatingPointShortest);
}

// `entry` is moved into entry_ first, so the body must read entry_ and not the parameter. The view
// keeps no pointer to the database; it is used only while the page is built.
BoardDetailView::BoardDetailView(BoardLibrary::Entry entry, const DeviceDatabase* database,
                                 std::function<void(Action)> perform, QWidget* parent)
    : QScrollArea(parent), entry_(std::move(entry)) {
  setObjectName("boardDetail");
  // Lets the content follow the viewport's width, which the word-wrapped labels need to wrap
  // instead of forcing a sideways scroll.
  setWidgetResizable(true);
  setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget(this);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(18);
  const auto& board = entry_.board;

  // Header: name, vendor and revision, origin; the actions on the right.
  auto* header = new QHBoxLayout;
  auto* names = new QVBoxLayout;
  names->setSpacing(4);
  auto* title = new QLabel(qText(board.name), content);
  title->setObjectName("boardTitle");
  QFont big = title->font();
  big.setPointSizeF(big.pointSizeF() * 1.5);
  big.setWeight(QFont::DemiBold);
  title->setFont(big);
  names->addWidget(title);
  // The dot belongs to the revision, so a board without one shows the bare vendor.
  names->addWidget(secondaryLabel(qText(board.vendor + (board.revision ? " \u00B7 " + *board.revision : "")), content));
  auto* source = secondaryLabel(qText(BoardLibraryModel::sourceLabel(entry_.source)), content);
  source->setObjectName("boardSource");
  names->addWidget(source);
  header->addLayout(names, 1);
  // A board that isn't the user's own offers Duplicate alone.
  const bool mine = entry_.source.isUser();
  // Captures the constructor's locals by reference, so it may be used only in here. The action
  // handed in outlives the constructor and must own what it uses, which is why the callers capture
  // by value. The button is returned so that a caller can add a tooltip.
  const auto addButton = [&](const QString& text, const char* name, std::function<void()> action) {
    auto* button = new QPushButton(text, content);
    button->setObjectName(name);
    connect(button, &QPushButton::clicked, this, std::move(action));
    header->addWidget(button, 0, Qt::AlignTop);
    return button;
  };
  if (mine) {
    addButton(tr("Edit…"), "edit", [perform] { perform(Action::edit); });
    addButton(tr("Show in File Manager"), "showInFileManager",
              [path = qText(entry_.url.string())] { reveal(path); });
  }
  addButton(tr("Duplicate…"), "duplicate", [perform] { perform(Action::duplicate); })
      ->setToolTip(tr("Make an editable copy among your boards"));
  if (mine) addButton(tr("Delete…"), "delete", [perform] { perform(Action::remove); });
  column->addLayout(header);

  // Facts.
  auto* facts = new QGridLayout;
  facts->setHorizontalSpacing(12);
  facts->setVerticalSpacing(6);
  int row = 0;
  // Puts a name and its value on one grid row; `row` advances with the second cell, so a skipped
  // fact leaves no gap. The value's object name is the translated label, so finding it by name
  // depends on the interface language.
  const auto fact = [&](const QString& label, QWidget* value) {
    auto* name = secondaryLabel(label, content);
    name->setAlignment(Qt::AlignRight | Qt::AlignTop);
    value->setObjectName(label);
    facts->addWidget(name, row, 0, Qt::AlignRight | Qt::AlignTop);
    facts->addWidget(value, row++, 1);
  };
  fact(tr("ID"), mono(qText(board.id), content));
  fact(tr("Part"), selectable(qText(BoardLibraryModel::partSummary(board.target, database)), content));
  if (board.programmer) {
    // Joined for reading only: a single space separates the arguments, and one that contains
    // spaces isn't quoted.
    std::string line = board.programmer->tool;
    for (const auto& argument : board.programmer->args) line += " " + argument;
    fact(tr("Programmer"), mono(qText(line), content));
  }
  if (!board.usb.empty()) {
    QStringList lines;
    // One line per match, for example 0x0403:0x6010 followed by the product name in curly quotes
    // when there is one.
    for (const auto& match : board.usb)
      lines << qText(match.vid + ":" + match.pid + (match.product ? " \u201C" + *match.product + "\u201D" : ""));
    fact(tr("USB"), selectable(lines.join('\n'), content));
  }
  // Documentation text that documentationLink refuses gets no row at all.
  if (board.documentation)
    if (const auto link = documentationLink(*board.documentation)) {
      auto* label = new QLabel(content);
      label->setTextFormat(Qt::RichText);
      // Both parts are escaped because this label is rich text: a quote or angle bracket in the
      // board's text could otherwise end the attribute or start a tag.
      LinkColour::setText(label, QString("<a href=\"%1\">%2</a>")
                                     .arg(link->toString(QUrl::FullyEncoded).toHtmlEscaped(),
                                          qText(*board.documentation).toHtmlEscaped()));
      label->setOpenExternalLinks(true);
      fact(tr("Documentation"), label);
    }
  if (board.note) fact(tr("Note"), secondaryLabel(qText(*board.note), content));
  // Spare width goes to the values, so the names stay next to them.
  facts->setColumnStretch(1, 1);
  column->addLayout(facts);

  if (!board.clocks.empty()) {
    auto* clocks = new QVBoxLayout;
    clocks->setSpacing(6);
    clocks->addWidget(headlineLabel(tr("Clocks"), content));
    for (const auto& clock : board.clocks)
      clocks->addWidget(mono(qText(clock.name + "  \u00B7  " + clock.pin + "  \u00B7  ") +
                                 frequencyText(clock.frequencyMHz) + " MHz",
                             content));
    column->addLayout(clocks);
  }

  if (!board.signals.empty()) {
    column->addWidget(headlineLabel(tr("Signals"), content));
    auto* table = new QGridLayout;
    table->setObjectName("signals");
    table->setHorizontalSpacing(16);
    table->setVerticalSpacing(3);
    int line = 0;
    int cell = 0;
    for (const auto& name : {tr("Name"), tr("Pin"), tr("Group"), tr("Label"), tr("Active Low")})
      table->addWidget(secondaryLabel(name, content), line, cell++, Qt::AlignLeft);
    for (const auto& signal : board.signals) {
      ++line;
      table->addWidget(mono(qText(signal.name), content), line, 0);
      table->addWidget(mono(qText(signal.pin), content), line, 1);
      table->addWidget(secondaryLabel(qText(signal.group.value_or("")), content), line, 2);
      table->addWidget(secondaryLabel(qText(signal.label.value_or("")), content), line, 3);
      // A missing activeLow and an explicit false look the same, an empty cell.
      const bool low = signal.activeLow.value_or(false);
      auto* check = secondaryLabel(low ? symbolGlyph("checkmark") : QString(), content);
      // Gives screen readers words in place of the bare glyph.
      check->setAccessibleName(low ? tr("Active low") : QString());
      table->addWidget(check, line, 4);
    }
    // Column 5 holds nothing; it takes the spare width so that the five real columns stay together
    // on the left.
    table->setColumnStretch(5, 1);
    column->addLayout(table);
  }

  if (!entry_.issues.empty()) {
    auto* notes = new QVBoxLayout;
    notes->setSpacing(4);
    notes->addWidget(headlineLabel(tr("Notes"), content));
    for (const auto& issue : entry_.issues) {
      auto* label = tintedLabel(new QLabel(symbolGlyph("exclamationmark.triangle") + " " + qText(issue.message()), content),
                                BuildPresentation::Tone::orange);
      label->setWordWrap(true);
      label->setTextFormat(Qt::PlainText);
      notes->addWidget(label);
    }
    column->addLayout(notes);
  }
  // Takes the leftover height, so a short board stays at the top of the page.
  column->addStretch();
  setWidget(content);
}

}  // namespace quarnel
