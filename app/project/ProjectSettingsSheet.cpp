/*
 * Edits a draft of the project's settings on five tabbed pages and writes it to the workspace when
 * the user saves. The fields put each edit into observed values of model_, and their observers
 * call refresh(), which brings the problem marks, footers, visibility and Save button into line
 * with the draft. The flash rows are rebuilt by fillFlashData() when a file is added, replaced or
 * removed, and the route rows by fillRoute() when the workspace reports a change. The pages must
 * exist before the first refresh(), since it reaches into their widgets. markSetting() opens the
 * page of a named field and highlights it.
 */
#include "project/ProjectSettingsSheet.hpp"
#include "support/FileChooser.hpp"
#include "support/PaletteFollower.hpp"
#include "support/StatusColours.hpp"

#include "agent/AgentSymbols.hpp"
#include "boards/ProgrammerFields.hpp"
#include "build/BuildLook.hpp"
#include "generators/BlockSettingsSection.hpp"
#include "library/LibrarySettingsSection.hpp"
#include "project/PartFields.hpp"
#include "project/PatternField.hpp"
#include "project/ProjectSettingsTabBar.hpp"
#include "project/SheetButtons.hpp"
#include "shell/Application.hpp"
#include "support/TextLines.hpp"
#include "support/UserFolders.hpp"
#include "settings/ProjectToolchainChangesSection.hpp"
#include "settings/SettingsForm.hpp"
#include "support/AlertWidth.hpp"
#include "support/Preferences.hpp"
#include "tools/ToolchainModel.hpp"
#include "workspace/ProgrammingModel.hpp"
#include "workspace/ProjectBoardModel.hpp"
#include "workspace/WorkspaceCapabilities.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QFontDatabase>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <set>

