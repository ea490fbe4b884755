/*
 * Searches a text it doesn't own: text, selection, marks and edits all pass through the Target's
 * functions, so the same bar can serve different views. A change of the pattern or of a switch
 * leads to refreshCount, which marks and counts the matches, while step moves the selection from
 * match to match. Both build a new TextFinder from the fields through finder, and so do the
 * replace methods, so no compiled pattern outlives a call. The text is fetched again for each
 * operation too, and offsets are only good for the text they were found in.
 */
#include "editor/FindBar.hpp"

#include "editor/EditorColours.hpp"
#include "support/QtText.hpp"
#include "support/TextDocument.hpp"

#include <QApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace quarnel {

namespace {

QToolButton* toggle(const QString& text, const QString& tip, const char* name, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setText(text);
  button->setToolTip(tip);
  button->setCheckable(true);
  button->setObjectName(name);
  button->setAutoRaise(true);
  return button;
}

std::u16string text16(const QString& text) { return text.toStdU16String(); }

}  // namespace

FindBar::FindBar(Target target, QWidget* parent) : QWidget(parent), target_(std::move(target)) {
  setObjectName("findBar");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(6, 4, 6, 4);
  column->setSpacing(4);

  auto* findRow = new QHBoxLayout;
  findRow->setSpacing(4);
  search_ = new QLineEdit(this);
  search_->setObjectName("findField");
  search_->setPlaceholderText(tr("Find"));
  search_->setClearButtonEnabled(true);
  case_ = toggle("Aa", tr("Match Case"), "findMatchCase", this);
  word_ = toggle("W", tr("Whole Words"), "findWholeWord", this);
  regex_ = toggle(".*", tr("Regular Expression"), "findRegex", this);
  status_ = new QLabel(this);
  status_->setObjectName("findStatus");
  status_->setForegroundRole(QPalette::PlaceholderText);
  auto* previous = new QToolButton(this);
  previous->setText(QString::fromUtf8("\u2039"));
  previous->setToolTip(tr("Find Previous"));
  auto* next = new QToolButton(this);
  next->setText(QString::fromUtf8("\u203A"));
  next->setToolTip(tr("Find Next"));
  auto* done = new QPushButton(tr("Done"), this);
  findRow->addWidget(search_, 1);
  findRow->addWidget(case_);
  findRow->addWidget(word_);
  findRow->addWidget(regex_);
  findRow->addWidget(status_);
  findRow->addWidget(previous);
  findRow->addWidget(next);
  findRow->addWidget(done);
  column->addLayout(findRow);

  replaceRow_ = new QWidget(this);
  auto* replaceRow = new QHBoxLayout(replaceRow_);
  replaceRow->setContentsMargins(0, 0, 0, 0);
  replaceRow->setSpacing(4);
  replace_ = new QLineEdit(replaceRow_);
  replace_->setObjectName("replaceField");
  replace_->setPlaceholderText(tr("Replace"));
  auto* one = new QPushButton(tr("Replace"), replaceRow_);
  one->setObjectName("replaceOne");
  auto* all = new QPushButton(tr("Replace All"), replaceRow_);
  all->setObjectName("replaceAll");
  replaceRow->addWidget(replace_, 1);
  replaceRow->addWidget(one);
  replaceRow->addWidget(all);
  column->addWidget(replaceRow_);
  replaceRow_->hide();

  connect(search_, &QLineEdit::textChanged, this, &FindBar::refreshCount);
  connect(search_, &QLineEdit::returnPressed, this, &FindBar::findNext);
  // A switch changes what matches just as typing does, so it recounts at once.
  for (auto* button : {case_, word_, regex_}) connect(button, &QToolButton::toggled, this, &FindBar::refreshCount);
  connect(previous, &QToolButton::clicked, this, &FindBar::findPrevious);
  connect(next, &QToolButton::clicked, this, &FindBar::findNext);
  connect(done, &QPushButton::clicked, this, &FindBar::close);
  connect(one, &QPushButton::clicked, this, &FindBar::replaceOne);
  connect(all, &QPushButton::clicked, this, &FindBar::replaceAll);
  // Key presses in the view don't pass through the bar, so it listens for Escape there with an
  // event filter.
  if (target_.view) target_.view->installEventFilter(this);
  // An explicit hide keeps the bar closed when its parent is shown.
  hide();
}

