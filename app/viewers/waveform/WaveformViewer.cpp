/*
 * Shows a dump's signals on a canvas under a toolbar and four bars that appear while they have
 * something to tell. The document holds the state: canvas callbacks and buttons change its fields,
 * the fields' observers call sync(), and sync() copies the document back into the canvas rows, the
 * toolbar and the bars. The view's span goes the other way, from the canvas into the document to
 * be saved, and comes back as a restored viewport until the canvas has applied it. The share of
 * the dump read so far bypasses sync() and refreshes the progress displays alone.
 */
#include "viewers/waveform/WaveformViewer.hpp"

#include "support/FileChooser.hpp"
#include "support/ListText.hpp"
#include "support/QuotedName.hpp"
#include "support/StatusColours.hpp"

#include "support/QtMainExecutor.hpp"
#include "support/QtText.hpp"
#include "viewers/ViewerControls.hpp"
#include "viewers/waveform/AnalogRangeSheet.hpp"
#include "viewers/waveform/WaveformCanvas.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace quarnel {

namespace {

// SP_CustomBase stands for "no icon" here: such a button shows its text. With a real icon the text
// is still handed over, but the button style hides it.
QToolButton* toolButton(QWidget* parent, const QString& text, const QString& help, QStyle::StandardPixmap icon) {
  auto* button = viewerToolButton(parent, text, help);
  if (icon != QStyle::SP_CustomBase) {
    button->setIcon(parent->style()->standardIcon(icon));
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
  }
  return button;
}

// A plain frame line is painted in the widget's foreground colour, so the style sheet's `color` is
// what tints it; palette(mid) takes the tint from the palette instead of a fixed colour.
QFrame* divider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Plain);
  line->setStyleSheet("color: palette(mid);");
  return line;
}

// A warning bar shows while it has something to say.
void showWarningBar(QWidget* bar, QWidget* divider, QLabel* status, const QString& text) {
  // The divider goes with its bar; left visible alone it would double the line of the bar above.
  bar->setVisible(!text.isEmpty());
  divider->setVisible(!text.isEmpty());
  status->setText(text);
}

}  // namespace

// Multiplies ticks by the femtoseconds in one of them: at 1 ns per tick, 5 ticks hand 5,000,000 to
// the formatter. The product is a double, so tick counts above 2^53 may be rounded.
QString WaveformViewer::timeText(const Waveform& waveform, std::uint64_t ticks) {
  return QString::fromStdString(formatSignificant(waveform.timescale.femtosecondsPerTime() * double(ticks)));
}

