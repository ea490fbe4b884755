/*
 * Lays out one port of the report as a line of fixed-width cells whose widths come from PinColumns
 * and the Shared object, so that they stand under the planner's headings. The row keeps its own
 * copy of the report row, while board, columns and users are shared with the other rows of the
 * table. PinRowPresentation decides texts, menus and what may be edited; the widgets here show
 * that and pass the user's choice to one of actions_. An edit doesn't alter the row itself. After
 * construction, setLive() is the way its live cell changes.
 */
#include "pins/PinRow.hpp"

#include "agent/AgentSymbols.hpp"
#include "build/BuildLook.hpp"
#include "support/StatusColours.hpp"

#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QToolButton>
#include <QToolTip>

#include <algorithm>

namespace quarnel {

using Column = PinColumns::Column;
using Presentation = PinRowPresentation;

// The live level of the row's pin, painted by the cell itself.
class LiveCellView final : public QWidget {
 public:
  explicit LiveCellView(QWidget* parent) : QWidget(parent) { setObjectName("live"); }
  std::optional<PinLiveCell> cell;

 protected:
  void paintEvent(QPaintEvent*) override {
    // A row without a cell leaves the area blank, so the column keeps its width before the first
    // state arrives.
    if (!cell) return;
    QPainter painter(this);
    cell->paint(painter, rect(), palette());
  }
  bool event(QEvent* event) override {
    // Everything but the tooltip has to reach the base class, which dispatches painting and input
    // from here.
    if (event->type() != QEvent::ToolTip) return QWidget::event(event);
    // The tip is made when it is asked for, because the level changes while the monitor runs. A
    // warning goes on a line of its own below the normal text.
    const auto content = cell ? cell->content(palette()) : PinLiveCell::Content{};
    const auto tip = content.warningToolTip.isEmpty() ? content.toolTip : content.toolTip + "\n" + content.warningToolTip;
    // An empty tip also hides one still showing from an earlier cell. Returning true ends the
    // event here, so it isn't offered to the parent.
    if (tip.isEmpty()) QToolTip::hideText();
    else QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), tip, this);
    return true;
  }
};

namespace {

QFont monospaced() { return QFontDatabase::systemFont(QFontDatabase::FixedFont); }

// A cell of its column's width holding one control at its leading edge.
QWidget* fixedCell(QWidget* content, int width, QWidget* parent, Qt::Alignment alignment = Qt::AlignLeft) {
  auto* cell = new QWidget(parent);
  cell->setFixedWidth(width);
  auto* line = new QHBoxLayout(cell);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(0);
  // Null content is allowed and gives an empty cell of the same width, which keeps the cells after
  // it in their columns. packagePinCell() relies on this.
  if (content) {
    content->setMaximumWidth(width);
    line->addWidget(content, 0, alignment | Qt::AlignVCenter);
  }
  line->addStretch();
  return cell;
}

// A cut text keeps its whole in the tooltip.
QLabel* elided(QLabel* label, const QString& text, int width) {
  label->setTextFormat(Qt::PlainText);
  // The cut is measured with the label's present font, so a caller that wants another font has to
  // set it first, as the constructor does for the port.
  label->setText(label->fontMetrics().elidedText(text, Qt::ElideRight, width));
  if (label->text() != text) label->setToolTip(text);
  return label;
}

// The label is cut to the width less 28 pixels, so a button for 150 pixels has 122 for its text.
// The cut leaves no tooltip; callers add one where the whole text matters. The menu starts empty
// and belongs to the button.
QToolButton* menuButton(const QString& label, int width, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setAutoRaise(true);
  button->setPopupMode(QToolButton::InstantPopup);
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  // The arrow takes some of the column; the text gets the rest.
  button->setText(button->fontMetrics().elidedText(label, Qt::ElideRight, width - 28));
  button->setMenu(new QMenu(button));
  return button;
}

QIcon checkmark(const QPalette& palette) { return AgentSymbols::icon("checkmark", palette.color(QPalette::Text), 14); }

std::optional<StatusColours::Tone> statusTone(PinRowPresentation::Tone tone) {
  using T = PinRowPresentation::Tone;
  switch (tone) {
    case T::green: return StatusColours::Tone::success;
    case T::red: return StatusColours::Tone::failure;
    case T::orange: return StatusColours::Tone::warning;
    // The secondary tone has no status colour. Callers take the empty result as a sign to use the
    // palette's placeholder colour.
    case T::secondary: break;
  }
  return std::nullopt;
}

}  // namespace