// The count runs even when the search text is the old one: close took the marks away, and an
// unchanged field sends no textChanged to bring them back.
void FindBar::showFind(bool withReplace) {
  show();
  replaceRow_->setVisible(withReplace && target_.replace);
  search_->setFocus();
  search_->selectAll();
  refreshCount();
}

// The marks go before the keyboard returns to the view. The search text stays in its field,
// selected by the next showFind so that typing replaces it.
void FindBar::close() {
  hide();
  if (target_.mark) target_.mark({});
  if (target_.focusView) target_.focusView();
}

QList<QTextEdit::ExtraSelection> FindBar::marks(QTextDocument* document, const std::vector<std::pair<int, int>>& spans,
                                                bool dark) {
  QTextCharFormat format;
  format.setBackground(EditorColours::findMatch(dark));
  QList<QTextEdit::ExtraSelection> marks;
  // Of 6000 spans the first 5000 are marked. The count in the status comes from the full list of
  // matches and still says 6000.
  for (std::size_t i = 0; i < spans.size() && i < markedMatches; ++i) {
    QTextEdit::ExtraSelection mark;
    mark.cursor = QTextCursor(document);
    mark.cursor.setPosition(spans[i].first);
    // Keeping the anchor at the first position makes the cursor select the span; a plain move
    // would leave nothing to colour.
    mark.cursor.setPosition(spans[i].second, QTextCursor::KeepAnchor);
    mark.format = format;
    marks.append(mark);
  }
  return marks;
}

// A closed bar skips the search, so edits made while it is hidden cost nothing here.
void FindBar::refresh() {
  if (isVisible()) refreshCount();
}

void FindBar::keyPressEvent(QKeyEvent* event) {
  // This takes Escape from the bar's own fields, which pass on keys they don't use; eventFilter
  // takes it from the view.
  if (event->key() == Qt::Key_Escape) return close();
  QWidget::keyPressEvent(event);
}