// Builds every widget first, then wires the canvas, then observes the document, and fills the
// widgets last. sync() writes to the labels, bars and canvas without null checks, so a new widget
// it touches has to be created before the final call.
WaveformViewer::WaveformViewer(std::shared_ptr<WaveformDocument> document, QWidget* parent)
    : QWidget(parent), document_(std::move(document)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* toolbar = new QWidget(this);
  auto* row = new QHBoxLayout(toolbar);
  row->setContentsMargins(10, 5, 10, 5);
  row->setSpacing(10);
  addButton_ = toolButton(toolbar, tr("Add Signals"), tr("Show more signals of the simulation"), QStyle::SP_CustomBase);
  // The button has no action of its own, so a press opens the menu at once.
  addButton_->setPopupMode(QToolButton::InstantPopup);
  addMenu_ = new QMenu(addButton_);
  addButton_->setMenu(addMenu_);
  // Built when shown, so it always lists the waveform of the moment.
  connect(addMenu_, &QMenu::aboutToShow, this, &WaveformViewer::fillAddMenu);
  // The help is left empty because showToolbar() sets these two tooltips, whose wording depends on
  // whether a signal is selected.
  previous_ = toolButton(toolbar, QStringLiteral("\u2039"), {}, QStyle::SP_ArrowLeft);
  next_ = toolButton(toolbar, QStringLiteral("\u203a"), {}, QStyle::SP_ArrowRight);
  connect(previous_, &QToolButton::clicked, this, [this] { document_->jumpToChange(false); });
  connect(next_, &QToolButton::clicked, this, [this] { document_->jumpToChange(true); });
  compare_ = toolButton(toolbar, tr("Compare With\u2026"),
                        tr("Line this waveform up with another one (a capture with its simulation) and find where "
                           "they part"),
                        QStyle::SP_CustomBase);
  // Kept so that showToolbar() can put the normal tooltip back after the one shown while the dump
  // is partly read.
  compareHelp_ = compare_->toolTip();
  connect(compare_, &QToolButton::clicked, this, &WaveformViewer::compareWith);
  // The chooser is a replaceable function, read when the button is clicked; this default opens the
  // file dialog.
  chooseComparisonFile = [this] { return askForComparisonFile(); };
  reloadError_ = new QLabel(toolbar);
  StatusColours::tint(reloadError_, StatusColours::Tone::warning);
  cursor_ = new QLabel(toolbar);
  marker_ = new QLabel(toolbar);
  marker_->setToolTip(tr("\u21e7-click sets the marker, Esc removes it"));
  distance_ = new QLabel(toolbar);
  distance_->setToolTip(tr("Time from the marker to the cursor"));
  for (QLabel* label : {cursor_, marker_}) label->setForegroundRole(QPalette::PlaceholderText);
  auto* zoomOut = toolButton(toolbar, QStringLiteral("\u2212"), tr("Zoom out (\u2212)"), QStyle::SP_CustomBase);
  auto* zoomIn = toolButton(toolbar, QStringLiteral("+"), tr("Zoom in (+)"), QStyle::SP_CustomBase);
  auto* fit = toolButton(toolbar, tr("Fit"), tr("Show the whole simulation (0)"), QStyle::SP_CustomBase);
  row->addWidget(addButton_);
  row->addWidget(previous_);
  row->addWidget(next_);
  row->addWidget(compare_);
  row->addStretch(1);
  row->addWidget(reloadError_);
  row->addWidget(cursor_);
  row->addWidget(marker_);
  row->addWidget(distance_);
  row->addWidget(zoomOut);
  row->addWidget(zoomIn);
  row->addWidget(fit);
  column->addWidget(toolbar);
  column->addWidget(divider(this));
  // Each bar is followed by its own divider, and the two are shown and hidden together.
  comparisonBar_ = makeComparisonBar();
  comparisonDivider_ = divider(this);
  column->addWidget(comparisonBar_);
  column->addWidget(comparisonDivider_);
  readingBar_ = makeReadingBar();
  readingDivider_ = divider(this);
  column->addWidget(readingBar_);
  column->addWidget(readingDivider_);
  skippedBar_ = makeSkippedBar();
  skippedDivider_ = divider(this);
  column->addWidget(skippedBar_);
  column->addWidget(skippedDivider_);
  unshownBar_ = makeUnshownBar();
  unshownDivider_ = divider(this);
  column->addWidget(unshownBar_);
  column->addWidget(unshownDivider_);

  content_ = new QStackedWidget(this);
  canvas_ = new WaveformCanvas(content_);
  failure_ = new QLabel(content_);
  failure_->setAlignment(Qt::AlignCenter);
  failure_->setWordWrap(true);
  // The failure page is written as HTML, so text put into it has to be escaped, as showContent()
  // does with the error.
  failure_->setTextFormat(Qt::RichText);
  auto* waiting = new QWidget(content_);
  auto* waitingLayout = new QVBoxLayout(waiting);
  progress_ = new QProgressBar(waiting);
  // An empty range makes the bar run as busy, until showReading() has a share to show.
  progress_->setRange(0, 0);
  progress_->setMaximumWidth(200);
  progress_->setTextVisible(false);
  progressText_ = new QLabel(waiting);
  progressText_->setForegroundRole(QPalette::PlaceholderText);
  waitingLayout->addStretch(1);
  waitingLayout->addWidget(progress_, 0, Qt::AlignCenter);
  waitingLayout->addWidget(progressText_, 0, Qt::AlignCenter);
  waitingLayout->addStretch(1);
  // The order of these three calls fixes the page numbers showContent() uses: 0 is the canvas, 1
  // the failure, 2 the progress page.
  content_->addWidget(canvas_);
  content_->addWidget(failure_);
  content_->addWidget(waiting);
  column->addWidget(content_, 1);

  // The two steps are inverses, 1.5 times 2/3 being 1, so one zoom in and one zoom out bring back
  // the same scale.
  connect(zoomOut, &QToolButton::clicked, this, [this] { canvas_->zoom(2.0 / 3.0); });
  connect(zoomIn, &QToolButton::clicked, this, [this] { canvas_->zoom(1.5); });
  connect(fit, &QToolButton::clicked, this, [this] { canvas_->fitAll(); });
  connectCanvas();

  auto& d = *document_;
  // Any change to a followed field runs the whole of sync(), which rebuilds the rows from scratch,
  // so it need not know which field changed. The subscriptions are kept as long as the viewer.
  const auto follow = [this](auto& field) { subscriptions_.push_back(field.observe([this] { sync(); })); };
  follow(d.waveform);
  follow(d.isLoading);
  follow(d.error);
  follow(d.shown);
  follow(d.radixes);
  follow(d.displays);
  follow(d.editingRange);
  follow(d.selected);
  follow(d.unshownRows);
  follow(d.cursor);
  follow(d.marker);
  follow(d.comparison);
  follow(d.comparisonError);
  // The share read moves the bars only.
  subscriptions_.push_back(d.readShare.observe([this] { showReading(); }));
  // The document may already hold a waveform, an error or a saved view when the viewer opens, so
  // its present state is shown without waiting for a change.
  sync();
}