PinRow::PinRow(PinReport::Row row, std::shared_ptr<const Shared> shared, Actions actions, QWidget* parent)
    : QWidget(parent), row_(std::move(row)), shared_(std::move(shared)), actions_(std::move(actions)) {
  // The name carries the port bit, so led[0] gives row:led[0] and a single row can be found among
  // the table's children.
  setObjectName(QString::fromStdString("row:" + row_.name));
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& at) {
    // contextMenu() gives null when there is nothing to assign, and then no menu opens. Otherwise
    // exec() waits for the choice, and the menu is destroyed after it.
    if (auto menu = contextMenu()) menu->exec(mapToGlobal(at));
  });
  const auto& columns = shared_->columns;
  auto* line = new QHBoxLayout(this);
  line->setContentsMargins(12, 4, 12, 4);
  line->setSpacing(10);

  auto* port = new QLabel(this);
  port->setObjectName("port");
  port->setFont(monospaced());
  elided(port, qText(row_.name), PinColumns::width(Column::port));
  line->addWidget(fixedCell(port, PinColumns::width(Column::port), this));

  auto* direction = secondaryLabel(qText(Presentation::directionText(row_.direction)), this);
  direction->setObjectName("direction");
  line->addWidget(fixedCell(direction, shared_->directionWidth, this));

  // A row without a pin shows an empty field with its placeholder. The field is disabled, not left
  // out, when the row can't take a pin, so the column looks the same in every row.
  pinField_ = new QLineEdit(qText(row_.pin.value_or("")), this);
  pinField_->setObjectName("pinField");
  pinField_->setPlaceholderText(tr("Pin"));
  pinField_->setFont(monospaced());
  pinField_->setEnabled(Presentation::takesPin(row_));
  // Return commits the text; leaving the field does not, so a half-typed pin isn't written.
  connect(pinField_, &QLineEdit::returnPressed, this, [this] { commitPin(); });
  line->addWidget(fixedCell(pinField_, PinColumns::width(Column::pin), this, Qt::AlignHCenter));

  // live_ is left as it is when the table has no live column, and setLive() and live() test it
  // before use.
  if (columns.live) {
    live_ = new LiveCellView(this);
    live_->setFixedWidth(PinColumns::width(Column::live));
    // The view has no layout or size hint of its own to give it a height, so it borrows that of
    // the pin field.
    live_->setMinimumHeight(pinField_->sizeHint().height());
    line->addWidget(live_);
  }
  if (columns.banks) {
    auto* bank = secondaryLabel(qText(row_.bank.value_or("")), this);
    bank->setObjectName("bank");
    line->addWidget(fixedCell(bank, PinColumns::width(Column::bank), this));
  }
  // The package picker and the board signal share one column and one measured width; which of them
  // is built has to agree with the flag given to signalWidth().
  line->addWidget(fixedCell(columns.packagePicker ? packagePinCell() : signalCell(), shared_->signalWidth, this));
  // This cell and the pull and drive cells dereference columns.options, so has() may be true for
  // these columns only when options are present.
  if (columns.has(Column::ioStandard))
    line->addWidget(fixedCell(standardCell(), PinColumns::width(Column::ioStandard), this));
  if (columns.has(Column::pull))
    line->addWidget(fixedCell(optionCell(Presentation::pullMenu(row_, *columns.options), "pull"),
                              PinColumns::width(Column::pull), this));
  if (columns.has(Column::drive))
    line->addWidget(fixedCell(optionCell(Presentation::driveMenu(row_, *columns.options), "drive"),
                              PinColumns::width(Column::drive), this));
  line->addWidget(fixedCell(statusCell(), PinColumns::width(Column::status), this));
  line->addStretch();
  // A constraint that matches no port can't be corrected through a port, so its row offers to
  // delete the line.
  if (row_.status == PinReport::Status::noPort) {
    auto* remove = new QPushButton(tr("Remove"), this);
    remove->setObjectName("remove");
    remove->setToolTip(tr("Delete this constraint from the file"));
    // The board's own line for a signal not used yet is no fault to mend.
    if (!PinReport::isUnusedBoardSignal(row_)) StatusColours::tint(remove, StatusColours::Tone::failure);
    connect(remove, &QPushButton::clicked, this, [this] { actions_.remove(); });
    line->addWidget(remove);
  }
  // A row that comes from no constraint line has no place to show, and gets no button.
  if (row_.file) {
    auto* show = iconButton("show", tr("Show"), "arrow.right.circle", tr("Show the line in the constraints file"), this);
    connect(show, &QToolButton::clicked, this, [this] { actions_.reveal(); });
    line->addWidget(show);
  }
}

