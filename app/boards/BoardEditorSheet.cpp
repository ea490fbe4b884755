/*
 * Edits a draft that lives in the model's editor, not in the sheet. Widgets are filled from that
 * draft, and an edit goes back through change(), which stores a new editor value and then
 * refreshes the id, the problem list and the Save button. The fill methods rebuild a table's rows
 * from the draft; while they run, filling_ keeps the tables' change signals from being taken for
 * user edits. change() doesn't redraw tables, so code that adds or removes a row must call the
 * matching fill method afterwards. editorID_ ties the sheet to one editing session: once the model
 * holds another editor or none, draft() returns null and late signals change nothing.
 */
#include "boards/BoardEditorSheet.hpp"

#include "support/StatusColours.hpp"

#include "boards/PinField.hpp"
#include "boards/ProgrammerFields.hpp"

#include "build/BuildLook.hpp"
#include "devices/DeviceDatabase.hpp"
#include "project/PartFields.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quarnel {

namespace {

// A cleared cell makes the field absent rather than an empty string. The text isn't trimmed, so a
// lone space counts as a value.
std::optional<std::string> optionalText(const QString& text) {
  return text.isEmpty() ? std::nullopt : std::optional(text.toStdString());
}

QTableWidgetItem* cell(const QString& text, bool monospaced = false) {
  auto* item = new QTableWidgetItem(text);
  if (monospaced) item->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  return item;
}

// A number typed in the user's locale, or in the C locale.
std::optional<double> number(const QString& text) {
  // The user's locale is tried first and wins where both could read the text: in German "12,5" is
  // 12.5 and "12.500" is 12500. The C locale gets what the first attempt rejects.
  bool ok = false;
  double value = QLocale().toDouble(text.trimmed(), &ok);
  if (!ok) value = QLocale::c().toDouble(text.trimmed(), &ok);
  return ok ? std::optional(value) : std::nullopt;
}

// The first title stands for no pull setting. The others must keep the order of
// BoardSignal::Pull's values, because pullIndex and pullAt convert by position.
const QStringList pullTitles{"Default", "Pull-up", "Pull-down", "Keeper", "None"};

// Shifted by one to leave index 0 for an absent pull: the enum value 0 shows as entry 1.
int pullIndex(const std::optional<BoardSignal::Pull>& pull) { return pull ? int(*pull) + 1 : 0; }

// The inverse of pullIndex: index 2 gives the enum value 1. Index 0 and a combo box's -1 for no
// selection both give no pull.
std::optional<BoardSignal::Pull> pullAt(int index) {
  return index <= 0 ? std::nullopt : std::optional(BoardSignal::Pull(index - 1));
}

}  // namespace