WaveformViewer::~WaveformViewer() = default;

// A row past the end gives nullopt. The remove, radix and display callbacks then do nothing, while
// the select and edit-range callbacks store it, which clears their field.
std::optional<std::string> WaveformViewer::pathOf(std::size_t row) const {
  const auto& shown = *document_->shown;
  if (row >= shown.size()) return std::nullopt;
  return shown[row];
}

// The callbacks that change signals, cursor or marker write to the document and leave the canvas
// alone; the new state reaches the canvas through sync(). Setting canvas fields here as well would
// give the state two sources.
void WaveformViewer::connectCanvas() {
  auto& d = *document_;
  canvas_->onCursor = [&d](std::uint64_t t) { d.setCursor(t); };
  canvas_->onMarker = [&d](std::optional<std::uint64_t> t) { d.setMarker(t); };
  canvas_->onSelect = [this](std::optional<std::size_t> row) {
    document_->selected.set(row ? pathOf(*row) : std::nullopt);
  };
  canvas_->onMove = [&d](std::size_t from, std::size_t to) { d.moveSignal(from, to); };
  canvas_->onRemove = [this](std::size_t row) {
    if (const auto path = pathOf(row)) document_->removeSignal(*path);
  };
  canvas_->onRadix = [this](std::size_t row, ValueFormat::Radix radix) {
    if (const auto path = pathOf(row)) document_->setRadix(radix, *path);
  };
  canvas_->onDisplay = [this](std::size_t row, std::optional<WaveformSavedView::Display> display) {
    if (const auto path = pathOf(row)) document_->setDisplay(display, *path);
  };
  canvas_->onEditRange = [this](std::size_t row) { document_->editingRange.set(pathOf(row)); };
  canvas_->onJump = [&d](bool forward) { d.jumpToChange(forward); };
  canvas_->onSummarized = [this] { showReading(); };
  canvas_->onViewportChange = [this](const WaveformViewport& viewport) {
    auto& d = *document_;
    // A fitted view keeps no span, so that it fits what it is shown next:
    // a view saved while a large dump's first part showed opens fitted to
    // the whole dump, not to that part.
    auto kept = canvas_->showsFit() ? std::nullopt : std::optional(viewport);
    // An unchanged span returns early, so repeated reports of the same view schedule no save.
    if (d.viewport == kept) return;
    d.viewport = std::move(kept);
    d.scheduleSave();
  };
  // Until this clears it, every sync() hands the restored span to the canvas again; left set, it
  // would be offered once more after the user had zoomed or scrolled away from it.
  canvas_->onRestoredViewportApplied = [&d] { d.restoredViewport.reset(); };
}

// Copies the whole document state into the canvas and the bars. The restored span and the reading
// flag are set before setWaveform(), and the rows, marker and cursor before rowsChanged(), so that
// both calls find the new state in place. The bars come last, as showReading() asks the canvas
// what it is drawing.
void WaveformViewer::sync() {
  auto& d = *document_;
  if (d.restoredViewport)
    canvas_->restoredViewport = std::pair{d.restoredViewport->start, d.restoredViewport->ticksPerPoint};
  // A waveform after a part continues it.
  const bool afterPart = std::exchange(canvas_->reading, d.showsPart());
  // The waveforms are compared by pointer, so a sync() for a moved cursor or a new selection
  // doesn't load the same waveform again. `afterPart` is the reading flag as it stood before this
  // call, since the exchange has already stored the new one.
  if (canvas_->waveform() != *d.waveform) canvas_->setWaveform(*d.waveform, afterPart);
  // These vectors run in parallel: one index means the same row in all four. A path that finds no
  // variable adds to none of them, which keeps them the same length.
  canvas_->signals.clear();
  canvas_->radixes.clear();
  canvas_->displays.clear();
  canvas_->values.clear();
  canvas_->selectedRow.reset();
  const auto& shown = *d.shown;
  if (const auto& waveform = *d.waveform) {
    auto found = waveform->findVariables(shown);
    for (std::size_t i = 0; i < shown.size(); ++i) {
      auto& variable = found[i];
      if (!variable) continue;
      // The size is taken before this signal is pushed, so it is the row the signal is about to
      // get. If a path is listed twice, its first row counts as selected.
      if (*d.selected == shown[i] && !canvas_->selectedRow) canvas_->selectedRow = canvas_->signals.size();
      canvas_->radixes.push_back(d.radix(shown[i]));
      canvas_->displays.push_back(d.display(shown[i]));
      canvas_->values.push_back(d.valueAtCursor(*variable));
      // Moved last, because valueAtCursor() above still reads the variable.
      canvas_->signals.push_back(std::move(*variable));
    }
  }
  canvas_->marker = *d.marker;
  canvas_->setCursorTime(*d.cursor);
  canvas_->rowsChanged();
  showContent();
  showToolbar();
  showComparison();
  showReading();
  showSkipped();
  showUnshown();
  // The sheet runs an event loop of its own, so it is opened from the main loop after sync() and
  // the observer that called it have returned. Several timers may be queued before the first
  // fires; editRange() checks the flag again and lets one sheet through.
  if (*d.editingRange && !editingRange_) QTimer::singleShot(0, this, &WaveformViewer::editRange);
}