PinRow::~PinRow() = default;

void PinRow::commitPin() {
  // committedPin() decides whether the typed text amounts to an edit. When it gives no value,
  // nothing is written and the field keeps its text.
  if (const auto pin = Presentation::committedPin(row_, pinField_->text().toStdString())) actions_.setPin(*pin);
}

void PinRow::setLive(const std::optional<PinLiveCell>& cell) {
  // An equal cell is dropped here, so a new monitor state repaints just the rows whose cell has
  // changed.
  if (!live_ || live_->cell == cell) return;
  live_->cell = cell;
  live_->update();
}

const std::optional<PinLiveCell>& PinRow::live() const {
  // The method returns a reference, so a row without a live column needs an empty value that
  // outlives the call.
  static const std::optional<PinLiveCell> none;
  return live_ ? live_->cell : none;
}

QWidget* PinRow::pickerButton(const QString& label, const char* name,
                              std::function<std::vector<Presentation::Section>()> sections) {
  auto* button = menuButton(label, shared_->signalWidth, this);
  button->setObjectName(name);
  auto* menu = button->menu();
  // The menu is filled afresh each time it opens. A table with many rows thus builds no long pin
  // lists in advance, and clear() keeps the items of the last opening from appearing twice.
  connect(menu, &QMenu::aboutToShow, menu, [this, menu, sections = std::move(sections)] {
    menu->clear();
    for (const auto& section : sections()) {
      menu->addSection(qText(section.title));
      for (const auto& item : section.items) {
        auto* action = menu->addAction(qText(item.text));
        if (item.checked) action->setIcon(checkmark(palette()));
        // Set after the checkmark, so an item that is both chosen and doubtful shows the warning.
        if (item.warning)
          action->setIcon(AgentSymbols::icon("exclamationmark.triangle", toneColour(Presentation::Tone::orange, palette()), 14));
        // The item is copied into the handler because the sections are a temporary that ends with
        // this loop, before the user picks anything. An item with a board signal is assigned as
        // that signal, any other by its pin name.
        connect(action, &QAction::triggered, this, [this, item] {
          if (item.signal) actions_.setSignal(*item.signal);
          else actions_.setPin(item.pin);
        });
      }
    }
  });
  return button;
}