// The model must already hold an editor, since its id is read here and its draft right below. The
// model is kept by reference and has to outlive the sheet.
BoardEditorSheet::BoardEditorSheet(BoardLibraryModel& model, QWidget* parent)
    : QDialog(parent), model_(model), editorID_(model.editor->value().id) {
  setObjectName("boardEditorSheet");
  setWindowModality(Qt::WindowModal);
  const auto& editor = **model.editor;
  setWindowTitle(editor.original ? tr("Edit Board") : tr("New Board"));
  resize(900, 720);

  auto* body = new QWidget;
  auto* form = new QVBoxLayout(body);
  form->addWidget(boardSection(editor.draft));
  // Without a device database there is no part section, and partFields() stays null.
  if (model.database()) form->addWidget(partSection());
  // rowSection creates the table and stores it in the member passed to it, so clocks_ is usable
  // from here on. The last, unnamed column holds the remove buttons.
  form->addWidget(rowSection(tr("Clocks"), clocks_, {tr("Name"), tr("Pin"), tr("MHz"), tr("IO Standard"), ""},
                             tr("Add Clock"), "clock", {}));
  form->addWidget(rowSection(tr("Signals"), signals_,
                             {tr("Name"), tr("Pin"), tr("Group"), tr("Label"), tr("Active Low"), tr("Pull"),
                              tr("IO Standard"), tr("mA"), ""},
                             tr("Add Signal"), "signal",
                             tr("Names become top-level port names in the generated constraints: led[0], btn_n, "
                                "uart_tx. Groups like LEDs, Buttons and UART let templates find their pins.")));
  // The programmer fields know only their own part of the draft. This callback wraps each of their
  // edits in an edit of the whole draft, so that they too pass through change().
  programmer_ = new ProgrammerFields(editor.draft.programmer, "-b ice40_generic",
                                     [this](const std::function<void(ProgrammerDraft&)>& edit) {
                                       change([&](BoardDraft& d) { edit(d.programmer); });
                                     });
  form->addWidget(programmer_);
  form->addWidget(rowSection(tr("USB"), usb_, {tr("Vendor ID"), tr("Product ID"), tr("Product Name"), ""},
                             tr("Add USB Match"), "usb",
                             tr("Lets Quarnel recognise the board when it's plugged in. Many boards share an FTDI "
                                "chip (0x0403:0x6010); the product name tells them apart.")));
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setWidget(body);

  QStringList noteLines;
  for (const auto& line : editor.notes) noteLines << qText(line);
  notes_ = new QLabel(noteLines.join('\n'));
  notes_->setObjectName("boardImportNotes");
  notes_->setWordWrap(true);
  notes_->setVisible(!noteLines.isEmpty());

  problems_ = new QListWidget;
  problems_->setObjectName("boardProblems");
  problems_->setWordWrap(true);

  // A draft with an original file shows just the file's name: "boards/a.json" appears as "a.json".
  status_ = new QLabel(editor.original
                           ? tr("Saved to %1.").arg(QString::fromStdString(editor.original->filename().string()))
                           : tr("Saved among your boards."));
  status_->setObjectName("boardSaveStatus");
  auto* buttons = new QDialogButtonBox;
  save_ = buttons->addButton(tr("Save"), QDialogButtonBox::AcceptRole);
  save_->setDefault(true);
  buttons->addButton(QDialogButtonBox::Cancel);
  // Save goes to trySave and not to accept(), so a save that fails doesn't close the sheet.
  connect(buttons, &QDialogButtonBox::accepted, this, &BoardEditorSheet::trySave);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  auto* footer = new QHBoxLayout;
  footer->addWidget(status_);
  footer->addStretch();
  footer->addWidget(buttons);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(scroll, 1);
  layout->addWidget(notes_);
  layout->addWidget(problems_);
  layout->addLayout(footer);

  // Filling comes after all widgets exist: the fill methods need the tables, and showProblems
  // needs the id field, the problem list and the Save button. showProblems also gives the id field
  // its first text.
  fillClocks();
  fillSignals();
  fillUSB();
  showProblems();
}

// The draft is read here just for the initial texts; later edits look it up again through
// change(). The id field starts empty because its text is worked out in showProblems.
QWidget* BoardEditorSheet::boardSection(const BoardDraft& draft) {
  auto* box = new QGroupBox(tr("Board"));
  auto* form = new QFormLayout(box);
  vendor_ = new QLineEdit(qText(draft.vendor));
  vendor_->setPlaceholderText(tr("e.g. Lattice"));
  name_ = new QLineEdit(qText(draft.name));
  name_->setPlaceholderText(tr("e.g. iCEstick"));
  revision_ = new QLineEdit(qText(draft.revision));
  revision_->setPlaceholderText(tr("Optional, e.g. rev B"));
  id_ = new QLineEdit;
  id_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  id_->setToolTip(tr("Made from vendor and name; change it only if you need a particular id."));
  documentation_ = new QLineEdit(qText(draft.documentation));
  documentation_->setPlaceholderText(tr("Optional link"));
  note_ = new QPlainTextEdit(qText(draft.note));
  note_->setPlaceholderText(tr("Optional"));
  // Room for three lines plus 12 pixels for the frame and margins: with a line spacing of 16 that
  // is 60 pixels.
  note_->setMaximumHeight(note_->fontMetrics().lineSpacing() * 3 + 12);
  vendor_->setObjectName("boardVendor");
  name_->setObjectName("boardName");
  id_->setObjectName("boardID");
  form->addRow(tr("Vendor"), vendor_);
  form->addRow(tr("Name"), name_);
  form->addRow(tr("Revision"), revision_);
  form->addRow(tr("ID"), id_);
  form->addRow(tr("Documentation"), documentation_);
  form->addRow(tr("Note"), note_);

  // Builds an edit that copies a field's text into the given draft member. The text is read when
  // the edit runs, not when it is built.
  const auto text = [](QLineEdit* field, std::string BoardDraft::*member) {
    return [field, member](BoardDraft& d) { d.*member = field->text().toStdString(); };
  };
  // textEdited reports typing but not setText(). For the id field this matters most: showProblems
  // writes the id there, and that must not be recorded as one the user chose.
  connect(vendor_, &QLineEdit::textEdited, this, [=, this] { change(text(vendor_, &BoardDraft::vendor)); });
  connect(name_, &QLineEdit::textEdited, this, [=, this] { change(text(name_, &BoardDraft::name)); });
  connect(revision_, &QLineEdit::textEdited, this, [=, this] { change(text(revision_, &BoardDraft::revision)); });
  connect(documentation_, &QLineEdit::textEdited, this,
          [=, this] { change(text(documentation_, &BoardDraft::documentation)); });
  // QPlainTextEdit has no textEdited signal, and textChanged also reports changes made by code,
  // hence the check of filling_.
  connect(note_, &QPlainTextEdit::textChanged, this, [this] {
    if (!filling_) change([this](BoardDraft& d) { d.note = note_->toPlainText().toStdString(); });
  });
  // The id follows vendor and name until the user types another one.
  connect(id_, &QLineEdit::textEdited, this, [this](const QString& typed) {
    // Typing the suggested id back drops the custom one, so the id follows vendor and name again.
    // The comparison uses the vendor and name in the draft at that moment.
    change([&](BoardDraft& d) {
      auto id = typed.toStdString();
      if (id == BoardDraft::suggestedID(d.vendor, d.name)) d.customID.reset();
      else d.customID = std::move(id);
    });
  });
  return box;
}