// A waveform outranks an error: when a reload fails, the old waveform stays on show and the error
// goes to the toolbar. The failure page needs an error and no waveform, and with neither the
// progress page shows.
void WaveformViewer::showContent() {
  const auto& d = *document_;
  if (*d.waveform) {
    content_->setCurrentIndex(0);
  } else if (*d.error) {
    failure_->setText(QStringLiteral("<p style='font-size:15pt;font-weight:600'>%1</p><p>%2</p>")
                          .arg(tr("Can't Show the Waveform"), QString::fromStdString(**d.error).toHtmlEscaped()));
    content_->setCurrentIndex(1);
  } else {
    content_->setCurrentIndex(2);
  }
}

// Refreshes buttons, tooltips and time labels from the document. The label texts are set before
// their visibility, which is read from the text just set.
void WaveformViewer::showToolbar() {
  const auto& d = *document_;
  const bool loaded = *d.waveform != nullptr;
  for (QWidget* item : std::initializer_list<QWidget*>{addButton_, previous_, next_, compare_}) item->setVisible(loaded);
  compare_->setEnabled(!d.showsPart());
  compare_->setToolTip(d.showsPart() ? tr("Compares once the whole waveform is read") : compareHelp_);
  const QString which = *d.selected ? tr("the selected signal") : tr("any signal");
  previous_->setToolTip(tr("Previous change of %1 (\u2190)").arg(which));
  next_->setToolTip(tr("Next change of %1 (\u2192)").arg(which));
  // An error beside a waveform is told here; without a waveform showContent() gives it the whole
  // page.
  reloadError_->setVisible(loaded && *d.error);
  if (*d.error) reloadError_->setText(QStringLiteral("\u26a0 ") + sentenceText(**d.error));
  cursor_->setText(cursorText());
  marker_->setText(markerText());
  distance_->setText(distanceText());
  cursor_->setVisible(!cursor_->text().isEmpty());
  marker_->setVisible(!marker_->text().isEmpty());
  distance_->setVisible(!distance_->text().isEmpty());
}

QString WaveformViewer::cursorText() const {
  const auto& d = *document_;
  if (!*d.waveform || !*d.cursor) return {};
  return tr("Cursor ") + timeText(**d.waveform, **d.cursor);
}

QString WaveformViewer::markerText() const {
  const auto& d = *document_;
  if (!*d.waveform || !*d.marker) return {};
  return tr("Marker ") + timeText(**d.waveform, **d.marker);
}

QString WaveformViewer::distanceText() const {
  const auto& d = *document_;
  if (!*d.waveform || !*d.cursor || !*d.marker) return {};
  // The times are unsigned, so the smaller is taken from the larger and the sign is written apart.
  // With the cursor at 40 and the marker at 100 this gives a minus and the text for 60; 40 - 100
  // would wrap round to a huge number.
  const bool before = **d.cursor < **d.marker;
  return QStringLiteral("\u0394 ") + (before ? QStringLiteral("\u2212") : QString()) +
         timeText(**d.waveform, before ? **d.marker - **d.cursor : **d.cursor - **d.marker);
}

// The share is held between 0 and 1 and cut, not rounded: 0.999 gives 99, so 100 isn't shown
// before the share reaches 1. No share gives nullopt, which showReading() treats differently from
// 0.
std::optional<int> WaveformViewer::readPercent() const {
  const auto& share = *document_->readShare;
  if (!share) return std::nullopt;
  return int(std::clamp(*share, 0.0, 1.0) * 100);
}

QString WaveformViewer::readingText() const {
  if (const auto percent = readPercent()) return tr("Reading the dump\u2026 %1%").arg(*percent);
  // Read whole, but the canvas still draws the last part until it can draw the rest.
  if (*document_->waveform && canvas_->drawsPartBefore()) return tr("Drawing the whole dump\u2026");
  return {};
}