QWidget* PinRow::signalCell() {
  const auto text = qText(Presentation::boardSignalText(row_));
  const auto& board = shared_->board;
  QWidget* cell = nullptr;
  // Without a board, or for a row that can't take a pin, there is nothing to choose and a plain
  // label suffices. The picker's handler may dereference the board because it is made only in the
  // other branch and the shared object is const.
  if (!board || !Presentation::takesPin(row_)) {
    cell = elided(secondaryLabel({}, this), text, shared_->signalWidth);
    cell->setObjectName("signal");
  } else {
    // With no signal assigned, a dash gives the button something to see and click.
    cell = pickerButton(text.isEmpty() ? QString::fromUtf8("\u2014") : text, "signal", [this] {
      return Presentation::signalMenu(row_, *shared_->board, shared_->users);
    });
  }
  // menuButton() cuts a long text without a tooltip, so the whole text is attached here for both
  // kinds of cell.
  cell->setToolTip(text);
  return cell;
}

QWidget* PinRow::packagePinCell() {
  if (!Presentation::takesPin(row_)) return nullptr;
  // The cast holds because pickerButton() returns the tool button that menuButton() made.
  auto* button = static_cast<QToolButton*>(pickerButton(qText(Presentation::packagePinLabel(row_)), "packagePin", [this] {
    return Presentation::packagePinMenu(row_, shared_->package, shared_->users);
  }));
  if (row_.isConfigurationPin) {
    // menuButton() chose a style with text alone, under which the warning icon would not appear.
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIcon(AgentSymbols::icon("exclamationmark.triangle", toneColour(Presentation::Tone::orange, palette()), 14));
  }
  if (const auto tip = Presentation::packagePinToolTip(row_)) button->setToolTip(qText(*tip));
  return button;
}

QWidget* PinRow::standardCell() {
  // The presentation has to fill either fixedText or menu: menu is dereferenced without a test
  // whenever there is no fixed text.
  const auto cell = Presentation::ioStandardCell(row_, shared_->board.has_value(), *shared_->columns.options);
  QWidget* widget = nullptr;
  if (cell.fixedText) {
    widget = secondaryLabel(qText(*cell.fixedText), this);
    widget->setObjectName("ioStandard");
  } else {
    widget = optionCell(*cell.menu, "ioStandard");
  }
  if (cell.toolTip) widget->setToolTip(qText(*cell.toolTip));
  return widget;
}

QWidget* PinRow::optionCell(const Presentation::OptionMenu& options, const char* name) {
  // The width given here is generous, leaving 372 pixels for the text; the real limit is the
  // maximum width that fixedCell() sets on the button.
  auto* button = menuButton(qText(options.label), 400, this);
  button->setObjectName(name);
  button->setEnabled(options.enabled);
  auto* menu = button->menu();
  // Unlike the pickers, this menu is filled once, since its choices come from the row and the
  // options, and an edit leads to new rows.
  for (std::size_t i = 0; i < options.items.size(); ++i) {
    const auto& item = options.items[i];
    auto* action = menu->addAction(qText(item.title));
    if (item.checked) action->setIcon(checkmark(palette()));
    // The settings are copied because the menu description can be a temporary, as it is for pull
    // and drive. Each item carries the full settings to apply, so the handler needn't merge
    // anything.
    connect(action, &QAction::triggered, this, [this, settings = item.settings] { actions_.setSettings(settings); });
    // Sets the first choice apart from the rest.
    if (i == 0) menu->addSeparator();
  }
  return button;
}

QWidget* PinRow::statusCell() {
  const auto status = Presentation::statusLabel(row_, shared_->instruments);
  auto* label = statusLabel(status, this);
  if (status.toolTip) label->setToolTip(qText(*status.toolTip));
  return label;
}