// To be called only when the model has a database, as it is dereferenced here.
QWidget* BoardEditorSheet::partSection() {
  auto* box = new QGroupBox(tr("Part"));
  auto* form = new QFormLayout(box);
  // The first callback reads the target and falls back to a default one when this sheet's editor
  // is gone. The second writes a new target through change().
  part_ = new PartFields(form, *model_.database(),
                         {[this] { return draft() ? draft()->target : DeviceTarget{}; },
                          [this](DeviceTarget target) { change([&](BoardDraft& d) { d.target = std::move(target); }); }});
  // The pin menus offer the new package's pins.
  connect(part_, &PartFields::changed, this, [this] {
    // pinBanks() takes the target from the draft, so this relies on the new one having been stored
    // before the signal arrives. USB rows have no pins and need no refill.
    fillClocks();
    fillSignals();
  });
  return box;
}

// `name` does three jobs: it names the table ("clockRows"), names the button ("add-clock", which
// addButton looks up) and selects the handlers below. Any name other than "clock" or "signal" is
// wired as USB.
QWidget* BoardEditorSheet::rowSection(const QString& title, QTableWidget*& table, const QStringList& columns,
                                      const QString& add, const char* name, const QString& footer) {
  auto* box = new QGroupBox(title);
  auto* layout = new QVBoxLayout(box);
  table = new QTableWidget(0, int(columns.size()));
  table->setObjectName(QString(name) + "Rows");
  table->setHorizontalHeaderLabels(columns);
  table->verticalHeader()->hide();
  table->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
  // Must follow the call that stretches every column, which would otherwise override it. It keeps
  // the remove buttons' column narrow.
  table->horizontalHeader()->setSectionResizeMode(int(columns.size()) - 1, QHeaderView::ResizeToContents);
  table->setMinimumHeight(120);
  layout->addWidget(table);
  auto* button = new QPushButton(QIcon::fromTheme("list-add"), add);
  button->setObjectName(QString("add-") + name);
  layout->addWidget(button, 0, Qt::AlignLeft);
  if (!footer.isEmpty()) {
    auto* note = new QLabel(footer);
    note->setWordWrap(true);
    note->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(note);
  }
  // A std::string, so that the comparisons below compare text and not pointers.
  const std::string section = name;
  if (section == "clock") {
    connect(table, &QTableWidget::itemChanged, this, &BoardEditorSheet::clockEdited);
    connect(button, &QPushButton::clicked, this, [this] {
      change([](BoardDraft& d) {
        // The number is the count before the new row is added: the first clock is "clk", the next
        // one "clk1", then "clk2".
        const auto name = d.clocks.empty() ? std::string("clk") : "clk" + std::to_string(d.clocks.size());
        d.clocks.push_back({.clock = {.name = name, .pin = "", .frequencyMHz = 12}});
      });
      // change() has updated only the draft; the refill makes the new row appear.
      fillClocks();
    });
  } else if (section == "signal") {
    connect(table, &QTableWidget::itemChanged, this, &BoardEditorSheet::signalEdited);
    connect(button, &QPushButton::clicked, this, [this] {
      change([](BoardDraft& d) {
        BoardSignal signal;
        // A new signal starts in the group of the last one, so after a row in "LEDs" the next also
        // begins in "LEDs". The first signal has no group.
        if (!d.signals.empty()) signal.group = d.signals.back().signal.group;
        d.signals.push_back({.signal = signal});
      });
      fillSignals();
    });
  } else {
    connect(table, &QTableWidget::itemChanged, this, &BoardEditorSheet::usbEdited);
    connect(button, &QPushButton::clicked, this, [this] {
      change([](BoardDraft& d) { d.usb.push_back({}); });
      fillUSB();
    });
  }
  return box;
}