namespace quarnel {

namespace {

// The cast relies on the section having a QVBoxLayout. The form goes below whatever that layout
// already holds, and addLayout makes it the owner.
QFormLayout* formIn(QGroupBox* section) {
  auto* form = new QFormLayout;
  form->setContentsMargins(0, 0, 0, 0);
  static_cast<QVBoxLayout*>(section->layout())->addLayout(form);
  return form;
}

// Pages keep a stretch last that holds their sections at the top.
void addToPage(QVBoxLayout* page, QWidget* section) { page->insertWidget(page->count() - 1, section); }

QLabel* footnote(const QString& text) { return SettingsForm::caption(text, SettingsForm::Tone::secondary); }

// There is no default case, so a compiler with switch warnings on can point out a new pin that has
// no title. The empty string at the end covers a value outside the enum.
QString configurationPinTitle(ConfigurationPin pin) {
  switch (pin) {
    case ConfigurationPin::jtag: return QObject::tr("JTAG Pins");
    case ConfigurationPin::sspi: return QObject::tr("SSPI Pins");
    case ConfigurationPin::mspi: return QObject::tr("MSPI Pins (Configuration Flash)");
    case ConfigurationPin::ready: return QObject::tr("READY Pin");
    case ConfigurationPin::done: return QObject::tr("DONE Pin");
    case ConfigurationPin::reconfign: return QObject::tr("RECONFIG_N Pin");
    case ConfigurationPin::cpu: return QObject::tr("CPU Pins");
    case ConfigurationPin::i2c: return QObject::tr("I\u00B2C Pins");
  }
  return {};
}

}  // namespace

// Needs an open project, because the draft is made from it at once. The order matters: first the
// draft, then the pages that read it, then the observers that use the pages.
ProjectSettingsSheet::ProjectSettingsSheet(std::shared_ptr<WorkspaceModel> workspace, const DeviceDatabase& database,
                                           std::optional<ProjectSettingsTab> requested, QWidget* parent)
    : QDialog(parent),
      workspace_(std::move(workspace)),
      tab_(ProjectSettingsModel::openingTab(requested, Preferences::shared().get<std::string>(lastTabKey))) {
  setObjectName("projectSettings");
  setWindowTitle(tr("Project Settings"));
  setFixedSize(600, 640);
  model_ = std::make_unique<ProjectSettingsModel>(workspace_->project.get()->project, &database);
  chooseFlashFile = [this]() -> std::optional<std::filesystem::path> {
    std::error_code error;
    // With the error_code overload a missing build folder gives false and not an exception, and
    // the chooser then starts in the project's root.
    const auto build = workspace_->rootURL / "build";
    return FileChooser::chooseOne(this, {.title = tr("Choose a Flash Data File"),
                                         .folder = std::filesystem::is_directory(build, error) ? build
                                                                                              : workspace_->rootURL});
  };

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  const auto divider = [column] {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    column->addWidget(line);
  };
  // Only a tab the user picks is remembered; opening writes nothing.
  tabBar_ = new ProjectSettingsTabBar([this](ProjectSettingsTab tab) {
    showTab(tab);
    Preferences::shared().set(lastTabKey, std::string(ProjectSettingsModel::tabName(tab)));
  });
  column->addWidget(tabBar_);
  divider();
  pages_ = new QStackedWidget;
  // The pages go in the order of ProjectSettingsModel::tabs. showTab() turns a tab's place in that
  // list into a page index and markSetting() does the reverse, so a page added out of order would
  // open under the wrong tab.
  pages_->addWidget(generalTab(database));
  pages_->addWidget(buildTab());
  pages_->addWidget(programmerTab());
  pages_->addWidget(blocksTab());
  pages_->addWidget(librariesTab());
  column->addWidget(pages_, 1);
  divider();
  buttons_ = new SheetButtons(tr("Save"), [this] { save(); }, [this] { reject(); }, this);
  column->addWidget(buttons_);
  showTab(tab_);

  const auto changed = [this] { refresh(); };
  auto& m = *model_;
  // Every one of these values leads to the same refresh(), since a change on one page can alter
  // another: the family chosen under Part decides whether the configuration pins are shown on the
  // Build page. Subscribing waits until the pages are built, as refresh() expects widgets such as
  // the lintStrict box to exist.
  for (auto* field : std::initializer_list<Observed<std::string>*>{&m.top, &m.sources, &m.constraints, &m.testbenches,
                                                                  &m.simulationSources,
                                                                  &m.yosysArguments, &m.nextpnrArguments, &m.frequency,
                                                                  &m.seed})
    subscriptions_.push_back(field->observe(changed));
  subscriptions_.push_back(m.target.observe(changed));
  subscriptions_.push_back(m.timingAllowFail.observe(changed));
  subscriptions_.push_back(m.testbenchesWriteFolders.observe(changed));
  subscriptions_.push_back(m.configPins.observe(changed));
  subscriptions_.push_back(m.programmer.observe(changed));
  subscriptions_.push_back(m.toolchain.observe(changed));
  subscriptions_.push_back(m.buildWith.observe(changed));
  subscriptions_.push_back(m.lint.observe(changed));
  // The route section shows the saved project and the boards plugged in now.
  subscriptions_.push_back(workspace_->project.observe([this] { fillRoute(); }));
  subscriptions_.push_back(workspace_->devicesRevision.observe([this] { fillRoute(); }));
  // Gives the sheet its first complete state without waiting for an edit.
  refresh();
}

ProjectSettingsSheet::~ProjectSettingsSheet() = default;

// The name serves as the object name and as the key under which markSetting() finds the field. The
// handler keeps a reference to the value, so the value has to live as long as the field; the
// callers pass members of model_.
QLineEdit* ProjectSettingsSheet::textField(const std::string& name, Observed<std::string>& value,
                                           const QString& placeholder) {
  auto* edit = new QLineEdit(qText(value.get()));
  edit->setObjectName(QString::fromStdString(name));
  edit->setPlaceholderText(placeholder);
  // textEdited reports the user's typing and not a setText from code, so filling the field in code
  // doesn't write to the draft.
  connect(edit, &QLineEdit::textEdited, this, [&value](const QString& text) { value.set(text.toStdString()); });
  fields_[name] = edit;
  return edit;
}

// Like textField(), but with a getter and a setter, for settings that are one member of a struct
// or one entry of a set.
QCheckBox* ProjectSettingsSheet::checkField(const std::string& name, const QString& title, std::function<bool()> get,
                                            std::function<void(bool)> set) {
  auto* box = new QCheckBox(title);
  box->setObjectName(QString::fromStdString(name));
  // Set before the connection below: toggled also fires for changes made in code, and the first
  // fill would otherwise be written back as an edit.
  box->setChecked(get());
  connect(box, &QCheckBox::toggled, this, [set = std::move(set)](bool on) { set(on); });
  checks_[name] = box;
  return box;
}

QWidget* ProjectSettingsSheet::generalTab(const DeviceDatabase& database) {
  QVBoxLayout* column = nullptr;
  auto* page = SettingsForm::page(nullptr, column);
  // The part rows read and write the draft through these two bindings, so a chosen chip reaches
  // the project with save() and not before. In a test environment both models are null, which
  // leaves out the notes on remote and openXC7 builds.
  partFields_ = new PartFields(
      formIn(SettingsForm::section(column, tr("Part"))), database,
      {[this] { return model_->target.get(); }, [this](DeviceTarget target) { model_->target.set(std::move(target)); }},
      PartFields::Binding<std::optional<BuildFlow>>{[this] { return model_->buildWith.get(); },
                                                    [this](std::optional<BuildFlow> flow) { model_->buildWith.set(flow); }},
      isTestEnvironment() ? nullptr : &Application::remoteHost(),
      isTestEnvironment() ? nullptr : &Application::toolchains());

  auto* design = formIn(SettingsForm::section(column, tr("Design")));
  design->addRow(tr("Top Module"), textField("top", model_->top));
  // Capturing the reference parameter by reference binds to the observed value itself, not to the
  // parameter, so the two handlers stay valid after this lambda has returned.
  const auto pattern = [&](const std::string& name, const QString& title, Observed<std::string>& value) {
    auto* field = new PatternField(title, [&value] { return qText(value.get()); },
                                   [&value](const QString& text) { value.set(text.toStdString()); });
    field->setObjectName(QString::fromStdString(name));
    patterns_[name] = field;
    design->addRow(field);
  };
  pattern("sources", tr("Sources"), model_->sources);
  pattern("constraints", tr("Constraints"), model_->constraints);
  pattern("testbenches", tr("Testbenches"), model_->testbenches);
  pattern("simulationSources", tr("Simulation Models"), model_->simulationSources);

  auto* simulation = SettingsForm::section(column, tr("Simulation"),
                                           qText(std::string(ProjectSettingsModel::testbenchesWriteFoldersText)));
  simulation->layout()->addWidget(checkField("testbenchesWriteFolders", tr("Let Testbenches Write in the Project's Folders"),
                                             [this] { return model_->testbenchesWriteFolders.get(); },
                                             [this](bool on) { model_->testbenchesWriteFolders.set(on); }));

  auto* toolchain = formIn(SettingsForm::section(column, tr("Toolchain")));
  toolchain_ = new QComboBox;
  toolchain_->setObjectName("toolchain");
  toolchain->addRow(tr("OSS CAD Suite"), toolchain_);
  // activated fires when the user picks an entry, not when the code changes the index.
  // fillToolchains() can therefore refill the box on each refresh without writing to the draft.
  connect(toolchain_, &QComboBox::activated, this, [this](int index) {
    const auto value = toolchain_->itemData(index);
    // Null item data stands for the choice that pins no version, and it becomes an empty optional
    // in the draft. Other entries carry their version as text.
    model_->toolchain.set(value.isNull() ? std::nullopt : std::optional(value.toString().toStdString()));
  });
  auto* footer = new QWidget;
  auto* footerRow = new QHBoxLayout(footer);
  footerRow->setContentsMargins(4, 0, 4, 8);
  toolchainWarning_ = new QLabel;
  toolchainWarning_->setObjectName("toolchainWarning");
  AgentSymbols::showPixmap(toolchainWarning_, "exclamationmark.triangle", [](const QPalette& palette) {
    return SettingsForm::colour(SettingsForm::Tone::secondary, palette);
  }, 14);
  footerRow->addWidget(toolchainWarning_, 0, Qt::AlignTop);
  toolchainFooter_ = footnote({});
  toolchainFooter_->setObjectName("toolchainFooter");
  footerRow->addWidget(toolchainFooter_, 1);
  addToPage(column, footer);
  changes_ = new ProjectToolchainChangesSection(contextOf(workspace_), capabilityOf<ProjectBoardModel>(workspace_),
                                                Application::toolchains(), Application::toolchainChanges(), &database);
  addToPage(column, changes_);
  return page;
}

QWidget* ProjectSettingsSheet::buildTab() {
  QVBoxLayout* column = nullptr;
  auto* page = SettingsForm::page(nullptr, column);
  auto* build = formIn(SettingsForm::section(
      column, tr("Build"), tr("Extra arguments are added to the synthesis command and to nextpnr, separated by spaces.")));
  build->addRow(tr("Yosys Arguments"), textField("yosysArguments", model_->yosysArguments));
  build->addRow(tr("nextpnr Arguments"), textField("nextpnrArguments", model_->nextpnrArguments));
  build->addRow(tr("Clock (MHz)"), textField("frequency", model_->frequency, tr("From the constraints")));
  build->addRow(tr("Placement Seed"), textField("seed", model_->seed, tr("Default")));
  build->addRow(checkField("timingAllowFail", tr("Continue When Timing Fails"),
                           [this] { return model_->timingAllowFail.get(); },
                           [this](bool on) { model_->timingAllowFail.set(on); }));

  auto* lint = SettingsForm::section(
      column, tr("Lint"),
      tr("Verilator checks the design a moment after you stop typing and marks latches, width mismatches and "
         "undriven signals. The build stays the final check. Strict shows every Verilator warning, also those normal "
         "FPGA style raises."));
  // Both lint switches share one struct. The handler takes the current settings, changes the one
  // member and sets the whole struct again, so the other switch keeps its value and the change
  // goes through the observed value.
  const auto lintSwitch = [this](const std::string& name, const QString& title, bool LintSettings::*member) {
    return checkField(name, title, [this, member] { return model_->lint.get().*member; }, [this, member](bool on) {
      auto settings = model_->lint.get();
      settings.*member = on;
      model_->lint.set(settings);
    });
  };
  lint->layout()->addWidget(lintSwitch("lintWhileTyping", tr("Check While Typing"), &LintSettings::whileTyping));
  lint->layout()->addWidget(lintSwitch("lintStrict", tr("Strict"), &LintSettings::strict));

  configPins_ = SettingsForm::section(
      column, tr("Configuration Pins as I/O"),
      tr("Gowin chips share these pins with configuration. Turn on the ones your design uses as ordinary pins: "
         "without it they do nothing on the board, and no tool reports it. Projects made from a board get the "
         "board's settings. With the JTAG pins as I/O, JTAG doesn't work while the design runs."));
  configPins_->setObjectName("configPins");
  // The page's last item is the stretch, so straight after the section is added its footer is
  // second to last: with five items the stretch is at index 4 and the footer at 3. Adding anything
  // to the page before this line would pick the wrong widget. The footer is kept because hiding
  // the section doesn't hide it.
  configPinsFooter_ = column->itemAt(column->count() - 2)->widget();  // the footer, below its section
  // Makes one switch per named pin. The "config." prefix keeps these keys apart from the other
  // check boxes in checks_, and markSetting() needs the name with the prefix.
  for (const auto& [pin, name] : jsonNames(ConfigurationPin{}))
    configPins_->layout()->addWidget(checkField("config." + std::string(name), configurationPinTitle(pin),
                                                [this, pin] { return model_->configPins->contains(pin); },
                                                [this, pin](bool on) {
                                                  // Changes a copy of the set and puts it back whole,
                                                  // so observers are told once about the finished set.
                                                  // Turning on a pin already in the set, or off one
                                                  // that isn't, leaves it the same.
                                                  auto chosen = model_->configPins.get();
                                                  if (on) chosen.insert(pin);
                                                  else chosen.erase(pin);
                                                  model_->configPins.set(std::move(chosen));
                                                }));
  return page;
}

QWidget* ProjectSettingsSheet::programmerTab() {
  QVBoxLayout* column = nullptr;
  auto* page = SettingsForm::page(nullptr, column);
  // The programmer fields send an edit as a function, which is applied to the draft held by
  // model_. Edits made there and in the flash rows below thus meet in one draft.
  auto* fields = new ProgrammerFields(model_->programmer.get(), "-b ice40_generic",
                                      [this](const std::function<void(ProgrammerDraft&)>& edit) {
                                        model_->programmer.modify(edit);
                                      });
  addToPage(column, fields);

  flashData_ = new QGroupBox(tr("Flash Data"));
  flashData_->setObjectName("flashData");
  auto* flash = new QVBoxLayout(flashData_);
  flashRows_ = new QVBoxLayout;
  flash->addLayout(flashRows_);
  flashFooter_ = footnote({});
  flashFooter_->setObjectName("flashDataFooter");
  // Rich text, because refresh() joins the lines with <br> and colours the issues with a span. Any
  // text put here must be escaped first.
  flashFooter_->setTextFormat(Qt::RichText);
  flash->addWidget(flashFooter_);
  addToPage(column, flashData_);

  route_ = new QGroupBox(tr("What Program Runs Now"));
  route_->setObjectName("programRoute");
  routeForm_ = new QFormLayout(route_);
  addToPage(column, route_);
  // Both fills need the layouts made above: flashRows_ for the first, route_ and routeForm_ for
  // the second.
  fillFlashData();
  fillRoute();
  return page;
}

// These sections are built on the workspace and are not handed model_, unlike the fields of the
// first three pages.
QWidget* ProjectSettingsSheet::blocksTab() {
  QVBoxLayout* column = nullptr;
  auto* page = SettingsForm::page(nullptr, column);
  // Clocks first, then memories, FIFOs, filters, image and font ROMs.
  addToPage(column, BlockSettingsSection::clocks(workspace_, workspace_->clocks(), workspace_->projectBoard(), page));
  addToPage(column, BlockSettingsSection::memories(workspace_, workspace_->generatedBlocks(), workspace_->memories(),
                                                   workspace_->projectBoard(), page));
  addToPage(column, BlockSettingsSection::fifos(workspace_, workspace_->generatedBlocks(), workspace_->memories(),
                                                workspace_->projectBoard(), page));
  addToPage(column, BlockSettingsSection::filters(workspace_, workspace_->filters(), workspace_->generatedBlocks(),
                                                  workspace_->projectBoard(), page));
  addToPage(column, BlockSettingsSection::images(workspace_, workspace_->generatedBlocks(), workspace_->roms(), page));
  addToPage(column, BlockSettingsSection::fonts(workspace_, workspace_->generatedBlocks(), workspace_->roms(), page));
  return page;
}

QWidget* ProjectSettingsSheet::librariesTab() {
  QVBoxLayout* column = nullptr;
  auto* page = SettingsForm::page(nullptr, column);
  libraries_ = new LibrarySettingsSection(workspace_, workspace_->projectCores(), &Application::libraryStore(), page);
  addToPage(column, libraries_);
  return page;
}

// Rebuilds the list on each refresh, as the installed toolchains and the pinned version may have
// changed since. In a test environment nothing counts as installed or recommended.
void ProjectSettingsSheet::fillToolchains() {
  std::vector<std::string> installed;
  std::optional<std::string> recommended;
  if (!isTestEnvironment()) {
    for (const auto& toolchain : Application::toolchains().installed()) installed.push_back(toolchain.record.version);
    if (const auto& release = Application::toolchains().recommended()) recommended = release->version;
  }
  const auto& pinned = model_->toolchain.get();
  toolchain_->clear();
  for (const auto& choice : ProjectSettingsModel::toolchainChoices(pinned, installed, recommended)) {
    toolchain_->addItem(qText(choice.title), choice.value ? QVariant(qText(*choice.value)) : QVariant());
    // Two empty optionals compare equal, so with no pinned version the entry without a value is
    // selected.
    if (choice.value == pinned) toolchain_->setCurrentIndex(toolchain_->count() - 1);
  }
  toolchainFooter_->setText(qText(ProjectSettingsModel::toolchainFooter(pinned, installed)));
  // The warning needs both a pin and its absence from the installed list. With A pinned and B and
  // C installed it shows; with no pin, or with B pinned, it is hidden.
  toolchainWarning_->setVisible(pinned && std::ranges::find(installed, *pinned) == installed.end());
}

// Throws away and rebuilds the file rows, the Add File row and the check box below them. Call it
// when the list of rows or the pick error changes, not on each keystroke: a rebuild would take
// away the line edit in which the user is typing. This is why refresh() doesn't call it.
void ProjectSettingsSheet::fillFlashData() {
  while (auto* item = flashRows_->takeAt(0)) {
    // The rebuild can start from a click on a button inside one of these rows, so the widget has
    // to outlive its own signal and is deleted later. The layout item takes no part in that and
    // goes at once.
    if (auto* widget = item->widget()) widget->deleteLater();
    delete item;
  }
  for (const auto& row : model_->programmer->flashData) {
    auto* block = new QWidget;
    auto* form = new QFormLayout(block);
    form->setContentsMargins(0, 2, 0, 2);
    // Called with a member of the row, this returns the text handler for that member, so label,
    // file and offset share one piece of code. The handler looks the row up by id on every edit:
    // removing an earlier row doesn't shift it to a wrong one, and an id that is gone changes
    // nothing.
    const auto edit = [this, id = row.id](auto member) {
      return [this, id, member](const QString& text) {
        model_->programmer.modify([&](ProgrammerDraft& draft) {
          for (auto& r : draft.flashData)
            if (r.id == id) r.*member = text.toStdString();
        });
      };
    };
    auto* label = new QLineEdit(qText(row.label));
    label->setPlaceholderText(tr("Optional"));
    connect(label, &QLineEdit::textEdited, this, edit(&ProgrammerDraft::FlashDataRow::label));
    auto* remove = new QToolButton;
    remove->setText("\u2212");
    remove->setToolTip(tr("Remove this file from the flash data (the file stays)"));
    connect(remove, &QToolButton::clicked, this, [this, id = row.id] {
      model_->programmer.modify([&](ProgrammerDraft& draft) { std::erase_if(draft.flashData, [&](auto& r) { return r.id == id; }); });
      fillFlashData();
      refresh();
    });
    auto* labelRow = new QHBoxLayout;
    labelRow->addWidget(label, 1);
    labelRow->addWidget(remove);
    form->addRow(tr("Label"), labelRow);
    auto* file = new QLineEdit(qText(row.file));
    file->setObjectName("flashFile");
    file->setPlaceholderText("build/data.bin");
    connect(file, &QLineEdit::textEdited, this, edit(&ProgrammerDraft::FlashDataRow::file));
    auto* choose = new QPushButton(tr("Choose\u2026"));
    connect(choose, &QPushButton::clicked, this, [this, id = row.id] { addFlashFile(id); });
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(file, 1);
    fileRow->addWidget(choose);
    form->addRow(tr("File"), fileRow);
    auto* offset = new QLineEdit(qText(row.offset));
    offset->setObjectName("flashOffset");
    offset->setPlaceholderText("0x100000");
    connect(offset, &QLineEdit::textEdited, this, edit(&ProgrammerDraft::FlashDataRow::offset));
    form->addRow(tr("Offset"), offset);
    auto* range = new QLabel;
    range->setObjectName("flashRange:" + qText(row.id.lowerText()));
    range->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    range->setForegroundRole(QPalette::PlaceholderText);
    form->addRow(range);
    flashRows_->addWidget(block);
  }
  auto* add = new QWidget;
  auto* addRow = new QHBoxLayout(add);
  addRow->setContentsMargins(0, 0, 0, 0);
  auto* addButton = new QPushButton(tr("Add File\u2026"));
  addButton->setObjectName("addFlashFile");
  connect(addButton, &QPushButton::clicked, this, [this] { addFlashFile(std::nullopt); });
  addRow->addWidget(addButton);
  // Holds the message of the last refused pick. It stays through later rebuilds until a file
  // inside the project is picked; cancelling the chooser doesn't clear it.
  auto* error = new QLabel(flashPickError_);
  StatusColours::tint(error, StatusColours::Tone::warning);
  addRow->addWidget(error, 1);
  flashRows_->addWidget(add);
  auto* writes = new QCheckBox(tr("Also Write Flash Data with Program Flash"));
  writes->setObjectName("writesFlashData");
  writes->setChecked(model_->programmer->writesFlashData);
  // With no files there is nothing to write, so the box is disabled, but its stored value is kept
  // for when a file is added again.
  writes->setEnabled(!model_->programmer->flashData.empty());
  connect(writes, &QCheckBox::toggled, this,
          [this](bool on) { model_->programmer.modify([&](ProgrammerDraft& draft) { draft.writesFlashData = on; }); });
  flashRows_->addWidget(writes);
}

// With a row id the chosen file replaces that row's file and leaves its offset and label; without
// one, or when the id is no longer in the draft, a new row is appended. An empty chooser function
// counts as a cancelled choice.
void ProjectSettingsSheet::addFlashFile(std::optional<Uuid> row) {
  const auto chosen = chooseFlashFile ? chooseFlashFile() : std::nullopt;
  if (!chosen) return;
  const auto relative = ProjectSettingsModel::flashFileInProject(*chosen, workspace_->rootURL);
  if (!relative) {
    // A file outside the project is refused and the draft stays unchanged. The rebuild is needed
    // because the error label is created there.
    flashPickError_ = qText(std::string(ProjectSettingsModel::outsideProjectFileText));
    return fillFlashData();
  }
  flashPickError_.clear();
  // Worked out before the draft is modified, so the new row can't influence its own offset.
  const auto offset = ProjectSettingsModel::nextFreeFlashOffset(model_->programmer.get(), *workspace_);
  model_->programmer.modify([&](ProgrammerDraft& draft) {
    for (auto& r : draft.flashData)
      if (row && r.id == *row) {
        // This leaves the lambda and not addFlashFile(), so the rebuild and refresh below still
        // run.
        r.file = *relative;
        return;
      }
    // The offset is kept as text, the form in which the user edits it: 1048576 is written as
    // 0x100000.
    draft.flashData.push_back({.file = *relative, .offset = fmt::format("0x{:X}", offset), .label = {}});
  });
  // The rows first, then what they show: the range texts and the problems.
  fillFlashData();
  refresh();
}

// Runs from the workspace observers and once while the page is built, not from refresh(), so
// unsaved edits don't show here. Without a project or a detected board the whole group is hidden.
// removeRow deletes the widgets of a row too, so old labels don't pile up.
void ProjectSettingsSheet::fillRoute() {
  if (!routeForm_) return;
  while (routeForm_->rowCount() > 0) routeForm_->removeRow(0);
  const bool shown = workspace_->project.get() && workspace_->projectBoard().detectProjectBoard();
  route_->setVisible(shown);
  if (!shown) return;
  // A command is shown in a fixed font; an empty one becomes a greyed sentence in its place, so
  // the row stays and says why there is no command.
  const auto value = [](const std::optional<std::string>& command) {
    auto* label = new QLabel(command ? qText(*command) : tr("Not possible with this adapter"));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (command) label->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    else label->setForegroundRole(QPalette::PlaceholderText);
    return label;
  };
  // The SRAM row is added in either case, with the sentence above if there is no command. The
  // flash row is left out when programming the flash is refused.
  routeForm_->addRow(tr("SRAM"), value(workspace_->programming().programmerCommandPreview(ProgrammingTarget::sram)));
  if (!workspace_->programming().programmerRefusal(ProgrammingTarget::flash))
    routeForm_->addRow(tr("Flash"), value(workspace_->programming().programmerCommandPreview(ProgrammingTarget::flash)));
  if (const auto footer = ProjectSettingsModel::nativeRouteFooter(*workspace_)) {
    auto* note = footnote(qText(*footer));
    note->setObjectName("programRouteFooter");
    routeForm_->addRow(note);
  }
}

// Looks the name up among the check boxes, then the text fields, then the pattern editors: "seed"
// finds a line edit on the Build page, "sources" a pattern editor on the General page. An unknown
// name does nothing. The page is found by asking which one contains the field, and opening it this
// way doesn't change the remembered tab.
void ProjectSettingsSheet::markSetting(const std::string& name) {
  QWidget* field = nullptr;
  if (const auto check = checks_.find(name); check != checks_.end()) field = check->second;
  else if (const auto text = fields_.find(name); text != fields_.end()) field = text->second;
  else if (const auto pattern = patterns_.find(name); pattern != patterns_.end()) field = pattern->second;
  if (!field) return;
  for (int index = 0; index < pages_->count(); ++index)
    if (pages_->widget(index)->isAncestorOf(field)) showTab(ProjectSettingsModel::tabs[std::size_t(index)]);
  // Kept so that showEvent() can scroll to the field again if this was called before the sheet was
  // shown.
  marked_ = field;
  // Its row in the selection's colour, faint enough for the text on it, in
  // the appearance shown.
  field->setAutoFillBackground(true);
  PaletteFollower::follow(field, [field] {
    QPalette palette = field->palette();
    // The colours come from the parent's palette, because the field's own background will hold the
    // mark after the first run and would be blended a second time.
    const QPalette around = field->parentWidget()->palette();
    QColor mark = around.color(QPalette::Highlight);
    mark.setAlphaF(0.4f);
    const QColor window = around.color(QPalette::Window);
    // Mixes the highlight into the window colour by hand and gives an opaque result. With a window
    // channel of 1.0 and a highlight channel of 0.0 the result is 1.0 + (0.0 - 1.0) * 0.4 = 0.6.
    const QColor blended = QColor::fromRgbF(window.redF() + (mark.redF() - window.redF()) * mark.alphaF(),
                                            window.greenF() + (mark.greenF() - window.greenF()) * mark.alphaF(),
                                            window.blueF() + (mark.blueF() - window.blueF()) * mark.alphaF());
    // setPalette causes a palette change itself. Stopping when the colour is already right keeps
    // this function from setting it off again and again.
    if (palette.color(field->backgroundRole()) == blended) return;
    palette.setColor(field->backgroundRole(), blended);
    field->setPalette(palette);
  });
  field->setFocus(Qt::OtherFocusReason);
  scrollToMarked();
}

// The zero timer runs once control is back in the event loop, and with the sheet as its context it
// is dropped if the sheet is gone by then.
void ProjectSettingsSheet::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The page's layout places the field once the sheet is shown.
  if (marked_) QTimer::singleShot(0, this, [this] { scrollToMarked(); });
}