// Serves two progress bars: the one in the reading bar, used once a part of the dump is on the
// canvas, and the one on the waiting page before that. It is called by sync(), by the share's
// observer and when the canvas reports a summary, so it must not rely on sync() having just run.
void WaveformViewer::showReading() {
  const auto& d = *document_;
  const QString text = readingText();
  const auto percent = readPercent();
  const bool part = *d.waveform && (d.showsPart() || canvas_->drawsPartBefore());
  readingBar_->setVisible(part);
  readingDivider_->setVisible(part);
  readingStatus_->setText(text);
  // Busy while the whole dump is drawn: there is no share to tell.
  readingProgress_->setRange(0, percent || text.isEmpty() ? 100 : 0);
  // A share of 0.42 gives the range 0 to 100 and the value 42. Without a share, a non-empty text
  // leaves the range empty and the bar busy, and an empty text leaves it still at 0.
  readingProgress_->setValue(percent.value_or(0));
  // Before the first part: the bar fills as the dump is read, busy when
  // there is no share to tell.
  progress_->setRange(0, percent ? 100 : 0);
  progress_->setValue(percent.value_or(0));
  progressText_->setText(text.isEmpty() ? tr("Reading the dump\u2026") : text);
}

QWidget* WaveformViewer::makeReadingBar() {
  auto* bar = new QWidget(this);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(10, 5, 10, 5);
  row->setSpacing(10);
  readingStatus_ = new QLabel(bar);
  readingStatus_->setTextFormat(Qt::PlainText);
  readingStatus_->setToolTip(tr("The signals show the part read so far; the rest comes in as it is read"));
  readingProgress_ = new QProgressBar(bar);
  readingProgress_->setRange(0, 100);
  readingProgress_->setMaximumWidth(200);
  readingProgress_->setMaximumHeight(8);
  readingProgress_->setTextVisible(false);
  row->addWidget(readingStatus_);
  row->addWidget(readingProgress_);
  row->addStretch(1);
  return bar;
}

// Only the whole dump tells the first part passed over and its line.
QString WaveformViewer::skippedText() const {
  const auto& d = *document_;
  // An empty text hides the bar, so nothing is told while only a part is shown.
  if (!*d.waveform || d.showsPart()) return {};
  const auto text = (*d.waveform)->skippedText();
  return text ? QStringLiteral("\u26a0 ") + QString::fromStdString(*text) : QString();
}

void WaveformViewer::showSkipped() { showWarningBar(skippedBar_, skippedDivider_, skippedStatus_, skippedText()); }

QWidget* WaveformViewer::makeSkippedBar() {
  return makeWarningBar(skippedStatus_, tr("The waveform shows the rest of the dump; the parts named were left out"));
}

namespace {

// A few of `items` and how many more: a saved view of another design may
// name hundreds.
// Listed with "and", or with `separator` between items that hold their own.
QString fewOf(const std::vector<std::string>& items, std::string_view separator = {}) {
  // Up to five items are listed in full; seven become the first five and "2 more".
  constexpr std::size_t named = 5;
  std::vector<std::string> listed(items.begin(), items.begin() + std::ptrdiff_t(std::min(items.size(), named)));
  if (items.size() > named)
    listed.push_back(QObject::tr("%n more", nullptr, int(items.size() - named)).toStdString());
  if (separator.empty()) return QString::fromStdString(conjunctionText(listed));
  std::string text;
  for (const auto& item : listed) text += (text.empty() ? "" : std::string(separator)) + item;
  return QString::fromStdString(text);
}

}  // namespace

// The names of nothing, then each name that fits several with what it fits.
QString WaveformViewer::unshownText() const {
  // Sorts the rows into names that fit nothing and names that fit several things, then writes at
  // most one sentence for each group. An empty list gives an empty text, which hides the bar.
  const auto& rows = *document_->unshownRows;
  if (rows.empty()) return {};
  std::vector<std::string> nothing, several;
  for (const auto& row : rows) {
    if (row.fits.empty()) nothing.push_back(quotedName(row.name));
    else several.push_back(tr("%1 fits %2").arg(QString::fromStdString(quotedName(row.name)), fewOf(row.fits)).toStdString());
  }
  QStringList sentences;
  // One name and several names have separate sentences because their wording differs, not just the
  // number in it.
  if (nothing.size() == 1) sentences << tr("No signal, array or scope of this dump is named %1.").arg(fewOf(nothing));
  else if (!nothing.empty())
    sentences << tr("No signal, array or scope of this dump is named %1: those rows aren't shown.").arg(fewOf(nothing));
  // A single entry goes in as it is. Several are joined with semicolons, since each entry already
  // holds a list of its own made by fewOf().
  if (several.size() == 1) sentences << tr("%1: name one by its path.").arg(QString::fromStdString(several.front()));
  else if (!several.empty()) sentences << tr("%1: name one of each by its path.").arg(fewOf(several, "; "));
  return QStringLiteral("\u26a0 ") + sentences.join(u' ');
}

