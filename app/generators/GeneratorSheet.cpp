/*
 * Builds the dialog that each kind's sheet fills: a bold title, a scrolled form and a footer bar,
 * stacked without gaps. The section helpers append to the form in call order, so a kind calls them
 * in the order its rows should read. Create depends on two flags, whether a write runs and whether
 * the form can be written, and each setter recomputes the button from both. A write begins in
 * startCreate, which returns the callback for its end. Changes that may need more room go through
 * refit, which grows the window once the event loop has run.
 */
#include "generators/GeneratorSheet.hpp"

#include "build/BuildLook.hpp"
#include "generators/CheckResultView.hpp"
#include "generators/GeneratorFields.hpp"
#include "generators/InstancePanel.hpp"
#include "support/KeptScrollBar.hpp"
#include "support/QtText.hpp"
#include "support/StatusColours.hpp"

#include <QApplication>
#include <QClipboard>
#include <QFontDatabase>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace quarnel {

namespace {

QLabel* toneLabel(const QString& text, StatusColours::Tone tone, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  StatusColours::tint(label, tone);
  return label;
}

}  // namespace

GeneratorSheet::GeneratorSheet(const QString& kind, bool saved, QWidget* parent) : QDialog(parent), saved_(saved) {
  const auto title = (saved ? tr("Edit %1") : tr("Add %1")).arg(kind);
  setWindowTitle(title);
  setWindowModality(Qt::WindowModal);
  setMinimumWidth(520);
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  title_ = new QLabel(title, this);
  title_->setObjectName("generatorTitle");
  QFont font = title_->font();
  font.setBold(true);
  font.setPointSizeF(font.pointSizeF() * 1.2);
  title_->setFont(font);
  title_->setContentsMargins(16, 16, 16, 4);
  stack->addWidget(title_);

  // A tall form scrolls rather than pushing the buttons off a small screen.
  auto* scroll = new QScrollArea(this);
  scroll->setObjectName("generatorFormScroll");
  // The form follows the viewport's width, so wrapped labels reflow and sideways scrolling starts
  // only when the form's minimum width doesn't fit.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setVerticalScrollBar(new KeptScrollBar(Qt::Vertical, scroll));
  scroll->setHorizontalScrollBar(new KeptScrollBar(Qt::Horizontal, scroll));
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  // Made without a parent because setWidget below takes ownership of it and places it under the
  // viewport.
  formArea_ = new QWidget;
  formArea_->setObjectName("generatorForm");
  form_ = new QVBoxLayout(formArea_);
  form_->setContentsMargins(16, 8, 16, 12);
  form_->setSpacing(10);
  scroll->setWidget(formArea_);
  // The stretch gives spare height to the form; the title, divider and footer keep their own.
  stack->addWidget(scroll, 1);

  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Sunken);
  stack->addWidget(divider);

  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(12, 12, 12, 12);
  bar->setSpacing(8);
  failureIcon_ = toneLabel(QStringLiteral("\u26A0"), StatusColours::Tone::warning, this);
  failure_ = toneLabel({}, StatusColours::Tone::warning, this);
  failure_->setObjectName("generatorFailure");
  failure_->setWordWrap(true);
  failure_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // Room for four lines and 2 pixels: at a line spacing of 17 that is 70 pixels. A longer message
  // is cut there, so showFailure repeats it in the tooltip.
  failure_->setMaximumHeight(failure_->fontMetrics().lineSpacing() * 4 + 2);
  statusIcon_ = toneLabel(QStringLiteral("\u2714"), StatusColours::Tone::success, this);
  status_ = new QLabel(this);
  status_->setObjectName("generatorStatus");
  status_->setWordWrap(true);
  // Hidden labels take no room in the layout, so the bar holds only buttons until there is
  // something to say.
  for (auto* label : {failureIcon_, failure_, statusIcon_, status_}) label->hide();
  bar->addWidget(failureIcon_, 0, Qt::AlignTop);
  bar->addWidget(failure_, 1);
  bar->addWidget(statusIcon_, 0, Qt::AlignTop);
  bar->addWidget(status_, 1);
  bar->addStretch();
  // Only a saved block can be removed.
  if (saved) {
    remove_ = new QPushButton(tr("Remove…"), this);
    remove_->setObjectName("generatorRemove");
    // Push buttons in a dialog are auto-default unless told otherwise, and would take Enter from
    // Create when focused.
    remove_->setAutoDefault(false);
    connect(remove_, &QPushButton::clicked, this, &GeneratorSheet::removeRequested);
    bar->addWidget(remove_);
  }
  cancel_ = new QPushButton(tr("Cancel"), this);
  cancel_->setObjectName("generatorCancel");
  cancel_->setAutoDefault(false);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  bar->addWidget(cancel_);
  create_ = new QPushButton(saved ? tr("Regenerate") : tr("Create"), this);
  create_->setObjectName("generatorCreate");
  create_->setDefault(true);
  connect(create_, &QPushButton::clicked, this, &GeneratorSheet::createRequested);
  bar->addWidget(create_);
  done_ = new QPushButton(tr("Done"), this);
  done_->setObjectName("generatorDone");
  done_->hide();
  connect(done_, &QPushButton::clicked, this, &QDialog::accept);
  bar->addWidget(done_);
  stack->addLayout(bar);
}