void ProjectSettingsSheet::scrollToMarked() {
  if (!marked_) return;
  if (auto* scroll = qobject_cast<QScrollArea*>(pages_->currentWidget())) {
    // Brings pending layout changes up to date first; otherwise the scroll area would aim at the
    // field's old position.
    scroll->widget()->layout()->activate();
    // With room around it for its section's title and the note below.
    scroll->ensureWidgetVisible(marked_, 16, scroll->viewport()->height() / 3);
  }
  marked_->setFocus(Qt::OtherFocusReason);
}

// Keeps tab_, the tab bar and the visible page in step. The page index is the tab's place in the
// list, so the third tab shows page 2. It stores no preference; that is done in the tab bar's
// callback.
void ProjectSettingsSheet::showTab(ProjectSettingsTab tab) {
  tab_ = tab;
  tabBar_->setSelection(tab);
  pages_->setCurrentIndex(int(std::ranges::find(ProjectSettingsModel::tabs, tab) - ProjectSettingsModel::tabs.begin()));
}

// Derives everything that depends on the draft. It doesn't refill the text fields, pattern editors
// or check boxes, which got their values when they were made and send edits the other way.
// filling_ makes a call that arrives during a refresh return at once, so one pass can't start
// another.
void ProjectSettingsSheet::refresh() {
  if (filling_) return;
  filling_ = true;
  const auto& m = *model_;
  std::set<ProjectSettingsTab> marked;
  // Each tab is validated, not just the visible one, so the tab bar can point to a problem on a
  // page the user isn't looking at.
  for (const auto tab : ProjectSettingsModel::tabs)
    if (!m.validate(tab).empty()) marked.insert(tab);
  tabBar_->setProblems(std::move(marked));
  fillToolchains();
  changes_->follow(m.toolchain.get(), m.target.get());
  // Strict keeps its value while it waits for lint while typing.
  checks_.at("lintStrict")->setEnabled(m.lint->whileTyping);
  // Hiding the section leaves the chosen pins in the draft, so they are still there if the user
  // goes back to a family that offers them.
  const bool gowin = familyOffersConfigurationPins(m.target->family);
  configPins_->setVisible(gowin);
  configPinsFooter_->setVisible(gowin);
  const auto& draft = m.programmer.get();
  // Blanks around the tool name don't count, but case does: " openFPGALoader " shows the section,
  // "openfpgaloader" hides it. The rows stay in the draft while hidden.
  flashData_->setVisible(trimmedOfBlanks(draft.tool) == "openFPGALoader");
  for (const auto& row : draft.flashData)
    if (auto* range = findChild<QLabel*>("flashRange:" + qText(row.id.lowerText()))) {
      const auto text = ProjectSettingsModel::flashRangeText(row, *workspace_);
      range->setText(text ? qText(*text) : QString());
      range->setVisible(text.has_value());
    }
  QStringList footer{tr("Data your design reads from the flash itself, such as ROM images. Each file goes to its "
                        "offset, on a 64 KB block after the bitstream; Project \u25B8 Write Flash Data writes them "
                        "without the bitstream. Quarnel writes the files as they are, it doesn't make them.")
                         .toHtmlEscaped()};
  if (const auto line = ProjectSettingsModel::bitstreamFlashLine(*workspace_)) footer << qText(*line).toHtmlEscaped();
  // Issues and the bitstream line are escaped one by one before they join the markup, so a "<" or
  // "&" in a file name appears as typed and can't break the span.
  for (const auto& issue : ProjectSettingsModel::flashDataIssues(draft, *workspace_))
    footer << "<span style=\"color:#FF9500\">" + qText(issue).toHtmlEscaped() + "</span>";
  flashFooter_->setText(footer.join("<br>"));
  const auto problems = m.problems();
  // The button row has space for one problem and gets the first. Whether Save is enabled is a
  // separate question, answered by canSave().
  buttons_->setProblem(problems.empty() ? std::nullopt : std::optional(qText(problems.front())));
  buttons_->setCanConfirm(m.canSave());
  filling_ = false;
}