void WaveformViewer::showUnshown() { showWarningBar(unshownBar_, unshownDivider_, unshownStatus_, unshownText()); }

QWidget* WaveformViewer::makeUnshownBar() {
  // The button starts as a child of the viewer because the bar doesn't exist yet; makeWarningBar()
  // moves it there.
  dismissUnshown_ = viewerToolButton(this, tr("Dismiss"), tr("Put this line away"));
  // Emptying the document's list is enough: its observer runs sync(), which finds no text and
  // hides the bar.
  connect(dismissUnshown_, &QToolButton::clicked, this, [this] { document_->unshownRows.set({}); });
  return makeWarningBar(unshownStatus_, tr("The other rows are shown as they were"), {dismissUnshown_});
}

// `status` is a reference to the caller's pointer, so the new label lands in the member that the
// show function later writes to. The widgets in `after` are given to the bar and stand to the
// right of the text, which takes the spare width.
QWidget* WaveformViewer::makeWarningBar(QLabel*& status, const QString& tip, std::initializer_list<QWidget*> after) {
  auto* bar = new QWidget(this);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(10, 5, 10, 5);
  status = new QLabel(bar);
  // The text carries names from the dump or a saved view, which must not be read as markup.
  status->setTextFormat(Qt::PlainText);
  status->setWordWrap(true);
  status->setTextInteractionFlags(Qt::TextSelectableByMouse);
  status->setToolTip(tip);
  StatusColours::tint(status, StatusColours::Tone::warning);
  row->addWidget(status, 1);
  for (QWidget* widget : after) {
    widget->setParent(bar);
    row->addWidget(widget);
  }
  return bar;
}

QWidget* WaveformViewer::makeComparisonBar() {
  auto* bar = new QWidget(this);
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(10, 5, 10, 5);
  row->setSpacing(10);
  auto* symbol = new QLabel(bar);
  symbol->setPixmap(style()->standardIcon(QStyle::SP_FileDialogContentsView).pixmap(16, 16));
  comparisonStatus_ = new QLabel(bar);
  comparisonStatus_->setWordWrap(true);
  comparisonStatus_->setTextFormat(Qt::PlainText);
  // With a Minimum vertical policy the layout won't make the label lower than its size hint, so
  // wrapped text isn't squeezed.
  comparisonStatus_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
  showDifference_ = viewerToolButton(bar, tr("Show"), {});
  // Looks the comparison up again at the click, as it may have changed or ended since the button
  // was shown. The path and time are those of side `a`, the waveform in this viewer.
  connect(showDifference_, &QToolButton::clicked, this, [this] {
    const auto& comparison = *document_->comparison;
    if (!comparison) return;
    if (const auto pair = comparison->result.firstDifference()) {
      document_->selected.set(pair->a.path());
      document_->setCursor(pair->first->aTime);
    }
  });
  unmatched_ = new QLabel(bar);
  unmatched_->setForegroundRole(QPalette::PlaceholderText);
  stopComparing_ = viewerToolButton(bar, tr("Stop Comparing"), {});
  connect(stopComparing_, &QToolButton::clicked, this, [this] {
    // The bar shows while there is either a comparison or an error, so both have to go for it to
    // close.
    document_->comparisonError.set(std::nullopt);
    document_->endComparison();
  });
  row->addWidget(symbol);
  row->addWidget(comparisonStatus_, 1);
  row->addWidget(showDifference_);
  row->addWidget(unmatched_);
  row->addStretch(0);
  row->addWidget(stopComparing_);
  return bar;
}

std::optional<std::filesystem::path> WaveformViewer::askForComparisonFile() {
  return FileChooser::chooseOne(
      this, {.title = tr("Compare With"),
             .message = tr("Choose the waveform to compare with, for example the simulation's."),
             .filter = tr("Waveforms (*.vcd)"),
             .folder = document_->url().parent_path()});
}

// No chooser or no chosen file leaves a present comparison as it is. The outcome isn't awaited
// here; it shows when the document's comparison or comparison error changes.
void WaveformViewer::compareWith() {
  if (!chooseComparisonFile) return;
  if (auto file = chooseComparisonFile()) document_->compare(QtMainExecutor::shared(), std::move(*file));
}