// Finds the button by the object name rowSection gave it; an unknown section yields null.
QPushButton* BoardEditorSheet::addButton(const char* section) const {
  return findChild<QPushButton*>(QString("add-") + section);
}

QLineEdit* BoardEditorSheet::programmerField(const char* name) const { return findChild<QLineEdit*>(name); }

PinField* BoardEditorSheet::pinField(QTableWidget* table, int row) const {
  return qobject_cast<PinField*>(table->cellWidget(row, 1));
}

QComboBox* BoardEditorSheet::programmerTarget() const { return programmer_->targetBox(); }

// The order inside the click handler matters: the row leaves the draft first, and the refill then
// redraws the table from what is left.
QWidget* BoardEditorSheet::removeButton(std::function<void(BoardDraft&)> remove, std::function<void()> refill) {
  auto* button = new QToolButton;
  button->setIcon(QIcon::fromTheme("list-remove"));
  button->setText(QString::fromUtf8("\u2212"));
  button->setToolTip(tr("Remove"));
  button->setAutoRaise(true);
  connect(button, &QToolButton::clicked, this, [this, remove = std::move(remove), refill = std::move(refill)] {
    change(remove);
    refill();
  });
  return button;
}

// Rows are removed by their id, so a button stays with its row.
template <class Rows>
static std::function<void(BoardDraft&)> removing(Rows BoardDraft::*rows, Uuid id) {
  // The member pointer lets clocks, signals and USB matches share this one function. An id that is
  // no longer in the draft removes nothing.
  return [rows, id](BoardDraft& d) { std::erase_if(d.*rows, [&](const auto& row) { return row.id == id; }); };
}

void BoardEditorSheet::fillClocks() {
  const auto* current = draft();
  if (!current) return;
  // Setting an item emits itemChanged. Without the flag clockEdited would write each cell back
  // through change(), replacing the very value `current` points into while the loop still reads
  // it.
  filling_ = true;
  const auto banks = pinBanks();
  // Table rows follow the draft's order one to one, and clockEdited relies on that to find its
  // clock by row number.
  clocks_->setRowCount(int(current->clocks.size()));
  for (int row = 0; row < clocks_->rowCount(); ++row) {
    const auto& clock = current->clocks[std::size_t(row)];
    clocks_->setItem(row, 0, cell(qText(clock.clock.name), true));
    // The plain item is set even where a pin field will cover it, because it is what the user
    // types into when the package's pins are unknown.
    clocks_->setItem(row, 1, cell(qText(clock.clock.pin), true));
    // The callback finds its clock by id and not by row, and does nothing if that clock is gone.
    setPinField(clocks_, row, clock.clock.pin, banks, [this, id = clock.id](const QString& pin) {
      change([&](BoardDraft& d) {
        for (auto& r : d.clocks)
          if (r.id == id) r.clock.pin = pin.toStdString();
      });
    });
    // Up to twelve significant digits in the user's locale, the form number() tries first when the
    // cell is edited.
    clocks_->setItem(row, 2, cell(QLocale().toString(clock.clock.frequencyMHz, 'g', 12)));
    clocks_->setItem(row, 3, cell(qText(clock.clock.ioStandard.value_or(""))));
    clocks_->setCellWidget(row, 4, removeButton(removing(&BoardDraft::clocks, clock.id), [this] { fillClocks(); }));
  }
  // An empty table shows no headings.
  clocks_->horizontalHeader()->setVisible(clocks_->rowCount() > 0);
  filling_ = false;
}