bool FindBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == target_.view && event->type() == QEvent::KeyPress && isVisible()) {
    const auto* key = static_cast<QKeyEvent*>(event);
    // Only a bare Escape closes from the view; with a modifier it goes on to the view.
    if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
      close();
      // Returning true ends the event here, so the view doesn't act on the same key press.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// On failure the reason is already in the status when nothing is returned, so callers just leave
// and must not write a message of their own over it.
std::optional<TextFinder> FindBar::finder() {
  auto made = TextFinder::make(text16(search_->text()),
                               {case_->isChecked(), word_->isChecked(), regex_->isChecked()});
  if (!made) {
    status_->setText(sentenceText(made.error().message()));
    return std::nullopt;
  }
  return std::move(*made);
}

// Each way out sets both the marks and the status, so marks of an earlier pattern never stay
// beside a newer message. An empty field is handled before a finder is made and counts as no
// search, not as a failure.
void FindBar::refreshCount() {
  const auto mark = [this](const std::vector<TextFinder::Match>& matches) {
    if (target_.mark) target_.mark(matches);
  };
  if (search_->text().isEmpty()) {
    mark({});
    return status_->clear();
  }
  const auto made = finder();
  if (!made) return mark({});
  const auto matches = made->findAll(target_.text());
  if (!matches) {
    mark({});
    return status_->setText(QString::fromStdString(matches.error().message()));
  }
  mark(*matches);
  status_->setText(matches->empty()       ? tr("No matches")
                   : matches->size() == 1 ? tr("1 match")
                                          : tr("%1 matches").arg(matches->size()));
}

// With [4, 7) selected, the forward search starts at 5: it passes the match already selected but
// can still find one that overlaps it. With only a caret at 4 it starts at 4, so a match right at
// the caret counts.
void FindBar::step(bool forward) {
  if (search_->text().isEmpty()) return;
  const auto made = finder();
  if (!made) return;
  const auto [from, to] = target_.selection();
  const auto text = target_.text();
  const auto found = forward ? made->next(text, to > from ? from + 1 : from) : made->previous(text, from);
  if (!found) return status_->setText(QString::fromStdString(found.error().message()));
  // There are two levels of result: the outer one fails when the search itself can't run, the
  // inner one is empty when it ran and found nothing.
  if (!*found) return status_->setText(tr("No matches"));
  // The view shows the match, and the keyboard stays where it was: Return
  // in the field finds the next one rather than typing over this one.
  QPointer<QWidget> typing = isAncestorOf(QApplication::focusWidget()) ? QApplication::focusWidget() : nullptr;
  target_.select((*found)->location, (*found)->location + (*found)->length);
  // The QPointer turns null if the widget is destroyed while the target selects, so focus is never
  // given to a dead one.
  if (typing) typing->setFocus();
}

void FindBar::findNext() { step(true); }

void FindBar::findPrevious() { step(false); }

// Without a selection the search text stays as it was. The offsets must lie within the text
// fetched here, as substr throws when the start is past the end.
void FindBar::useSelection() {
  const auto [from, to] = target_.selection();
  if (to <= from) return;
  const auto text = target_.text();
  search_->setText(QString::fromStdU16String(text.substr(std::size_t(from), std::size_t(to - from))));
}

// Replaces at most one match, then moves on. When the selection is no match, as on the first press
// after typing a pattern, it only finds the next one.
void FindBar::replaceOne() {
  if (!target_.replace || search_->text().isEmpty()) return;
  const auto made = finder();
  if (!made) return;
  const auto text = target_.text();
  const auto [from, to] = target_.selection();
  // The selection is replaced when it is a match; then the next one is found.
  const auto matches = made->findAll(text);
  if (!matches) return status_->setText(QString::fromStdString(matches.error().message()));
  // Start and length must both agree: for a match at 4 of length 3, selecting [4, 7) replaces it,
  // while [4, 6) does not.
  const TextFinder::Match selected{from, to - from};
  if (std::ranges::find(*matches, selected) != matches->end()) {
    // The new text is worked out before the edit, while the offsets of the match still fit the
    // text they came from.
    const auto with = made->replacement(text, selected, text16(replace_->text()));
    if (!with) return status_->setText(QString::fromStdString(with.error().message()));
    target_.replace({{from, to - from, *with}});
    // The caret goes behind the inserted text, so the search goes on after it. Putting 5 units in
    // at 4 leaves the caret at 9, and a replacement that contains the pattern isn't found again
    // straight away.
    target_.select(from + std::int64_t(with->size()), from + std::int64_t(with->size()));
  }
  findNext();
  // The edit changed the text, so the marks and the count are made again from its new state.
  refreshCount();
}

// Every match is found in the unchanged text and handed over in one call. Applying them one by one
// would shift the offsets of those still to come.
void FindBar::replaceAll() {
  if (!target_.replace || search_->text().isEmpty()) return;
  const auto made = finder();
  if (!made) return;
  const auto found = made->replacements(target_.text(), text16(replace_->text()));
  if (!found) return status_->setText(QString::fromStdString(found.error().message()));
  std::vector<LineDiff::Edit> edits;
  for (const auto& replacement : *found)
    edits.push_back({replacement.match.location, replacement.match.length, replacement.text});
  if (!edits.empty()) target_.replace(std::move(edits));
  if (target_.mark) target_.mark({});
  // Written last, so that a recount during the edit can't replace it. With no match it reads "0
  // replaced".
  status_->setText(tr("%1 replaced").arg(found->size()));
}

}  // namespace quarnel