// An error outranks a comparison, and with neither the text is empty. Values are written as
// unsigned numbers, whatever radix the row uses.
QString WaveformViewer::comparisonText() const {
  const auto& d = *document_;
  if (*d.comparisonError) return QStringLiteral("\u26a0 ") + QString::fromStdString(**d.comparisonError);
  if (!*d.comparison) return {};
  const auto& [other, result] = **d.comparison;
  const QString name = QString::fromStdString(other.filename().string());
  if (const auto pair = result.firstDifference()) {
    const auto& difference = *pair->first;
    // Each arg() call fills the lowest-numbered places still open: the first takes %1 and %2, the
    // next %3, the last %4 and %5. The calls have to stay in that order.
    return tr("Compared with %1: %2 first differs at sample %3 (%4 here, %5 there).")
        .arg(name, QString::fromStdString(pair->a.path()))
        .arg(qlonglong(difference.sample))
        .arg(QString::fromStdString(ValueFormat::text(difference.a, ValueFormat::Radix::unsigned_)),
             QString::fromStdString(ValueFormat::text(difference.b, ValueFormat::Radix::unsigned_)));
  }
  return tr("Compared with %1: the same in all %2 samples.").arg(name).arg(qlonglong(result.samples.count()));
}

void WaveformViewer::showComparison() {
  const auto& d = *document_;
  const bool shown = *d.comparison || *d.comparisonError;
  comparisonBar_->setVisible(shown);
  comparisonDivider_->setVisible(shown);
  comparisonStatus_->setText(comparisonText());
  if (*d.comparisonError) StatusColours::tint(comparisonStatus_, StatusColours::Tone::warning);
  else StatusColours::clearTint(comparisonStatus_);
  // This is a pointer to an optional, so two tests follow below: null means an error is shown, and
  // an empty optional means nothing was compared. An error thus also hides the Show button and the
  // partner count.
  const auto* comparison = *d.comparisonError ? nullptr : &*d.comparison;
  const auto pair = comparison && *comparison ? (*comparison)->result.firstDifference() : std::nullopt;
  showDifference_->setVisible(pair.has_value());
  if (pair && *d.waveform) showDifference_->setToolTip(timeText(**d.waveform, pair->first->aTime));
  const auto unmatched = comparison && *comparison ? (*comparison)->result.unmatched : std::vector<std::string>{};
  unmatched_->setVisible(!unmatched.empty());
  unmatched_->setText(tr("%1 without a partner").arg(qlonglong(unmatched.size())));
  QStringList paths;
  for (const auto& path : unmatched) paths << QString::fromStdString(path);
  // The label gives just the count; the tooltip names every path, one to a line.
  unmatched_->setToolTip(paths.join('\n'));
}

void WaveformViewer::fillAddMenu() {
  addMenu_->clear();
  // Copies the pointer, so the waveform stays alive while the menu is filled from it.
  const auto waveform = *document_->waveform;
  if (!waveform) return;
  // The indices must lie within `variables`, as they are used unchecked; declaredOrder() drops
  // those that don't. The actions run after this function has returned, so they hold copies of the
  // indices and paths, not references.
  const auto fillGroup = [&](QMenu* menu, const QString& all, const std::vector<std::size_t>& indices) {
    menu->addAction(all, [this, indices] {
      // The count before adding is the index of the first new row, which showAdded() selects.
      const std::size_t before = document_->shown->size();
      document_->addSignals(indices);
      showAdded(before);
    });
    menu->addSeparator();
    for (std::size_t index : indices) {
      const auto& variable = waveform->variables[index];
      // The range apart from the name, which may hold brackets of its own ("mem[0] [3:0]").
      const std::string range = variable.nameWithRange().substr(variable.name.size());
      const std::string name(variable.shownName());
      const QString title = QString::fromStdString(range.empty() ? name : name + " " + range);
      const std::string path = variable.path();
      QAction* item = menu->addAction(title, [this, path] {
        const std::size_t before = document_->shown->size();
        document_->addSignal(path);
        showAdded(before);
      });
      // A signal already shown is greyed out, so this entry can't add it a second time.
      item->setEnabled(std::ranges::find(*document_->shown, path) == document_->shown->end());
    }
  };
  // Calls itself for nested scopes, hence a std::function with a name to call. A scope's own
  // signals come first, then a submenu for each child scope.
  const std::function<void(QMenu*, const Waveform::Scope&)> fill = [&](QMenu* menu, const Waveform::Scope& scope) {
    fillGroup(menu, tr("All Signals of %1").arg(QString::fromStdString(scope.name)), declaredOrder(*waveform, scope));
    if (!scope.scopes.empty()) {
      menu->addSeparator();
      for (const auto& child : scope.scopes) fill(menu->addMenu(QString::fromStdString(child.name)), child);
    }
  };
  // Variables declared outside every scope (GHDL's, Migen's) are a group of their own.
  if (const auto unscoped = waveform->unscopedVariables(); !unscoped.empty())
    fillGroup(addMenu_->addMenu(tr("Outside Every Scope")), tr("All Signals Outside Every Scope"), unscoped);
  for (const auto& scope : waveform->scopes) fill(addMenu_->addMenu(QString::fromStdString(scope.name)), scope);
}