// Works like fillClocks, but the active-low cell is a checkbox item and the pull a combo box. The
// column numbers here must agree with the cases in signalEdited.
void BoardEditorSheet::fillSignals() {
  const auto* current = draft();
  if (!current) return;
  filling_ = true;
  const auto banks = pinBanks();
  signals_->setRowCount(int(current->signals.size()));
  for (int row = 0; row < signals_->rowCount(); ++row) {
    const auto& entry = current->signals[std::size_t(row)];
    const auto& signal = entry.signal;
    signals_->setItem(row, 0, cell(qText(signal.name), true));
    signals_->setItem(row, 1, cell(qText(signal.pin), true));
    setPinField(signals_, row, signal.pin, banks, [this, id = entry.id](const QString& pin) {
      change([&](BoardDraft& d) {
        for (auto& r : d.signals)
          if (r.id == id) r.signal.pin = pin.toStdString();
      });
    });
    signals_->setItem(row, 2, cell(qText(signal.group.value_or(""))));
    signals_->setItem(row, 3, cell(qText(signal.label.value_or(""))));
    auto* activeLow = cell({});
    // Leaving out the editable flag means the cell can be ticked but not typed into.
    activeLow->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    activeLow->setCheckState(signal.activeLow.value_or(false) ? Qt::Checked : Qt::Unchecked);
    signals_->setItem(row, 4, activeLow);
    auto* pull = new QComboBox;
    pull->addItems(pullTitles);
    pull->setCurrentIndex(pullIndex(signal.pull));
    // activated reports a choice by the user and not setCurrentIndex(). The combo box writes to
    // the draft itself, which is why signalEdited has no case for column 5.
    connect(pull, &QComboBox::activated, this, [this, id = entry.id](int index) {
      change([&](BoardDraft& d) {
        for (auto& r : d.signals)
          if (r.id == id) r.signal.pull = pullAt(index);
      });
    });
    signals_->setCellWidget(row, 5, pull);
    signals_->setItem(row, 6, cell(qText(signal.ioStandard.value_or(""))));
    // No drive setting shows as an empty cell, so it can't be confused with 0.
    signals_->setItem(row, 7, cell(signal.drive ? QLocale().toString(qlonglong(*signal.drive)) : QString()));
    signals_->setCellWidget(row, 8, removeButton(removing(&BoardDraft::signals, entry.id), [this] { fillSignals(); }));
  }
  signals_->horizontalHeader()->setVisible(signals_->rowCount() > 0);
  filling_ = false;
}

// An empty result covers both a closed editor and missing pin data; setPinField takes it to mean
// that the pins are unknown.
std::vector<PackagePinTable::Bank> BoardEditorSheet::pinBanks() const {
  const auto* current = draft();
  if (!current || !model_.packagePins) return {};
  return PackagePinTable::of(current->target, *model_.packagePins);
}

void BoardEditorSheet::setPinField(QTableWidget* table, int row, const std::string& pin,
                                   const std::vector<PackagePinTable::Bank>& banks,
                                   std::function<void(const QString&)> edited) {
  // Without the package's pins the cell is typed into like the others.
  if (banks.empty()) {
    // Uncovers the plain item below; a pin field left over from an earlier package would otherwise
    // stay on top of it.
    table->removeCellWidget(row, 1);
    return;
  }
  // The table takes ownership of the field and drops the one that was there before.
  table->setCellWidget(row, 1, new PinField(qText(pin), banks, std::move(edited)));
}

// Columns 0 to 2 must agree with the cases in usbEdited.
void BoardEditorSheet::fillUSB() {
  const auto* current = draft();
  if (!current) return;
  filling_ = true;
  usb_->setRowCount(int(current->usb.size()));
  for (int row = 0; row < usb_->rowCount(); ++row) {
    const auto& entry = current->usb[std::size_t(row)];
    usb_->setItem(row, 0, cell(qText(entry.match.vid), true));
    usb_->setItem(row, 1, cell(qText(entry.match.pid), true));
    usb_->setItem(row, 2, cell(qText(entry.match.product.value_or(""))));
    usb_->setCellWidget(row, 3, removeButton(removing(&BoardDraft::usb, entry.id), [this] { fillUSB(); }));
  }
  usb_->horizontalHeader()->setVisible(usb_->rowCount() > 0);
  filling_ = false;
}

// Runs for typed cells; pin fields and remove buttons are widgets with callbacks of their own. The
// text is stored without refilling the table, so the cell being edited isn't rebuilt under the
// user.
void BoardEditorSheet::clockEdited(QTableWidgetItem* item) {
  if (filling_) return;
  const auto row = std::size_t(item->row());
  const auto text = item->text();
  change([&](BoardDraft& d) {
    // A row beyond the draft's clocks leaves the draft as it is.
    if (row >= d.clocks.size()) return;
    auto& clock = d.clocks[row].clock;
    switch (item->column()) {
      case 0: clock.name = text.toStdString(); break;
      case 1: clock.pin = text.toStdString(); break;
      case 2: clock.frequencyMHz = number(text).value_or(0); break;  // unreadable reads as no frequency
      case 3: clock.ioStandard = optionalText(text); break;
    }
  });
}