// Starts the save and leaves the sheet open until the answer comes. Save is disabled in the
// meantime so a second click can't start another one.
void ProjectSettingsSheet::save() {
  if (!model_->canSave()) return;
  buttons_->setCanConfirm(false);
  // The answer may come after the sheet is gone, so the callback holds a QPointer and checks it
  // before touching anything.
  model_->save(*workspace_, [self = QPointer(this)](std::optional<std::string> failure) {
    if (!self) return;
    if (!failure) return self->accept();
    // The error is stored before showSaveError() reads it. The refresh in between enables Save
    // again if the draft still allows it, so the user can retry.
    self->saveError_ = std::move(failure);
    self->refresh();
    self->showSaveError();
  });
}

// Does nothing without an error, or while an alert is already open, so two alerts can't be
// stacked.
void ProjectSettingsSheet::showSaveError() {
  if (!saveError_ || saveAlert_) return;
  const QString title = tr("The settings couldn't be saved.");
  // The sentence is passed as window title and as text, because macOS doesn't show a message box's
  // window title.
  auto* alert = new QMessageBox(QMessageBox::Warning, title, title, QMessageBox::Ok, this);
  alert->setObjectName("saveAlert");
  alert->setInformativeText(qText(*saveError_));
  setReadableWidth(*alert);
  alert->setWindowModality(Qt::WindowModal);
  // However the alert goes away, the error goes with it; the edits stay.
  connect(alert, &QMessageBox::finished, this, [this, alert] {
    // The alert is still emitting its signal here, so it must not be deleted directly.
    alert->deleteLater();
    saveAlert_ = nullptr;
    saveError_.reset();
  });
  saveAlert_ = alert;
  // open() returns at once and doesn't wait for the user, so saveAlert_ is set before it and the
  // clearing up is left to the handler above.
  alert->open();
}

}  // namespace quarnel
