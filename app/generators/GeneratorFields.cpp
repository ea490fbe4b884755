/*
 * Supplies the widgets, texts and completion callbacks that generator sheets share. Input fields
 * and labels come back ready configured and owned by the parent they are given. The callbacks from
 * closingOn and createdOn finish a write: both end the sheet's writing state first, then show a
 * failure or complete. The remaining helpers word block RAM estimates and keep the result area
 * steady while its contents are replaced.
 */
#include "generators/GeneratorFields.hpp"

#include "generators/NumberField.hpp"
#include "generators/SectionBox.hpp"
#include "support/StatusColours.hpp"

#include <QDoubleSpinBox>
#include <QFontDatabase>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextDocument>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QPointer>
#include <QSpinBox>
#include <QTimer>

namespace quarnel {

QLineEdit* GeneratorFields::nameField(const std::string& name, QWidget* parent) {
  auto* field = new QLineEdit(QString::fromStdString(name), parent);
  field->setObjectName("generatorName");
  return field;
}

// The order of the calls matters. A new QDoubleSpinBox has two decimals and stops at 99.99, so
// setting 148.3516 first would leave 99.99. With range and decimals in place it stays 148.3516,
// and 0 is raised to 0.001.
QDoubleSpinBox* GeneratorFields::frequencyField(double mhz, QWidget* parent) {
  auto* field = new QDoubleSpinBox(parent);
  field->setRange(0.001, 2000);
  field->setDecimals(4);
  field->setSuffix(" MHz");
  field->setValue(mhz);
  return field;
}

// Unlike frequencyField, this one accepts 0. One decimal is kept, so 440.25 can't be held exactly.
QDoubleSpinBox* GeneratorFields::hertzField(double hz, QWidget* parent) {
  auto* field = new QDoubleSpinBox(parent);
  field->setRange(0, 10'000'000);
  field->setDecimals(1);
  field->setSuffix(" Hz");
  field->setValue(hz);
  return field;
}

// The numbers are narrowed to int before the spin box sees them, so all three must fit an int. The
// value is then held to the range: 40 in a field from 6 to 32 becomes 32.
QSpinBox* GeneratorFields::countField(std::int64_t value, std::int64_t lowest, std::int64_t highest, QWidget* parent) {
  auto* field = new QSpinBox(parent);
  field->setRange(int(lowest), int(highest));
  field->setValue(int(value));
  return field;
}

// Starting a running timer begins its interval again, so with edits at 0, 200 and 400 ms the check
// runs once, at 750 ms. The parent is also the connection's context, so the check isn't called
// after the parent is gone. A caller may set another interval.
QTimer* GeneratorFields::pauseTimer(QWidget* parent, std::function<void()> check) {
  auto* timer = new QTimer(parent);
  timer->setSingleShot(true);
  timer->setInterval(350);
  QObject::connect(timer, &QTimer::timeout, parent, std::move(check));
  return timer;
}

bool GeneratorFields::confirmRemoval(QWidget* parent, const std::string& name, const Removal& removal) {
  // When removalAnswer is set, it decides by the name alone and no dialog opens.
  if (removalAnswer) return removalAnswer(name);
  const auto question = removal.question.arg(QString::fromStdString(name));
  QMessageBox ask(QMessageBox::Warning, question, question, QMessageBox::Cancel, parent);
  ask.setInformativeText(removal.detail);
  auto* remove = ask.addButton(QObject::tr("Remove"), QMessageBox::DestructiveRole);
  ask.exec();
  // Only a click on Remove counts as consent; Cancel, Escape and closing the box all give false.
  return ask.clickedButton() == remove;
}

std::function<void(std::optional<std::string>)> GeneratorFields::closingOn(GeneratorSheet* sheet) {
  // The answer may arrive after the sheet has been destroyed. QPointer is null by then, and the
  // result is dropped.
  return [sheet = QPointer(sheet)](std::optional<std::string> failure) {
    if (!sheet) return;
    sheet->setWriting(false);
    if (failure) return sheet->showFailure(failure);
    sheet->accept();
  };
}

// Like closingOn, but success shows the written sentence instead of accepting the sheet. pause may
// be null; otherwise the timer must live as long as the sheet, which a child of the sheet does.
std::function<void(std::optional<std::string>)> GeneratorFields::createdOn(GeneratorSheet* sheet, QString written,
                                                                          QTimer* pause) {
  return [sheet = QPointer(sheet), written = std::move(written), pause](std::optional<std::string> failure) {
    if (!sheet) return;
    sheet->setWriting(false);
    if (failure) return sheet->showFailure(failure);
    // An edit just before the write may have left the timer running, and its check would otherwise
    // still start after the block was created.
    if (pause) pause->stop();
    sheet->showCreated(written);
  };
}

QString GeneratorFields::vendorNote(const std::string& vendor) {
  return QObject::tr("Estimated with Yosys. %1 builds the design and may choose differently; the Report shows what it "
                     "placed.")
      .arg(QString::fromStdString(vendor));
}

QWidget* GeneratorFields::message(Message look, const QString& text, QWidget* parent) {
  auto* row = new QWidget(parent);
  auto* line = new QHBoxLayout(row);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(6);
  auto* sign = new QLabel(row);
  auto* words = new QLabel(text, row);
  words->setObjectName("generatorMessage");
  words->setWordWrap(true);
  words->setTextInteractionFlags(Qt::TextSelectableByMouse);
  QPalette palette = words->palette();
  switch (look) {
    case Message::problem:
      sign->setText(QStringLiteral("\u26A0"));
      palette.setColor(QPalette::WindowText, StatusColours::of(StatusColours::Tone::warning, palette));
      break;
    case Message::failure:
      sign->setText(QStringLiteral("\u2716"));
      palette.setColor(QPalette::WindowText, StatusColours::of(StatusColours::Tone::failure, palette));
      break;
    case Message::note:
      sign->setText(QStringLiteral("\u24D8"));
      palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
      break;
    case Message::success:
      sign->setText(QStringLiteral("\u2714"));
      palette.setColor(QPalette::WindowText, StatusColours::of(StatusColours::Tone::success, palette));
      break;
  }
  // Keeps the kind of message readable from the label itself, without comparing colours or signs.
  words->setProperty("look", int(look));
  sign->setPalette(palette);
  words->setPalette(palette);
  // Aligned to the top so that the sign stays beside the first line when the words wrap.
  line->addWidget(sign, 0, Qt::AlignTop);
  line->addWidget(words, 1);
  return row;
}

QGroupBox* GeneratorFields::section(const QString& title, QWidget* parent) { return new SectionBox(title, parent); }

QLabel* GeneratorFields::secondary(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  label->setForegroundRole(QPalette::PlaceholderText);
  // A written block's disabled form keeps its notes as quiet as before.
  QPalette palette = label->palette();
  palette.setColor(QPalette::Disabled, QPalette::PlaceholderText,
                   palette.color(QPalette::Active, QPalette::PlaceholderText));
  label->setPalette(palette);
  return label;
}

QPlainTextEdit* GeneratorFields::verilog(QWidget* parent) {
  auto* view = new QPlainTextEdit(parent);
  view->setObjectName("generatorInstance");
  view->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  view->setReadOnly(true);
  view->setLineWrapMode(QPlainTextEdit::NoWrap);
  view->setFrameShape(QFrame::NoFrame);
  view->setBackgroundVisible(false);
  // No vertical bar is needed, because showVerilog makes the view tall enough for all its lines.
  // Long lines don't wrap, so one line of text is one line of height.
  view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QPalette palette = view->palette();
  palette.setColor(QPalette::Base, Qt::transparent);
  view->setPalette(palette);
  view->setMinimumWidth(480);
  return view;
}

void GeneratorFields::showVerilog(QPlainTextEdit* view, const QString& text) {
  // Setting the same text again would lose the reader's selection and scroll position.
  if (view->toPlainText() == text) return;
  view->setPlainText(text);
  const int lines = int(text.count('\n')) + 1;
  // Room for the horizontal bar is always included, so its appearance doesn't cover the last line.
  // Three lines at a spacing of 17, a margin of 4 and a bar of 14 give 51 + 8 + 4 + 14 = 77.
  const int height = lines * view->fontMetrics().lineSpacing() + 2 * int(view->document()->documentMargin()) + 4 +
                     view->horizontalScrollBar()->sizeHint().height();
  if (view->height() != height) view->setFixedHeight(height);
}

QWidget* GeneratorFields::spinner(QWidget* parent) {
  auto* bar = new QProgressBar(parent);
  bar->setObjectName("generatorProgress");
  // An empty range makes QProgressBar show a moving busy indicator instead of a share done.
  bar->setRange(0, 0);
  bar->setTextVisible(false);
  bar->setFixedSize(80, 6);
  return bar;
}

// With 2.5 blocks, 50 available and cells of 2 A and 1 B, this reads "2.5 of 50 block RAMs (2 × A,
// 1 × B)". An unknown total drops the "of 50", and an empty cell list drops the brackets.
QString GeneratorFields::blockRAMText(const MemoryGenerator::Estimate& estimate) {
  QString text = NumberField::text(estimate.blocks, 1);
  text += estimate.available ? QObject::tr(" of %1 block RAMs").arg(*estimate.available) : QObject::tr(" block RAMs");
  if (estimate.cells.empty()) return text;
  QStringList cells;
  for (const auto& [name, count] : estimate.cells) cells << QString::number(count) + " \u00D7 " + QString::fromStdString(name);
  return text + " (" + cells.join(", ") + ")";
}

std::pair<GeneratorFields::Message, QString> GeneratorFields::estimateFailure(
    const MemoryGenerator::EstimateFailure& failure, const QString& unmeasured) {
  using F = MemoryGenerator::EstimateFailure;
  // A missing tool says nothing against the design, so it is a note and leaves out the unmeasured
  // text. Other failures put that text directly in front of the reason, so it has to bring its own
  // closing space.
  if (const auto* missing = std::get_if<F::ToolMissing>(&failure.value))
    return {Message::note, QObject::tr("%1 wasn't found, so the cost is unknown. Install the toolchain in Settings "
                                       "\u25B8 Toolchains.")
                               .arg(QString::fromStdString(missing->tool))};
  const auto* failed = std::get_if<F::Failed>(&failure.value);
  return {Message::problem, unmeasured + QString::fromStdString(failed ? failed->text : failure.message())};
}

bool GeneratorFields::fitsPart(const MemoryGenerator::Estimate& estimate) {
  // A part of unknown size counts as fitting. Using the last block still fits: 50 of 50 is true,
  // 50.5 of 50 is false.
  return !estimate.available || estimate.blocks <= double(*estimate.available);
}

// Call this last on a column, as the stretch it ends with pushes the rows above to the top.
void GeneratorFields::endResultColumn(QVBoxLayout* column, QWidget* parent, bool checking, const QString& what) {
  auto* progress = new QWidget(parent);
  auto* row = new QHBoxLayout(progress);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  row->addWidget(spinner(progress), 0, Qt::AlignVCenter);
  if (!what.isEmpty()) {
    auto* label = new QLabel(what, progress);
    label->setObjectName("generatorProgressText");
    label->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(label, 1);
  }
  row->addStretch(what.isEmpty() ? 1 : 0);
  auto policy = progress->sizePolicy();
  // The hidden progress row keeps its space, so the rows don't shift when a check starts or ends.
  policy.setRetainSizeWhenHidden(true);
  progress->setSizePolicy(policy);
  progress->setVisible(checking);
  column->addWidget(progress);
  column->addStretch();
}

void GeneratorFields::holdHeight(QWidget* section) {
  // Waits for the event loop, so that rows added in the current call are measured too. The section
  // is the timer's context, so nothing runs once it has been deleted.
  QTimer::singleShot(0, section, [section] {
    auto* layout = section->layout();
    if (!layout || !section->isVisible()) return;
    layout->activate();
    const int width = section->width();
    const int wanted =
        layout->hasHeightForWidth() ? layout->totalHeightForWidth(width) : layout->totalSizeHint().height();
    // At another width the rows wrap differently: what was held there says nothing.
    const bool sameWidth = section->property("quarnelHeldWidth").toInt() == width;
    section->setProperty("quarnelHeldWidth", width);
    // At the same width the held height only grows: 200 held and 140 wanted stays 200, while 230
    // wanted gives 230. After a change of width the wanted height is taken as it is, even if
    // smaller. On the first run the property is unset and reads as 0.
    section->setMinimumHeight(std::max(sameWidth ? section->minimumHeight() : 0, wanted));
  });
}

// takeAt hands over the item, but deleting a widget's item doesn't delete the widget, so that goes
// first. A nested layout is its own item: it is emptied here and then deleted as the item. Widgets
// are destroyed at once, so don't call this from a signal of a widget inside the layout.
void GeneratorFields::clear(QLayout* layout) {
  while (auto* item = layout->takeAt(0)) {
    if (auto* widget = item->widget()) delete widget;
    else if (auto* inner = item->layout()) clear(inner);
    delete item;
  }
}

}  // namespace quarnel
