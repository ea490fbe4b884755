#include "project/ProjectSettingsSheet.hpp"

#include "boards/ProgrammerFields.hpp"
#include "build/BuildLook.hpp"
#include "generators/BlockSettingsSection.hpp"
#include "library/LibrarySettingsSection.hpp"
#include "project/PartFields.hpp"
#include "project/PatternField.hpp"
#include "project/SheetButtons.hpp"
#include "shell/Application.hpp"
#include "support/TextLines.hpp"
#include "support/UserFolders.hpp"
#include "settings/ProjectToolchainChangesSection.hpp"
#include "tools/ToolchainModel.hpp"
#include "workspace/ProgrammingModel.hpp"
#include "workspace/ProjectBoardModel.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFormLayout>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <fmt/format.h>

namespace quarnel {

namespace {

constexpr std::array settingsTabs{ProjectSettingsTab::general, ProjectSettingsTab::build, ProjectSettingsTab::programmer,
                                  ProjectSettingsTab::blocks, ProjectSettingsTab::libraries};

QIcon problemMark() {
  QPixmap mark(10, 10);
  mark.fill(Qt::transparent);
  QPainter painter(&mark);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(QColor(255, 149, 0));
  painter.setPen(Qt::NoPen);
  painter.drawEllipse(1, 1, 8, 8);
  return QIcon(mark);
}

QWidget* scrolled(QWidget* body) {
  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidget(body);
  return scroll;
}

QLabel* footnote(const QString& text) {
  auto* label = new QLabel(text);
  label->setWordWrap(true);
  label->setForegroundRole(QPalette::PlaceholderText);
  return label;
}

QString configurationPinTitle(ConfigurationPin pin) {
  switch (pin) {
    case ConfigurationPin::jtag: return QObject::tr("JTAG Pins");
    case ConfigurationPin::sspi: return QObject::tr("SSPI Pins");
    case ConfigurationPin::mspi: return QObject::tr("MSPI Pins");
    case ConfigurationPin::ready: return QObject::tr("READY Pin");
    case ConfigurationPin::done: return QObject::tr("DONE Pin");
    case ConfigurationPin::reconfign: return QObject::tr("RECONFIG_N Pin");
    case ConfigurationPin::cpu: return QObject::tr("CPU Pins");
    case ConfigurationPin::i2c: return QObject::tr("I\u00B2C Pins");
  }
  return {};
}

}  // namespace

QString ProjectSettingsSheet::tabTitle(ProjectSettingsTab tab) {
  switch (tab) {
    case ProjectSettingsTab::general: return tr("General");
    case ProjectSettingsTab::build: return tr("Build");
    case ProjectSettingsTab::programmer: return tr("Programmer");
    case ProjectSettingsTab::blocks: return tr("Blocks");
    case ProjectSettingsTab::libraries: return tr("Libraries");
  }
  return {};
}

QString ProjectSettingsSheet::tabHelp(ProjectSettingsTab tab) {
  switch (tab) {
    case ProjectSettingsTab::general: return tr("Part, top module, files and toolchain");
    case ProjectSettingsTab::build: return tr("Synthesis and place-and-route options, lint");
    case ProjectSettingsTab::programmer: return tr("How the board is programmed");
    case ProjectSettingsTab::blocks: return tr("Clocks, memories, FIFOs, image and font ROMs Quarnel generates");
    case ProjectSettingsTab::libraries: return tr("Library cores, their updates and licences");
  }
  return {};
}

ProjectSettingsSheet::ProjectSettingsSheet(std::shared_ptr<WorkspaceModel> workspace, const DeviceDatabase& database,
                                           ProjectSettingsTab tab, QWidget* parent)
    : QDialog(parent), workspace_(std::move(workspace)) {
  setObjectName("projectSettings");
  setWindowTitle(tr("Project Settings"));
  resize(640, 620);
  model_ = std::make_unique<ProjectSettingsModel>(workspace_->project.get()->project, &database);
  chooseFlashFile = [this]() -> std::optional<std::filesystem::path> {
    const auto start = QString::fromStdString((workspace_->rootURL / "build").string());
    const auto file = QFileDialog::getOpenFileName(this, tr("Choose a Flash Data File"), start);
    if (file.isEmpty()) return std::nullopt;
    return std::filesystem::path(file.toStdString());
  };

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  tabs_ = new QTabWidget;
  tabs_->setDocumentMode(true);
  tabs_->addTab(scrolled(generalTab(database)), tabTitle(ProjectSettingsTab::general));
  tabs_->addTab(scrolled(buildTab()), tabTitle(ProjectSettingsTab::build));
  tabs_->addTab(scrolled(programmerTab()), tabTitle(ProjectSettingsTab::programmer));
  tabs_->addTab(scrolled(blocksTab()), tabTitle(ProjectSettingsTab::blocks));
  tabs_->addTab(scrolled(librariesTab()), tabTitle(ProjectSettingsTab::libraries));
  for (std::size_t i = 0; i < settingsTabs.size(); ++i) tabs_->setTabToolTip(int(i), tabHelp(settingsTabs[i]));
  tabs_->setCurrentIndex(int(std::ranges::find(settingsTabs, tab) - settingsTabs.begin()));
  column->addWidget(tabs_, 1);
  auto* line = new QFrame;
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  column->addWidget(line);
  buttons_ = new SheetButtons(tr("Save"), [this] { save(); }, [this] { reject(); }, this);
  column->addWidget(buttons_);

  const auto changed = [this] { refresh(); };
  auto& m = *model_;
  for (auto* field : std::initializer_list<Observed<std::string>*>{&m.top, &m.sources, &m.constraints, &m.testbenches,
                                                                  &m.yosysArguments, &m.nextpnrArguments, &m.frequency,
                                                                  &m.seed})
    subscriptions_.push_back(field->observe(changed));
  subscriptions_.push_back(m.target.observe(changed));
  subscriptions_.push_back(m.timingAllowFail.observe(changed));
  subscriptions_.push_back(m.configPins.observe(changed));
  subscriptions_.push_back(m.programmer.observe(changed));
  subscriptions_.push_back(m.toolchain.observe(changed));
  subscriptions_.push_back(m.buildWith.observe(changed));
  subscriptions_.push_back(m.lint.observe(changed));
  // The route section shows the saved project and the boards plugged in now.
  subscriptions_.push_back(workspace_->project.observe([this] { fillRoute(); }));
  subscriptions_.push_back(workspace_->devicesRevision.observe([this] { fillRoute(); }));
  refresh();
}

ProjectSettingsSheet::~ProjectSettingsSheet() = default;

QLineEdit* ProjectSettingsSheet::textField(const std::string& name, Observed<std::string>& value,
                                           const QString& placeholder) {
  auto* edit = new QLineEdit(qText(value.get()));
  edit->setObjectName(QString::fromStdString(name));
  edit->setPlaceholderText(placeholder);
  connect(edit, &QLineEdit::textEdited, this, [&value](const QString& text) { value.set(text.toStdString()); });
  fields_[name] = edit;
  return edit;
}

QCheckBox* ProjectSettingsSheet::checkField(const std::string& name, const QString& title, std::function<bool()> get,
                                            std::function<void(bool)> set) {
  auto* box = new QCheckBox(title);
  box->setObjectName(QString::fromStdString(name));
  box->setChecked(get());
  connect(box, &QCheckBox::toggled, this, [set = std::move(set)](bool on) { set(on); });
  checks_[name] = box;
  return box;
}

QWidget* ProjectSettingsSheet::generalTab(const DeviceDatabase& database) {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  auto* part = new QGroupBox(tr("Part"));
  auto* partForm = new QFormLayout(part);
  partFields_ = new PartFields(
      partForm, database,
      {[this] { return model_->target.get(); }, [this](DeviceTarget target) { model_->target.set(std::move(target)); }},
      PartFields::Binding<std::optional<BuildFlow>>{[this] { return model_->buildWith.get(); },
                                                    [this](std::optional<BuildFlow> flow) { model_->buildWith.set(flow); }},
      isTestEnvironment() ? nullptr : &Application::remoteHost(),
      isTestEnvironment() ? nullptr : &Application::toolchains());
  column->addWidget(part);

  auto* design = new QGroupBox(tr("Design"));
  auto* designForm = new QFormLayout(design);
  designForm->addRow(tr("Top Module"), textField("top", model_->top, "top"));
  column->addWidget(design);

  auto* files = new QGroupBox(tr("Files"));
  auto* filesColumn = new QVBoxLayout(files);
  const auto pattern = [&](const std::string& name, const QString& title, Observed<std::string>& value) {
    auto* field = new PatternField(title, [&value] { return qText(value.get()); },
                                   [&value](const QString& text) { value.set(text.toStdString()); });
    field->setObjectName(QString::fromStdString(name));
    patterns_[name] = field;
    filesColumn->addWidget(field);
  };
  pattern("sources", tr("Sources"), model_->sources);
  pattern("constraints", tr("Constraints"), model_->constraints);
  pattern("testbenches", tr("Testbenches"), model_->testbenches);
  filesColumn->addWidget(footnote(tr("One pattern a line, relative to the project folder: src/**/*.v")));
  column->addWidget(files);

  auto* toolchain = new QGroupBox(tr("Toolchain"));
  auto* toolchainForm = new QFormLayout(toolchain);
  toolchain_ = new QComboBox;
  toolchain_->setObjectName("toolchain");
  toolchainForm->addRow(tr("OSS CAD Suite"), toolchain_);
  toolchainFooter_ = footnote({});
  toolchainForm->addRow(toolchainFooter_);
  connect(toolchain_, &QComboBox::activated, this, [this](int index) {
    const auto value = toolchain_->itemData(index);
    model_->toolchain.set(value.isNull() ? std::nullopt : std::optional(value.toString().toStdString()));
  });
  column->addWidget(toolchain);
  changes_ = new ProjectToolchainChangesSection(workspace_, Application::toolchains(), Application::toolchainChanges(),
                                                &database);
  column->addWidget(changes_);
  column->addStretch();
  return body;
}

QWidget* ProjectSettingsSheet::buildTab() {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  auto* synthesis = new QGroupBox(tr("Synthesis and Place and Route"));
  auto* form = new QFormLayout(synthesis);
  form->addRow(tr("Yosys Arguments"), textField("yosysArguments", model_->yosysArguments, "-abc9"));
  form->addRow(tr("nextpnr Arguments"), textField("nextpnrArguments", model_->nextpnrArguments));
  form->addRow(tr("Clock (MHz)"), textField("frequency", model_->frequency, tr("none")));
  form->addRow(tr("Seed"), textField("seed", model_->seed, tr("none")));
  form->addRow(checkField("timingAllowFail", tr("Continue when timing fails"),
                          [this] { return model_->timingAllowFail.get(); },
                          [this](bool on) { model_->timingAllowFail.set(on); }));
  column->addWidget(synthesis);

  configPins_ = new QGroupBox(tr("Configuration Pins as I/O"));
  configPins_->setObjectName("configPins");
  auto* pins = new QVBoxLayout(configPins_);
  for (const auto& [pin, name] : jsonNames(ConfigurationPin{}))
    pins->addWidget(checkField("config." + std::string(name), configurationPinTitle(pin),
                               [this, pin] { return model_->configPins->contains(pin); },
                               [this, pin](bool on) {
                                 auto chosen = model_->configPins.get();
                                 if (on) chosen.insert(pin);
                                 else chosen.erase(pin);
                                 model_->configPins.set(std::move(chosen));
                               }));
  pins->addWidget(footnote(tr("A pin used as I/O can no longer configure the chip or reach it over JTAG until the "
                              "next power-up with a bitstream that frees it.")));
  column->addWidget(configPins_);

  auto* lint = new QGroupBox(tr("Lint"));
  auto* lintColumn = new QVBoxLayout(lint);
  const auto lintSwitch = [this](const std::string& name, const QString& title, bool LintSettings::*member) {
    return checkField(name, title, [this, member] { return model_->lint.get().*member; }, [this, member](bool on) {
      auto settings = model_->lint.get();
      settings.*member = on;
      model_->lint.set(settings);
    });
  };
  lintColumn->addWidget(lintSwitch("lintWhileTyping", tr("Lint while typing"), &LintSettings::whileTyping));
  lintColumn->addWidget(lintSwitch("lintStrict", tr("Strict (all Verilator warnings)"), &LintSettings::strict));
  column->addWidget(lint);
  column->addStretch();
  return body;
}

QWidget* ProjectSettingsSheet::programmerTab() {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  auto* fields = new ProgrammerFields(model_->programmer.get(), "-b ice40_generic",
                                      [this](const std::function<void(ProgrammerDraft&)>& edit) {
                                        model_->programmer.modify(edit);
                                      });
  column->addWidget(fields);

  flashData_ = new QGroupBox(tr("Flash Data"));
  flashData_->setObjectName("flashData");
  auto* flash = new QVBoxLayout(flashData_);
  flashRows_ = new QVBoxLayout;
  flash->addLayout(flashRows_);
  flashFooter_ = footnote({});
  flashFooter_->setObjectName("flashDataFooter");
  flashFooter_->setTextFormat(Qt::RichText);
  flash->addWidget(flashFooter_);
  column->addWidget(flashData_);

  route_ = new QGroupBox(tr("What Program Runs Now"));
  route_->setObjectName("programRoute");
  routeForm_ = new QFormLayout(route_);
  column->addWidget(route_);
  column->addStretch();
  fillFlashData();
  fillRoute();
  return body;
}

QWidget* ProjectSettingsSheet::blocksTab() {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  // Clocks first, then memories, FIFOs, filters, image and font ROMs.
  column->addWidget(BlockSettingsSection::clocks(workspace_, body));
  column->addWidget(BlockSettingsSection::memories(workspace_, body));
  column->addWidget(BlockSettingsSection::fifos(workspace_, body));
  column->addWidget(BlockSettingsSection::filters(workspace_, body));
  column->addWidget(BlockSettingsSection::images(workspace_, body));
  column->addWidget(BlockSettingsSection::fonts(workspace_, body));
  column->addWidget(footnote(tr("Blocks change the project as soon as they are made; Save isn't needed for them.")));
  column->addStretch();
  return body;
}

QWidget* ProjectSettingsSheet::librariesTab() {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  libraries_ = new LibrarySettingsSection(workspace_, &Application::libraryStore(), body);
  column->addWidget(libraries_);
  column->addWidget(footnote(tr("Adding, updating and removing cores changes the project at once; Save isn't needed "
                                "for them.")));
  column->addStretch();
  return body;
}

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
    if (choice.value == pinned) toolchain_->setCurrentIndex(toolchain_->count() - 1);
  }
  toolchainFooter_->setText(qText(ProjectSettingsModel::toolchainFooter(pinned, installed)));
}