// Returns the inner widget, not the group box: the box keeps its own margins and title while the
// kind empties and refills the area's layout. That layout is a QVBoxLayout without margins,
// reached through the area's layout().
QWidget* GeneratorSheet::addSection(const QString& title, const QString& objectName) {
  auto* section = GeneratorFields::section(title, formArea_);
  auto* column = new QVBoxLayout(section);
  auto* area = new QWidget(section);
  area->setObjectName(objectName);
  auto* rows = new QVBoxLayout(area);
  rows->setContentsMargins(0, 0, 0, 0);
  column->addWidget(area);
  form_->addWidget(section);
  return area;
}

// Keeps a reference to `name` for as long as the field exists, so the string must live at least as
// long as the sheet's field. It listens to textEdited, which fires for the user's typing but not
// for setText, so code that fills the field doesn't run `renamed`.
QLineEdit* GeneratorSheet::addNameRow(std::string& name, std::function<void()> renamed) {
  auto* naming = new QFormLayout;
  auto* field = GeneratorFields::nameField(name, formArea_);
  field->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  field->setEnabled(!saved_);
  naming->addRow(tr("Module Name"), field);
  form_->addLayout(naming);
  connect(field, &QLineEdit::textEdited, this, [&name, renamed = std::move(renamed)](const QString& text) {
    // An edit that ends in the same text, such as a name pasted over itself, starts nothing.
    // Otherwise the name is stored first, so `renamed` already reads the new one.
    if (text.toStdString() == name) return;
    name = text.toStdString();
    renamed();
  });
  return field;
}

QLabel* GeneratorSheet::addWritesLine() {
  auto* line = GeneratorFields::secondary({}, formArea_);
  // Unwrapped, the line asks for its full width, which fit takes into account when it widens the
  // sheet.
  line->setWordWrap(false);
  form_->addWidget(line);
  return line;
}

// The caller makes `footer` and hands it over: it becomes a child of the section and is deleted
// with it.
QPlainTextEdit* GeneratorSheet::addInstanceSection(QLabel* footer) {
  auto* area = addSection(tr("Instance"), "generatorInstanceSection");
  auto* instance = GeneratorFields::verilog(area);
  area->layout()->addWidget(instance);
  footer->setParent(area);
  area->layout()->addWidget(footer);
  return instance;
}

// Appends to the caller's layout rather than to form_. Unlike addNameRow it connects nothing to
// the name field; the caller gets the field in FormEnd and listens to it itself. Rows added to
// `sections` afterwards would land below the stretch.
GeneratorSheet::FormEnd GeneratorSheet::addFormEnd(QVBoxLayout* sections, const std::string& name,
                                                   const QString& placeholder) {
  FormEnd end;
  end.result = new CheckResultView(this);
  sections->addWidget(end.result);
  auto* nameRow = new QFormLayout;
  end.name = GeneratorFields::nameField(name, this);
  end.name->setEnabled(!saved_);
  nameRow->addRow(tr("Module Name"), end.name);
  sections->addLayout(nameRow);
  end.nameFooter = GeneratorFields::secondary({}, this);
  sections->addWidget(end.nameFooter);
  end.instance = new InstancePanel(placeholder, this, this);
  sections->addWidget(end.instance);
  // A form shorter than the sheet keeps its rows together at the top.
  sections->addStretch(1);
  return end;
}

// Meant to be called before the write starts, so that a second press of Create can't begin another
// one and an earlier failure doesn't stay beside the new attempt.
std::function<void(std::optional<std::string>)> GeneratorSheet::startCreate(const std::string& written) {
  setWriting(true);
  showFailure(std::nullopt);
  return GeneratorFields::createdOn(this, QString::fromStdString(written));
}