// Icarus dumps a scope's nets, then its variables, each by name; the menu
// and the rows it adds follow the source as the default rows do.
std::vector<std::size_t> WaveformViewer::declaredOrder(const Waveform& waveform, const Waveform::Scope& scope) const {
  // Falls back to the dump's order when the scope is empty, no declaration order can be asked, or
  // the module isn't known. The variables share one scope, so the first stands for all when the
  // module is looked up.
  std::vector<std::size_t> ordered;
  for (std::size_t index : scope.variables)
    if (index < waveform.variables.size()) ordered.push_back(index);
  if (ordered.empty() || !document_->declarationOrder) return ordered;
  const auto module = moduleOf(waveform.variables[ordered.front()].scope);
  if (!module) return ordered;
  const auto names = document_->declarationOrder(*module);
  // Names the source doesn't declare, and a name declared twice, keep the dump's order.
  std::ranges::stable_sort(ordered, {}, [&](std::size_t index) {
    // The sort key is the name's place in the source's list, or the list's length if it isn't
    // there. With clk, rst, q declared and q, tmp, clk dumped, the keys are 2, 3 and 0, giving
    // clk, q, tmp.
    return std::size_t(std::ranges::find(names, waveform.variables[index].name) - names.begin());
  });
  return ordered;
}

// A top-level scope is the testbench's module itself; an instance scope
// names no module, so its type is read from the design's instance tree,
// below the node of the top-level scope's module.
std::optional<std::string> WaveformViewer::moduleOf(const std::vector<std::string>& scope) const {
  if (scope.empty()) return std::nullopt;
  if (scope.size() == 1) return scope.front();
  // The hierarchy is optional twice over: the function may be unset, and it may return null.
  // Either way the module stays unknown.
  const DesignHierarchy* hierarchy = designHierarchy ? designHierarchy() : nullptr;
  if (!hierarchy) return std::nullopt;
  const std::function<const DesignHierarchy::Node*(const DesignHierarchy::Node&)> findTop =
      [&](const DesignHierarchy::Node& node) -> const DesignHierarchy::Node* {
    // Matches by module type, not instance name, depth first, and takes the first node that fits.
    if (node.type == scope.front()) return &node;
    for (const auto& child : node.children)
      if (const auto* found = findTop(child)) return found;
    return nullptr;
  };
  const DesignHierarchy::Node* node = hierarchy->root ? findTop(*hierarchy->root) : nullptr;
  // The unused trees are searched only if the root's tree holds no match, and the loop stops at
  // the first one found.
  for (auto tree = hierarchy->unused.begin(); !node && tree != hierarchy->unused.end(); ++tree) node = findTop(*tree);
  // Starts at 1, as the first scope name was matched by findTop(). For tb, dut, fifo it goes from
  // the node of type tb to its child instance dut, then to that one's child fifo, whose type is
  // returned. A name without a matching child ends the walk with nullopt.
  for (std::size_t depth = 1; node && depth < scope.size(); ++depth) {
    const auto child = std::ranges::find(node->children, std::optional(scope[depth]), &DesignHierarchy::Node::instanceName);
    node = child == node->children.end() ? nullptr : &*child;
  }
  if (!node) return std::nullopt;
  return node->type;
}

void WaveformViewer::showAdded(std::size_t firstNew) {
  const auto& shown = *document_->shown;
  // Nothing was added, so the selection and the scroll position stay.
  if (firstNew >= shown.size()) return;
  // The first new row is selected and scrolled to: rows are added at the
  // bottom, where a long list would hide them.
  document_->selected.set(shown[firstNew]);
  // Counts on the set() above having run sync() through the observer, which is what gives the
  // canvas its new rows and selected row.
  if (canvas_->selectedRow) canvas_->revealRow(*canvas_->selectedRow);
}

// Runs the sheet to its end before returning. The path is a copy, because the document may change
// while the sheet's event loop runs. The flag keeps a sync() in that time from opening a second
// sheet.
void WaveformViewer::editRange() {
  const auto path = *document_->editingRange;
  if (!path || editingRange_) return;
  editingRange_ = true;
  AnalogRangeSheet sheet(document_, *path, this);
  sheet.exec();
  editingRange_ = false;
  // Without this the request would still stand, and the next sync() would open the sheet again.
  document_->editingRange.set(std::nullopt);
}

}  // namespace quarnel