void ProjectSettingsSheet::fillFlashData() {
  while (auto* item = flashRows_->takeAt(0)) {
    if (auto* widget = item->widget()) widget->deleteLater();
    delete item;
  }
  for (const auto& row : model_->programmer->flashData) {
    auto* block = new QWidget;
    auto* form = new QFormLayout(block);
    form->setContentsMargins(0, 2, 0, 2);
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
  auto* error = new QLabel(flashPickError_);
  error->setStyleSheet("color: #FF9500");
  addRow->addWidget(error, 1);
  flashRows_->addWidget(add);
  auto* writes = new QCheckBox(tr("Also Write Flash Data with Program Flash"));
  writes->setObjectName("writesFlashData");
  writes->setChecked(model_->programmer->writesFlashData);
  writes->setEnabled(!model_->programmer->flashData.empty());
  connect(writes, &QCheckBox::toggled, this,
          [this](bool on) { model_->programmer.modify([&](ProgrammerDraft& draft) { draft.writesFlashData = on; }); });
  flashRows_->addWidget(writes);
}

void ProjectSettingsSheet::addFlashFile(std::optional<Uuid> row) {
  const auto chosen = chooseFlashFile ? chooseFlashFile() : std::nullopt;
  if (!chosen) return;
  const auto relative = ProjectSettingsModel::flashFileInProject(*chosen, workspace_->rootURL);
  if (!relative) {
    flashPickError_ = qText(std::string(ProjectSettingsModel::outsideProjectFileText));
    return fillFlashData();
  }
  flashPickError_.clear();
  const auto offset = ProjectSettingsModel::nextFreeFlashOffset(model_->programmer.get(), *workspace_);
  model_->programmer.modify([&](ProgrammerDraft& draft) {
    for (auto& r : draft.flashData)
      if (row && r.id == *row) {
        r.file = *relative;
        return;
      }
    draft.flashData.push_back({.file = *relative, .offset = fmt::format("0x{:X}", offset), .label = {}});
  });
  // The rows first, then what they show: the range texts and the problems.
  fillFlashData();
  refresh();
}

void ProjectSettingsSheet::fillRoute() {
  if (!routeForm_) return;
  while (routeForm_->rowCount() > 0) routeForm_->removeRow(0);
  const bool shown = workspace_->project.get() && workspace_->projectBoard().detectProjectBoard();
  route_->setVisible(shown);
  if (!shown) return;
  const auto value = [](const std::optional<std::string>& command) {
    auto* label = new QLabel(command ? qText(*command) : tr("Not possible with this adapter"));
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    if (command) label->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    else label->setForegroundRole(QPalette::PlaceholderText);
    return label;
  };
  routeForm_->addRow(tr("SRAM"), value(workspace_->programming().programmerCommandPreview(ProgrammingTarget::sram)));
  if (!workspace_->programming().programmerRefusal(ProgrammingTarget::flash))
    routeForm_->addRow(tr("Flash"), value(workspace_->programming().programmerCommandPreview(ProgrammingTarget::flash)));
  if (const auto footer = ProjectSettingsModel::nativeRouteFooter(*workspace_)) {
    auto* note = footnote(qText(*footer));
    note->setObjectName("programRouteFooter");
    routeForm_->addRow(note);
  }
}

void ProjectSettingsSheet::refresh() {
  if (filling_) return;
  filling_ = true;
  const auto& m = *model_;
  for (std::size_t i = 0; i < settingsTabs.size(); ++i)
    tabs_->setTabIcon(int(i), m.validate(settingsTabs[i]).empty() ? QIcon() : problemMark());
  fillToolchains();
  changes_->follow(m.toolchain.get(), m.target.get());
  configPins_->setVisible(familyOffersConfigurationPins(m.target->family));
  const auto& draft = m.programmer.get();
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
  for (const auto& issue : ProjectSettingsModel::flashDataIssues(draft, *workspace_))
    footer << "<span style=\"color:#FF9500\">" + qText(issue).toHtmlEscaped() + "</span>";
  flashFooter_->setText(footer.join("<br>"));
  const auto problems = m.problems();
  buttons_->setProblem(saveError_ ? std::optional(qText(*saveError_))
                                  : problems.empty() ? std::nullopt : std::optional(qText(problems.front())));
  buttons_->setCanConfirm(m.canSave());
  filling_ = false;
}

void ProjectSettingsSheet::save() {
  if (!model_->canSave()) return;
  buttons_->setCanConfirm(false);
  model_->save(*workspace_, [self = QPointer(this)](std::optional<std::string> failure) {
    if (!self) return;
    if (!failure) return self->accept();
    self->saveError_ = std::move(failure);
    self->refresh();
  });
}

}  // namespace quarnel