// Fits at once, without the delay of refit. It runs at every show, but since fit never shrinks the
// sheet, a size the user has enlarged is kept.
void GeneratorSheet::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  fit();
}

// The zero timer lets pending layout work finish first, so the size hint counts the new rows and
// texts. A hidden sheet is skipped because showEvent fits it, and passing `this` as context drops
// the call if the sheet is destroyed before it runs.
void GeneratorSheet::refit() {
  if (isVisible()) QTimer::singleShot(0, this, [this] { fit(); });
}

// Adds to the window what the form lacks inside the viewport. With a sheet 640 high, a viewport of
// 500 and a form that wants 700, the height becomes 840; on a screen with 800 available it is held
// to 760.
void GeneratorSheet::fit() {
  // The scroll area puts the form under its viewport, so the form's grandparent is the scroll
  // area. Another widget put between them would break this cast.
  auto* scroll = static_cast<QScrollArea*>(formArea_->parentWidget()->parentWidget());
  const QSize wanted = formArea_->sizeHint();
  QSize size = this->size();
  size.rwidth() += std::max(0, wanted.width() - scroll->viewport()->width());
  size.rheight() += std::max(0, wanted.height() - scroll->viewport()->height());
  if (const auto* screen = this->screen())
    size = size.boundedTo(screen->availableGeometry().size() - QSize(40, 40));
  // expandedTo keeps both sides at least as long as they are now, so a sheet larger than the
  // screen bound isn't pulled in.
  if (size != this->size()) resize(size.expandedTo(this->size()));
}

void GeneratorSheet::showFailure(const std::optional<std::string>& failure) {
  failure_->setText(failure ? sentenceText(*failure) : QString());
  failure_->setToolTip(failure_->text());
  failure_->setVisible(failure.has_value());
  failureIcon_->setVisible(failure.has_value());
  refit();
}

// When a write ends, Create comes back only if the latest check allows it: if setCreatable(false)
// came during the write, setWriting(false) leaves the button disabled. Cancel isn't touched.
void GeneratorSheet::setWriting(bool writing) {
  writing_ = writing;
  create_->setEnabled(creatable_ && !writing);
  if (remove_) remove_->setEnabled(!writing);
}

// The result is remembered even while a write runs, and setWriting applies it when the write ends.
void GeneratorSheet::setCreatable(bool creatable) {
  creatable_ = creatable;
  create_->setEnabled(creatable && !writing_);
}

void GeneratorSheet::offerInstance(std::function<QString()> text) {
  // The first offer stays: a later call changes neither the button nor its text source.
  if (copy_) return;
  copy_ = new QPushButton(tr("Copy Instance"), this);
  copy_->setObjectName("generatorCopyInstance");
  copy_->setAutoDefault(false);
  // The footer is found as the last item of the outer layout, so anything the constructor added
  // after it would break this cast.
  auto* bar = static_cast<QHBoxLayout*>(layout()->itemAt(layout()->count() - 1)->layout());
  // Copy Instance goes before Remove, or before Cancel when the block isn't saved and has no
  // Remove.
  bar->insertWidget(bar->indexOf(remove_ ? static_cast<QWidget*>(remove_) : cancel_), copy_);
  connect(copy_, &QPushButton::clicked, this, [this, text = std::move(text)] {
    copyInstance(text());
    copy_->setText(tr("Copied"));
  });
}

// Adds one line end where it is missing: "a;" becomes "a;\n", while "a;\n" and an empty text stay
// as they are.
void GeneratorSheet::copyInstance(const QString& text) {
  const QString lines = text.isEmpty() || text.endsWith('\n') ? text : text + '\n';
  if (putOnClipboard) putOnClipboard(lines);
  else QApplication::clipboard()->setText(lines);
}

void GeneratorSheet::showCreated(const QString& status) {
  created_ = true;
  formArea_->setEnabled(false);
  showFailure(std::nullopt);
  status_->setText(status);
  status_->show();
  statusIcon_->show();
  // remove_ is null for a block that wasn't saved, hence the test.
  for (auto* button : {cancel_, create_, remove_})
    if (button) button->hide();
  // The default moves along with the visible buttons, so Enter now closes the sheet. Focus moves
  // too, since the control that had it may be disabled or hidden by now.
  create_->setDefault(false);
  done_->show();
  done_->setDefault(true);
  done_->setFocus();
  // The footer's line may take a second row: the sheet grows rather than
  // the form growing scroll bars.
  refit();
}

}  // namespace quarnel