int PinRow::signalWidth(const std::vector<PinReport::Row>& rows, bool packagePicker, const QFontMetrics& metrics) {
  // The result lies between the column's standard width and twice that. With a standard of 100, a
  // text of 70 gives 118, one of 90 gives 138, and one of 300 would need 348 but gets 200 and is
  // cut by its cell.
  const int least = PinColumns::width(Column::signal);
  int widest = least;
  for (const auto& row : rows) {
    const auto text = packagePicker ? Presentation::packagePinLabel(row) : Presentation::boardSignalText(row);
    // Room for the menu's arrow, and the warning symbol of a configuration pin.
    widest = std::max(widest, metrics.horizontalAdvance(qText(text)) + 48);
  }
  return std::min(widest, 2 * least);
}

int PinRow::directionWidth(const QFontMetrics& metrics) {
  int widest = PinColumns::width(Column::direction);
  using D = VerilogStructure::Port::Direction;
  // Measures the three possible directions, not the ones in the report, so the width depends on
  // the font and the wording alone.
  for (const auto direction : {D::input, D::output, D::inout})
    widest = std::max(widest, metrics.horizontalAdvance(qText(Presentation::directionText(direction))) + 4);
  return widest;
}

QToolButton* PinRow::iconButton(const char* name, const QString& title, const char* symbol, const QString& toolTip,
                                QWidget* parent) {
  auto* button = new QToolButton(parent);
  AgentSymbols::showIcon(button, symbol, AgentSymbols::role(QPalette::Text));
  button->setObjectName(name);
  // The text isn't drawn in the icon-only style, but it still names the button for assistive
  // tools.
  button->setText(title);
  button->setAutoRaise(true);
  button->setToolButtonStyle(Qt::ToolButtonIconOnly);
  button->setToolTip(toolTip);
  return button;
}

QWidget* PinRow::statusLabel(const Presentation::StatusLabel& status, QWidget* parent) {
  auto* label = new QWidget(parent);
  // PinPlannerView::summary() looks for this name, since the planner's header uses the same label
  // for its count.
  label->setObjectName("status");
  auto* line = new QHBoxLayout(label);
  line->setContentsMargins(0, 0, 0, 0);
  line->setSpacing(4);
  // In its tone's colour, as its tinted text is.
  auto* symbol = new QLabel(label);
  // The colour is given as a function of the palette, not as a fixed value. The tone is copied
  // into it, so it doesn't depend on the caller's status object.
  AgentSymbols::showPixmap(symbol, status.symbol, [tone = status.tone](const QPalette& palette) {
    return PinRow::toneColour(tone, palette);
  }, 14);
  line->addWidget(symbol);
  auto* text = new QLabel(qText(status.text), label);
  text->setObjectName("statusText");
  // The secondary tone takes the placeholder role, the same colour toneColour() gives the symbol,
  // so both parts match.
  if (const auto tone = statusTone(status.tone)) StatusColours::tint(text, *tone);
  else text->setForegroundRole(QPalette::PlaceholderText);
  line->addWidget(text);
  return label;
}

QColor PinRow::toneColour(Presentation::Tone tone, const QPalette& palette) {
  if (const auto status = statusTone(tone)) return StatusColours::of(*status, palette);
  return palette.color(QPalette::PlaceholderText);
}

std::unique_ptr<QMenu> PinRow::contextMenu() {
  // The board is passed as a pointer so that its absence can be told apart; the presentation then
  // decides whether there is a menu at all.
  const auto assign = Presentation::assignMenu(row_, shared_->board ? &*shared_->board : nullptr);
  if (!assign) return nullptr;
  // The caller owns the menu through the pointer although the row is its Qt parent. Deleting it
  // first is fine, as a child takes itself off its parent's list.
  auto menu = std::make_unique<QMenu>(this);
  auto* submenu = menu->addMenu(qText(assign->title));
  // Port and group are copied into each handler because assign ends with this function, while the
  // items are chosen after it has returned. The action covers the port as a whole, not just this
  // row's bit.
  for (const auto& group : assign->groups)
    connect(submenu->addAction(qText(group)), &QAction::triggered, this,
            [this, port = assign->port, group] { actions_.assignBus(port, group); });
  return menu;
}

}  // namespace quarnel