void BoardEditorSheet::signalEdited(QTableWidgetItem* item) {
  if (filling_) return;
  const auto row = std::size_t(item->row());
  const auto text = item->text();
  // Read for any column but used for column 4 alone; the cells without a checkbox simply read as
  // unchecked.
  const bool checked = item->checkState() == Qt::Checked;
  change([&](BoardDraft& d) {
    if (row >= d.signals.size()) return;
    auto& signal = d.signals[row].signal;
    switch (item->column()) {
      case 0: signal.name = text.toStdString(); break;
      case 1: signal.pin = text.toStdString(); break;
      case 2: signal.group = optionalText(text); break;
      case 3: signal.label = optionalText(text); break;
      // Unticking stores an absent value, not false, so a signal that began with an explicit false
      // ends up without the setting after being ticked and unticked.
      case 4: signal.activeLow = checked ? std::optional(true) : std::nullopt; break;
      case 6: signal.ioStandard = optionalText(text); break;
      case 7: {
        bool ok = false;
        // Takes whole numbers in the user's locale: "8" gives 8, while an empty cell or "8 mA"
        // gives no drive. Unlike number(), there is no second try in the C locale.
        const auto mA = QLocale().toLongLong(text.trimmed(), &ok);
        signal.drive = ok ? std::optional<std::int64_t>(mA) : std::nullopt;
        break;
      }
    }
  });
}

// Vendor and product ids are stored as typed, even when emptied, while an empty product name
// becomes absent.
void BoardEditorSheet::usbEdited(QTableWidgetItem* item) {
  if (filling_) return;
  const auto row = std::size_t(item->row());
  const auto text = item->text();
  change([&](BoardDraft& d) {
    if (row >= d.usb.size()) return;
    auto& match = d.usb[row].match;
    switch (item->column()) {
      case 0: match.vid = text.toStdString(); break;
      case 1: match.pid = text.toStdString(); break;
      case 2: match.product = optionalText(text); break;
    }
  });
}

// The pointer leads into the model's current editor value, so fetch it again after a change()
// instead of keeping it. It is null when no editor is open or when the open one has a different
// id.
const BoardDraft* BoardEditorSheet::draft() const {
  const auto& editor = *model_.editor;
  return editor && editor->id == editorID_ ? &editor->draft : nullptr;
}

// The edit works on a copy, which then replaces the model's value in one step. showProblems has to
// come after set(), since it reads the draft back from the model.
void BoardEditorSheet::change(const std::function<void(BoardDraft&)>& edit) {
  if (!draft()) return;
  auto editor = **model_.editor;
  edit(editor.draft);
  model_.editor.set(std::move(editor));
  showProblems();
}

void BoardEditorSheet::showProblems() {
  const auto* current = draft();
  if (!current) return;
  // The id isn't rewritten while the user is typing in it, which would move the cursor and undo
  // input. Typing in vendor or name does update it, because the focus is then elsewhere.
  if (!id_->hasFocus()) id_->setText(qText(current->effectiveID()));
  auto found = model_.problems(**model_.editor);
  // Blocking problems move to the front and both groups keep their order: warning a, blocking b,
  // warning c, blocking d becomes b, d, a, c.
  std::ranges::stable_partition(found, &BoardDraft::Problem::isBlocking);
  problems_->clear();
  for (const auto& problem : found) {
    // Constructing the item with the list as its parent also adds it to the list.
    auto* item = new QListWidgetItem(qText(problem.message()), problems_);
    item->setForeground(StatusColours::of(problem.isBlocking() ? StatusColours::Tone::failure : StatusColours::Tone::warning,
                                            problems_->palette()));
  }
  problems_->setVisible(!found.empty());
  // 22 pixels per problem plus 16, at most 110: one problem gives 38 and four give 104, while five
  // would need 126 and are capped, so the list scrolls.
  problems_->setFixedHeight(std::min(22 * int(found.size()) + 16, 110));
  // Warnings alone leave Save enabled, as does an empty list.
  save_->setEnabled(std::ranges::none_of(found, &BoardDraft::Problem::isBlocking));
}

// After a failed save the sheet stays open and the problems are worked out afresh.
void BoardEditorSheet::trySave() {
  // The model closes the editor on success, and the window this sheet.
  if (!model_.save()) showProblems();
}

}  // namespace quarnel
