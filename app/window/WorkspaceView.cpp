/*
 * Joins one folder's WorkspaceModel to the widgets of a project window. The constructor hands the
 * model its services and builds the columns, then bindModel subscribes to the model's values: user
 * actions change the model, and the observers bring the widgets in line. Many sheets follow a flag
 * in the model, which is reset when the sheet finishes. start() takes effect once and begins
 * watching, reading and device detection; close() writes the edits, closes the model and drops the
 * subscriptions. Both started_ and closed_ are checked by handlers, so that notifications arriving
 * too early or too late have no effect there.
 */
#include "window/WorkspaceView.hpp"

#include "pins/PinPlannerView.hpp"
#include "window/DiskConflictSheet.hpp"
#include "window/TrustBanner.hpp"

#include "agent/AgentPrompts.hpp"
#include "build/NetworkPasswordSheet.hpp"
#include "build/SeedSweepSheet.hpp"
#include "editor/GeneratedFileBar.hpp"
#include "generators/GeneratorSheets.hpp"
#include "library/LibrarySheets.hpp"
#include "library/LibraryStore.hpp"
#include "project/ProjectSettingsSheet.hpp"
#include "project/ProjectSetupView.hpp"
#include "schematic/SchematicChangeBar.hpp"
#include "schematic/SchematicImportSheet.hpp"
#include "settings/SettingsWindow.hpp"
#include "window/FileActionDialogs.hpp"

#include "agent/AgentPanelView.hpp"
#include "agent/AgentSettings.hpp"
#include "agent/AgentSetup.hpp"
#include "agent/WorkspaceAgentLink.hpp"
#include "agenthost/AgentHost.hpp"
#include "build/BuildPanel.hpp"
#include "console/ConsoleView.hpp"
#include "editor/CodeEditorView.hpp"
#include "editor/CodeTextView.hpp"
#include "support/FileChooser.hpp"
#include "support/Utf8.hpp"
#include "editor/EditorDocumentBridge.hpp"
#include "editor/FindBar.hpp"
#include "hdmi/HDMIInputView.hpp"
#include "hdmi/QtAudioCaptureSession.hpp"
#include "hdmi/QtCaptureDevices.hpp"
#include "hdmi/QtVideoCaptureSession.hpp"
#include "instruments/LogicAnalyzerView.hpp"
#include "instruments/VirtualInputsView.hpp"
#include "mcp/AgentToolCatalog.hpp"
#include "navigator/FileActionsMenu.hpp"
#include "navigator/Navigator.hpp"
#include "network/NetworkBoardMonitor.hpp"
#include "packs/BoardStore.hpp"
#include "pane/EditorPane.hpp"
#include "programmer/ProgrammerPanelView.hpp"
#include "programmer/ProgrammingSheets.hpp"
#include "programmers/BoardDetection.hpp"
#include "project/FolderScanner.hpp"
#include "serial/SerialMonitorView.hpp"
#include "shell/AppearanceSettings.hpp"
#include "shell/Application.hpp"
#include "shell/RecentFolders.hpp"
#include "support/AlertWidth.hpp"
#include "support/FileContainment.hpp"
#include "support/Files.hpp"
#include "support/Preferences.hpp"
#include "support/QtImageCodec.hpp"
#include "support/QtMainExecutor.hpp"
#include "support/QtPictureReader.hpp"
#include "support/UserFolders.hpp"
#include "tools/ToolResolver.hpp"
#include "tools/ToolchainModel.hpp"
#include "usb/USBMonitor.hpp"
#include "viewers/ViewerMakers.hpp"
#include "window/PanelDivider.hpp"
#include "workspace/FilesModel.hpp"
#include "workspace/GeneratedBlocksModel.hpp"
#include "workspace/ProblemsModel.hpp"
#include "workspace/ProjectBoardModel.hpp"
#include "workspace/SchematicsModel.hpp"
#include "workspace/WorkspaceRegistry.hpp"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QVBoxLayout>

namespace quarnel {

using namespace std::chrono_literals;

namespace {

QString fromPath(const std::filesystem::path& path) { return QString::fromStdString(path.string()); }

// The application's tools that only read: the agent may call them without asking.
std::vector<std::string> readOnlyAgentTools() {
  // The catalogue is gone through at the first call and the names are kept for the life of the
  // process. It is made with null arguments because just the names and the read-only marks are
  // wanted.
  static const auto names = [] {
    std::vector<std::string> found;
    for (const auto& tool : agentToolCatalog(nullptr, nullptr))
      if (tool.readOnly) found.push_back(tool.name);
    return found;
  }();
  return names;
}

template <AnnouncedService Record>
std::vector<Record> announced(const std::vector<ServiceBrowser::Service>& services) {
  // The records keep the order of the services, but there may be fewer of them, so an index into
  // one list doesn't fit the other.
  std::vector<Record> records;
  for (const auto& service : services)
    if (auto record = Record::fromAnnouncement(service.name, service.host, service.port, service.txt))
      records.push_back(std::move(*record));
  return records;
}

// The capture adapters and audio inputs Qt Multimedia lists, read through
// Qt Multimedia, or the replayed stand-in; none under tests, where nothing
// of the machine's is touched.
void installCaptureServices(WorkspaceModel::Services& services) {
  if (isTestEnvironment()) return;
  services.captureAdapters = [] { return QtCaptureDevices::shared().adapters(); };
  services.captureSizes = [](const std::string& id) { return QtCaptureDevices::sizes(id); };
  services.captureAudioInputs = [] { return QtCaptureDevices::shared().audioInputs(); };
  services.makeCaptureSource = [](const VideoInputDevice& device,
                                  std::optional<CaptureSize> size) -> std::shared_ptr<CaptureSource> {
    // The recording stands in only for the device that carries its id; another device chosen from
    // the list still gets a live session.
    if (const auto& stand = QtCaptureDevices::replay(); stand && stand->adapter.id == device.id)
      return ReplayCaptureSource::make(device, stand->video, QtMainExecutor::shared());
    return std::make_shared<QtVideoCaptureSession>(device, size, QtMainExecutor::shared());
  };
  services.makeAudioSource = [](const AudioInputDevice& input) -> std::shared_ptr<AudioCaptureSource> {
    if (const auto& stand = QtCaptureDevices::replay(); stand && stand->audio.id == input.id)
      return ReplayAudioSource::make(input, stand->sound, QtMainExecutor::shared());
    return std::make_shared<QtAudioCaptureSession>(input, QtMainExecutor::shared());
  };
}

}  // namespace

// The model comes first, as the widgets below are built on it or its parts. bindModel runs near
// the end because it uses the editor, the panels and the agent container. The preferences are kept
// by reference and their store is handed to the model, so they must outlive this view.
WorkspaceView::WorkspaceView(QString folder, Preferences& preferences, QWidget* parent)
    : QWidget(parent), root_(std::move(folder)), preferences_(preferences) {
  WorkspaceModel::Services services;
  services.settings = &preferences_.store();
  services.makeResolver = [] { return Application::toolchains().makeResolver(); };
  services.openXC7 = [] { return Application::toolchains().installedOpenXC7(); };
  // Read at each use, so that boards saved or installed while the window
  // is open count at once.
  services.boards = [] { return Application::boards(); };
  services.coreLibrary = [] { return Application::libraryStore().library(); };
  // The devices the USB monitor lists; the monitor starts once a project loads.
  services.connectedDevices = [] { return Application::usbMonitor().devices.get(); };
  // Upload boards and Wi-Fi JTAG adapters as the network monitor lists
  // them now; announcements that are unusable are left out.
  services.networkBoards = [] { return announced<NetworkBoard>(Application::networkBoards().boards.get()); };
  services.networkJTAGAdapters = [] {
    return announced<NetworkJTAGAdapter>(Application::networkBoards().jtagAdapters.get());
  };
  services.makeEditorDocument = [](const std::string& text, Language language) {
    return std::make_shared<EditorDocumentBridge>(text, language);
  };
  // Verilator runs while the user types; under tests the model lints only
  // when a test asks.
  services.lint = [](WorkspaceModel& model) { model.runLint(); };
  services.pictureReader = std::make_shared<QtPictureReader>();
  installCaptureServices(services);
  // The services are moved into the model, so whatever it needs has to be set above this line.
  model_ = WorkspaceModel::create(root_.toStdString(), QtMainExecutor::shared(), std::move(services));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  trustBanner_ = new TrustBanner(*model_, this);
  layout->addWidget(trustBanner_);
  splitter_ = new QSplitter(Qt::Horizontal, this);
  splitter_->setChildrenCollapsible(false);
  layout->addWidget(splitter_, 1);

  navigator_ = new Navigator(*model_, preferences_, splitter_);
  navigator_->setMinimumWidth(180);
  navigator_->dropped = [this](const QStringList& paths) { return handleDrop(paths); };

  detail_ = new QWidget(splitter_);
  // The bottom panel's height depends on the height of this column, which can change while the
  // whole view keeps its size, for instance when the trust banner folds.
  detail_->installEventFilter(this);
  auto* column = new QVBoxLayout(detail_);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* editorView = new CodeEditorView(detail_);
  editor_ = editorView->textView();
  editorView_ = editorView;
  editorFind_ = editorView->findBar();
  generatedFileBar_ = new GeneratedFileBar(model_, model_->generatedBlocks(), editorView);
  // Index 0 puts the bar above the text; the cast relies on the editor view having a QVBoxLayout.
  static_cast<QVBoxLayout*>(editorView->layout())->insertWidget(0, generatedFileBar_);
  connect(editor_, &CodeTextView::edited, this, &WorkspaceView::titleChanged);
  // What the design offers for the clicked line: a module created for an
  // instance of one no file declares.
  editor_->extraMenuItems = [weak = std::weak_ptr(model_)](std::int64_t line, std::optional<std::string> word,
                                                           QObject* parent) {
    // The editor keeps this function, so it holds the model weakly and offers nothing once the
    // model is gone or no document is open.
    QList<QAction*> items;
    const auto model = weak.lock();
    if (!model || !model->document.get()) return items;
    for (auto& action : model->editorLineActions(line, word, model->document->value().url)) {
      auto* item = new QAction(QString::fromStdString(action.title), parent);
      // An action with nothing to perform is still listed, disabled, so its title can tell the
      // user something.
      if (action.perform) QObject::connect(item, &QAction::triggered, item, std::move(action.perform));
      else item->setEnabled(false);
      items << item;
    }
    // A generated file leads back to the sheet of the block that wrote it.
    if (const auto block = model->generatedBlocks().generatedBlockKind(model->document->value().url)) {
      auto* item = new QAction(QString::fromStdString(GeneratedBlocksModel::editGeneratedBlockTitle(block->kind)), parent);
      // The block is copied into the handler, which looks at the model again when clicked: it may
      // have been closed while the menu was up.
      QObject::connect(item, &QAction::triggered, item, [weak, block = *block] {
        if (const auto model = weak.lock(); model && !model->isClosed()) model->generatedBlocks().editGeneratedBlock(block);
      });
      items << item;
    }
    return items;
  };
  // Both callbacks go through the one stored height: a drag writes it to the preferences and
  // layoutPanel reads it back, so the divider keeps no height of its own here.
  divider_ = new PanelDivider([this] { return storedPanelHeight(); },
                              [this](double height) {
                                preferences_.set(panelHeightKey, height);
                                layoutPanel();
                              },
                              detail_);
  // The console with its find bar; its text is the tool output and can't
  // be replaced.
  auto* consoleColumn = new QWidget(detail_);
  auto* consoleLayout = new QVBoxLayout(consoleColumn);
  consoleLayout->setContentsMargins(0, 0, 0, 0);
  consoleLayout->setSpacing(0);
  auto* console = new ConsoleView(model_->console, consoleColumn);
  FindBar::Target consoleTarget;
  // The text is given as UTF-16, the unit in which QTextCursor counts, so a match's offsets can be
  // used as cursor positions unchanged.
  consoleTarget.text = [console] { return console->toPlainText().toStdU16String(); };
  consoleTarget.selection = [console] {
    const QTextCursor cursor = console->textCursor();
    return std::pair<std::int64_t, std::int64_t>(cursor.selectionStart(), cursor.selectionEnd());
  };
  consoleTarget.select = [console](std::int64_t from, std::int64_t to) {
    QTextCursor cursor = console->textCursor();
    // The first call sets the anchor and the second moves the caret alone, so the selection runs
    // from one to the other with the caret at its end.
    cursor.setPosition(int(from));
    cursor.setPosition(int(to), QTextCursor::KeepAnchor);
    console->setTextCursor(cursor);
    console->ensureCursorVisible();
  };
  consoleTarget.mark = [console](const std::vector<TextFinder::Match>& matches) {
    std::vector<std::pair<int, int>> spans;
    // A match is a start and a length, a span is a start and an end: location 10 with length 4
    // becomes 10 to 14.
    for (const auto& match : matches) spans.emplace_back(int(match.location), int(match.location + match.length));
    console->setExtraSelections(
        FindBar::marks(console->document(), spans, console->palette().base().color().lightness() < 128));
  };
  consoleTarget.focusView = [console] { console->setFocus(); };
  consoleTarget.view = console;
  consoleFind_ = new FindBar(std::move(consoleTarget), consoleColumn);
  // Output that arrives while the find bar is in use changes the text under its matches, so they
  // are looked up again.
  connect(console, &QPlainTextEdit::textChanged, consoleFind_, &FindBar::refresh);
  consoleLayout->addWidget(console, 1);
  consoleLayout->addWidget(consoleFind_);
  consoleView_ = consoleColumn;
  bottomPanel_ = new BuildPanel(model_, model_->builds(), model_->problems(), model_->simulation(), consoleColumn,
                                [this](const QString& tab) { openSettings(tab); }, detail_);
  bottomPanel_->setObjectName("bottomPanel");
  registerViewerMakers();
  ProgrammerPanelView::registerMaker();
  VirtualInputsView::registerMaker();
  LogicAnalyzerView::registerMaker();
  auto& pins = PinPlannerView::environment();
  // The planner's environment is shared by the windows, so a hook that is set already is kept. The
  // hooks capture nothing of this view and stay valid after it is gone.
  if (!pins.bsdl) pins.bsdl = [] { return &Application::bsdl(); };
  if (!pins.openSettings)
    pins.openSettings = [](const std::string& tab) { SettingsWindow::openOn(SettingsWindow::tabNamed(tab)); };
  SerialMonitorView::registerMaker();
  HDMIInputView::registerMaker();
  pane_ = new EditorPane(*model_, editorView, detail_);
  // A linked schematic's change is told above the editor area.
  schematicChangeBar_ = new SchematicChangeBar(model_, model_->schematics(), detail_);
  column->addWidget(schematicChangeBar_);
  column->addWidget(pane_, 1);
  column->addWidget(divider_);
  column->addWidget(bottomPanel_);

  // Just an empty, hidden container at first: showAgentPanel fills it when the panel is first
  // asked for, so a window that never shows the agent creates no agent model.
  agentPanel_ = new QWidget(splitter_);
  agentPanel_->setObjectName("agentPanel");
  agentPanel_->setLayout(new QVBoxLayout);
  agentPanel_->layout()->setContentsMargins(0, 0, 0, 0);
  agentPanel_->setMinimumWidth(280);
  agentPanel_->setMaximumWidth(640);
  agentPanel_->hide();
  // The middle column takes the width gained when the window grows; the navigator and the agent
  // panel keep theirs.
  splitter_->setStretchFactor(1, 1);
  splitter_->setSizes({240, 800, 360});

  // A window opens with the bottom panel as the user last left it in any window.
  model_->isConsoleVisible.set(preferences_.get<bool>(panelVisibleKey, false));
  // Bound after the visibility is set above, so that taking over the remembered value doesn't
  // count as a change by the user. The call of layoutPanel below applies it to the widgets
  // instead.
  bindModel();
  applyEditorFont();
  layoutPanel();
}

// A view that was closed explicitly passes through here without effect, as close() acts once.
WorkspaceView::~WorkspaceView() { close(); }

void WorkspaceView::bindModel() {
  auto& m = *model_;
  subscriptions_.push_back(m.document.observe([this] { showDocument(); }));
  // The editor's marks are drawn from several results, so a change in any of these five builds the
  // whole list again; showFindings drops a list that turns out the same.
  const auto findings = [this] { showFindings(); };
  subscriptions_.push_back(m.lastRun.observe(findings));
  subscriptions_.push_back(m.lastSimulation.observe(findings));
  subscriptions_.push_back(m.lastActivity.observe(findings));
  subscriptions_.push_back(m.lintDiagnostics.observe(findings));
  subscriptions_.push_back(m.hierarchy.observe(findings));
  // A save or a reload from disk changes the file, and with it the edited mark.
  subscriptions_.push_back(m.file.observe([this] {
    editor_->synchronize();
    Q_EMIT titleChanged();
  }));
  subscriptions_.push_back(m.project.observe([this] { Q_EMIT titleChanged(); }));
  // A module's source opened from the hierarchy over its netlist's diagram
  // leads back to that diagram.
  const auto offerReturn = [this] {
    const auto& diagram = model_->diagramToReturnTo.get();
    editorView_->showReturn(diagram ? std::optional(QString::fromStdString(diagram->filename().string())) : std::nullopt);
  };
  subscriptions_.push_back(m.diagramToReturnTo.observe(offerReturn));
  // Called once by hand as well, so the return bar starts out matching the model and not only
  // after the first change.
  offerReturn();
  connect(editorView_->returnButton(), &QPushButton::clicked, this, [this] { model_->returnToDiagram(); });
  subscriptions_.push_back(m.hasConflict.observe([this] { showConflict(); }));
  subscriptions_.push_back(m.isProjectSettingsPresented.observe([this] { showProjectSettings(); }));
  subscriptions_.push_back(m.revealedLine.observe([this] {
    // The value is also observed when it is cleared, and then there is no line to go to.
    if (const auto line = model_->revealedLine.get()) editor_->revealLine(*line);
  }));
  subscriptions_.push_back(m.isGoToLinePresented.observe([this] { showGoToLine(); }));
  fileActions_ = new FileActionDialogs(model_, model_->files(), this);
  passwordSheet_ = new NetworkPasswordSheet(model_, this);
  programmingSheets_ = new ProgrammingSheets(model_, this);
  generatorSheets_ = new GeneratorSheets(model_, model_->generatedBlocks(), model_->clocks(), model_->memories(),
                                         model_->filters(), model_->roms(), model_->projectBoard(), this);
  librarySheets_ = new LibrarySheets(model_, model_->projectCores(), Application::libraryStore(), this);
  schematicSheets_ = new SchematicSheets(model_, model_->schematics(), this);
  // Devices that come and go, services announced or lost, and boards saved
  // or installed make the board views detect again.
  const auto devicesChanged = [this] {
    // The number itself means nothing; raising it is what tells the observers that the lists they
    // read are out of date.
    model_->devicesRevision.set(model_->devicesRevision.get() + 1);
    awaitingIdentification();
  };
  subscriptions_.push_back(Application::usbMonitor().devices.observe(devicesChanged));
  subscriptions_.push_back(Application::networkBoards().boards.observe(devicesChanged));
  subscriptions_.push_back(Application::networkBoards().jtagAdapters.observe(devicesChanged));
  subscriptions_.push_back(Application::boardStore().observe(devicesChanged));
  subscriptions_.push_back(m.projectBoard().boardChoiceRevision.observe([this] { awaitingIdentification(); }));
  subscriptions_.push_back(m.isSeedSweepPresented.observe([this] { showSeedSweep(); }));
  subscriptions_.push_back(m.isProjectSetupPresented.observe([this] { showProjectSetup(); }));
  subscriptions_.push_back(m.designError.observe([this] {
    // The error stays in the model while the alert is up and is cleared when it is dismissed.
    // Clearing notifies this observer again, which then finds nothing to show.
    if (auto error = model_->designError.get(); error && !closed_)
      showAlert(tr("The module couldn't be created."), QString::fromStdString(*error),
                [this] { model_->designError.set(std::nullopt); });
  }));
  subscriptions_.push_back(m.projectBoard().identifyNotice.observe([this] {
    if (auto notice = model_->projectBoard().identifyNotice.get(); notice && !closed_)
      showAlert(QString::fromStdString(notice->title), QString::fromStdString(notice->message),
                [this, id = notice->id] {
                  // Only the notice this alert showed is cleared. If notice 2 arrives while the
                  // alert for notice 1 is open, closing the first alert leaves notice 2 in place.
                  if (model_->projectBoard().identifyNotice.get() && model_->projectBoard().identifyNotice.get()->id == id)
                    model_->projectBoard().identifyNotice.set(std::nullopt);
                });
  }));
  subscriptions_.push_back(m.saveError.observe([this] {
    if (auto error = model_->saveError.get(); error && !closed_)
      showAlert(tr("The file couldn't be saved."), QString::fromStdString(*error),
                [this] { model_->saveError.set(std::nullopt); });
  }));
  subscriptions_.push_back(m.isConsoleVisible.observe([this] {
    // Stored at each change, so the next window opens with the panel as it was last left in
    // whichever window changed it.
    preferences_.set(panelVisibleKey, model_->isConsoleVisible.get());
    layoutPanel();
    Q_EMIT panelsChanged();
  }));
  const auto remembered = [this] { Q_EMIT rememberedChanged(); };
  subscriptions_.push_back(m.selection.observe(remembered));
  for (const auto& [panel, name] : jsonNames(WorkspaceContext::Panel{}))
    subscriptions_.push_back(m.panelFlag(panel).observe(remembered));
  connect(editor_, &CodeTextView::statusChanged, this, &WorkspaceView::rememberedChanged);
  connect(editor_->verticalScrollBar(), &QScrollBar::valueChanged, this, &WorkspaceView::rememberedChanged);
  subscriptions_.push_back(m.agentMessage.observe([this] { handOverToAgent(); }));
  subscriptions_.push_back(m.isAgentPanelVisible.observe([this] {
    // The contents are built before the container is shown, so the panel doesn't appear empty the
    // first time.
    if (model_->isAgentPanelVisible.get()) showAgentPanel();
    agentPanel_->setVisible(model_->isAgentPanelVisible.get());
    Q_EMIT panelsChanged();
  }));
}

QString WorkspaceView::title() const {
  // The window title goes to the window manager whole: a long name is cut.
  constexpr std::size_t titleBytes = 120;
  if (const auto& project = model_->project.get())
    return QString::fromStdString(Utf8::shortened(project->project.name, titleBytes));
  // The path is cleaned first because a trailing slash would leave no file name: "/work/blink/"
  // gives an empty name, "/work/blink" gives "blink". The limit is counted in bytes of UTF-8, so a
  // name with accented letters reaches it with fewer characters.
  return QString::fromStdString(Utf8::shortened(QFileInfo(QDir::cleanPath(root_)).fileName().toStdString(), titleBytes));
}

QString WorkspaceView::subtitle() const {
  const auto& open = model_->document.get();
  if (!open) return {};
  const QString name = fromPath(open->url.filename());
  return open->bridge->isDirty() ? tr("%1 — Edited").arg(name) : name;
}

void WorkspaceView::showDocument() {
  // The place must be taken before editor_->show: until then the editor still holds the old
  // document and shownFile_ still names its file. Afterwards the caret and scroll position of the
  // file being left could no longer be read.
  const auto left = shownPlace();
  if (left) places_[left->file] = *left;
  const auto& open = model_->document.get();
  editor_->show(open);
  shownFile_ = open ? std::optional(open->url.string()) : std::nullopt;
  // The lines' height decides how far the view scrolls.
  applyEditorFont();
  // The same file shown again (its project loaded, say) stays where it was.
  if (left && shownFile_ == left->file) placesToRestore_.insert(left->file);
  // Comes after the font is applied and after shownFile_ names the new file, since it looks up the
  // place by that name.
  returnToPlace();
  showFindings();
  Q_EMIT titleChanged();
}

// Gives nothing unless both a file and its document are shown. Line and column come from the
// document's cursor, the scroll position from the editor.
std::optional<EditorPlace> WorkspaceView::shownPlace() const {
  const auto* document = editor_->bridge();
  if (!shownFile_ || !document) return std::nullopt;
  const auto& cursor = document->cursor();
  return EditorPlace{*shownFile_, cursor.line, cursor.column, editor_->topLine()};
}

std::vector<EditorPlace> WorkspaceView::editorPlaces() const {
  std::vector<EditorPlace> places;
  // The shown file's entry in places_ dates from when it was last left, so its live place is used
  // instead and the stored one skipped; each file appears once.
  const auto shown = shownPlace();
  if (shown) places.push_back(*shown);
  for (const auto& [file, place] : places_)
    if (!shown || file != shown->file) places.push_back(place);
  return places;
}

void WorkspaceView::restoreEditorPlaces(const std::vector<EditorPlace>& places) {
  for (const auto& place : places) {
    // The place is stored before the file is marked, as returnToPlace looks up a marked file
    // without checking that it has one. Files not open now keep their mark until they are shown.
    places_[place.file] = place;
    placesToRestore_.insert(place.file);
  }
  returnToPlace();
}

// A file opened at a place asked for (a problem's line) goes there instead;
// the stored place is spent either way, so in-session switching keeps the
// document's own caret.
void WorkspaceView::returnToPlace() {
  auto* document = editor_->bridge();
  // The order of the tests matters. While no document is shown the mark stays for later; once
  // there is one, erase spends the mark before openedAtRequest is asked, so a file opened at a
  // requested line doesn't jump to the old place the next time.
  if (!shownFile_ || !document || !placesToRestore_.erase(*shownFile_) || editor_->openedAtRequest()) return;
  const auto& place = places_.at(*shownFile_);
  const auto& starts = document->lineIndex().lineStarts;
  const auto& text = document->text16();
  const auto line = std::size_t(std::clamp<std::int64_t>(place.line, 0, std::int64_t(starts.size()) - 1));
  // The end of the line without its break bounds the column. For "ab" with a CR and LF starting at
  // offset 20, the next line starts at 24 and the end moves back to 22, so a stored column 7 puts
  // the caret at 22 and not on the following line.
  auto end = line + 1 < starts.size() ? starts[line + 1] : std::int64_t(text.size());
  while (end > starts[line] && (text[std::size_t(end - 1)] == u'\n' || text[std::size_t(end - 1)] == u'\r')) --end;
  editor_->restorePlace(starts[line] + std::clamp<std::int64_t>(place.column, 0, end - starts[line]),
                        std::clamp<std::int64_t>(place.topLine, 0, std::int64_t(starts.size()) - 1));
}

void WorkspaceView::showFindings() {
  auto* document = editor_->bridge();
  const auto& open = model_->document.get();
  if (!document || !open) return;
  const auto file = std::filesystem::path(canonicalPath(open->url));
  auto findings = EditorDiagnostic::forFile(model_->problems().sortedProblems(), EditorDiagnostic::Source::tools, file, model_->rootURL);
  auto design = EditorDiagnostic::forFile(model_->fileDesignIssues(open->url), EditorDiagnostic::Source::tools, file,
                                         model_->rootURL);
  // The design's issues go in front of the tools' findings, and both are in the list before the
  // lint findings are compared with it.
  findings.insert(findings.begin(), design.begin(), design.end());
  // A lint finding the tools reported already (same line, severity and
  // message) is shown once.
  for (auto& typed : EditorDiagnostic::forFile(model_->problems().lintProblems(), EditorDiagnostic::Source::lint, file, model_->rootURL))
    if (std::ranges::none_of(findings, [&](const EditorDiagnostic& shown) {
          // Only these three are compared, so it makes no difference where a finding came from.
          // Lint findings added earlier in the loop count too: a repeated one is also shown once.
          return shown.line == typed.line && shown.severity == typed.severity && shown.message == typed.message;
        }))
      findings.push_back(std::move(typed));
  // Many notifications lead to the same findings; stopping here spares the editor a needless
  // update.
  if (findings == document->diagnostics()) return;
  document->setDiagnostics(std::move(findings));
  if (document->onDiagnosticsChange) document->onDiagnosticsChange();
}

void WorkspaceView::showConflict() {
  // The editor and the title are brought in line even when the conflict has just ended, which is
  // why this comes before the tests below.
  editor_->synchronize();
  Q_EMIT titleChanged();
  if (!model_->hasConflict.get() || conflictAlert_ || closed_) return;
  // The sheet has no escape: it stays until one of its buttons resolves the
  // conflict, and comes back should anything else close it meanwhile.
  auto* alert = new DiskConflictSheet(model_->diskConflict(), this);
  alert->setWindowModality(Qt::WindowModal);
  conflictAlert_ = alert;
  connect(alert, &QDialog::finished, this, [this, alert] {
    auto* clicked = alert->clickedButton();
    // Cleared before the choice is carried out: the call of showConflict at the end opens a new
    // sheet only when none is noted here.
    conflictAlert_ = nullptr;
    alert->deleteLater();
    if (clicked == alert->keepButton()) {
      model_->keepMyVersion();
      editor_->synchronize();
    } else if (clicked == alert->useDiskButton()) {
      if (model_->hasConflict.get()) model_->hasConflict.set(false);
      model_->useDiskVersion();
      editor_->synchronize();
    }
    // With the conflict resolved this returns at once. If it still stands, or a new one came up
    // while the choice was carried out, the sheet is shown again.
    showConflict();
  });
  alert->open();
}

// Accepts an optional sign and plain digits with spaces or tabs around them: " 42 " gives 42 and
// "-3" gives -3. Empty text, "4 2", "12a" and a number too large for 64 bits give nothing. The
// range is not checked here; the caller limits the number to the document's lines.
std::optional<std::int64_t> WorkspaceView::goToLineNumber(const QString& text) {
  QString trimmed = text;
  while (!trimmed.isEmpty() && (trimmed.front() == ' ' || trimmed.front() == '\t')) trimmed.remove(0, 1);
  while (!trimmed.isEmpty() && (trimmed.back() == ' ' || trimmed.back() == '\t')) trimmed.chop(1);
  const QString digits = trimmed.startsWith('+') || trimmed.startsWith('-') ? trimmed.mid(1) : trimmed;
  if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  bool ok = false;
  const qlonglong number = trimmed.toLongLong(&ok);
  return ok ? std::optional<std::int64_t>(number) : std::nullopt;
}

void WorkspaceView::showGoToLine() {
  // The flag's observer also runs when the flag goes down, and a second request may come while the
  // dialog is open; both end here.
  if (!model_->isGoToLinePresented.get() || goToLineAlert_ || closed_) return;
  const auto* document = editor_->bridge();
  auto* alert = new QDialog(this);
  alert->setObjectName("goToLineAlert");
  alert->setWindowTitle(tr("Go to Line"));
  alert->setWindowModality(Qt::WindowModal);
  auto* column = new QVBoxLayout(alert);
  column->addWidget(new QLabel(tr("Enter a line number from 1 to %1.").arg(document ? document->lineCount() : 1), alert));
  auto* field = new QLineEdit(alert);
  field->setObjectName("line");
  field->setPlaceholderText(tr("Line"));
  column->addWidget(field);
  auto* buttons = new QDialogButtonBox(alert);
  buttons->addButton(tr("Go"), QDialogButtonBox::AcceptRole)->setDefault(true);
  buttons->addButton(QDialogButtonBox::Cancel);
  column->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, alert, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, alert, &QDialog::reject);
  goToLineAlert_ = alert;
  connect(alert, &QDialog::finished, this, [this, alert, field](int result) {
    goToLineAlert_ = nullptr;
    alert->deleteLater();
    // Users count lines from 1, the document from 0. In a file of 50 lines, 1 goes to index 0, 80
    // is limited to 49 and -3 to 0. Text that is no number closes the dialog without moving the
    // caret.
    if (result == QDialog::Accepted)
      if (const auto line = goToLineNumber(field->text()); line && editor_->bridge())
        editor_->bridge()->reveal(std::clamp<std::int64_t>(*line - 1, 0, editor_->bridge()->lineCount() - 1));
    if (model_->isGoToLinePresented.get()) model_->isGoToLinePresented.set(false);
  });
  alert->open();
}

// A sheet made anew for each presentation, so it opens at 8 placements;
// however it closes, the request is over.
void WorkspaceView::showSeedSweep() {
  if (!model_->isSeedSweepPresented.get() || seedSweep_ || closed_) return;
  seedSweep_ = new SeedSweepSheet(model_, model_->builds(), model_->projectBoard(), this);
  // The pointer is captured by itself because seedSweep_ is emptied in the handler while the sheet
  // still has to be deleted. That deletion is deferred, as the sheet is in the middle of sending
  // this very signal.
  connect(seedSweep_, &QDialog::finished, this, [this, sheet = seedSweep_.data()] {
    sheet->deleteLater();
    // Emptied before the flag goes down, so a new request made in answer to that change finds no
    // old sheet in its way.
    seedSweep_ = nullptr;
    model_->isSeedSweepPresented.set(false);
  });
  seedSweep_->open();
}

ProjectSetupView* WorkspaceView::projectSetup() const { return setup_; }

void WorkspaceView::showProjectSetup() {
  if (!model_->isProjectSetupPresented.get() || setup_ || closed_) return;
  // Without the device database there is no part to choose: nothing opens.
  const auto& database = DeviceDatabase::shared();
  if (!database) {
    // The request is taken back, so the flag doesn't claim a sheet that was never opened.
    model_->isProjectSetupPresented.set(false);
    return;
  }
  setup_ = new ProjectSetupView(model_, *database, this);
  setup_->setWindowModality(Qt::WindowModal);
  connect(setup_, &QDialog::finished, this, [this, sheet = setup_.data()] {
    sheet->deleteLater();
    setup_ = nullptr;
    model_->isProjectSetupPresented.set(false);
  });
  setup_->open();
}

ProjectSettingsSheet* WorkspaceView::projectSettings() const { return settings_; }

void WorkspaceView::showProjectSettings() {
  if (!model_->isProjectSettingsPresented.get() || settings_ || closed_) return;
  const auto& database = DeviceDatabase::shared();
  // The sheet edits the project by way of the device database and can't open without both; the
  // request is then withdrawn.
  if (!database || !model_->project.get()) {
    model_->isProjectSettingsPresented.set(false);
    return;
  }
  settings_ = new ProjectSettingsSheet(model_, *database, model_->projectSettingsTab.get(), this);
  if (const auto& setting = model_->projectSettingsSetting.get()) settings_->markSetting(*setting);
  settings_->setWindowModality(Qt::WindowModal);
  connect(settings_, &QDialog::finished, this, [this, sheet = settings_.data()] {
    sheet->deleteLater();
    settings_ = nullptr;
    // The tab and the marked setting belong to this one opening. They are cleared before the flag,
    // so a later request that names neither doesn't land on the old tab.
    model_->projectSettingsTab.set(std::nullopt);
    model_->projectSettingsSetting.set(std::nullopt);
    model_->isProjectSettingsPresented.set(false);
  });
  settings_->open();
}

// Returns at once; the alert blocks only this window, and `dismissed` runs when it is closed in
// whatever way. An empty function is allowed, as start() passes one.
void WorkspaceView::showAlert(const QString& title, const QString& text, const std::function<void()>& dismissed) {
  auto* alert = new QMessageBox(QMessageBox::Warning, title, text, QMessageBox::Ok, this);
  alert->setWindowModality(Qt::WindowModal);
  connect(alert, &QMessageBox::finished, this, [alert, dismissed] {
    alert->deleteLater();
    if (dismissed) dismissed();
  });
  alert->open();
}

void WorkspaceView::openSettings(const QString& tab) {
  SettingsWindow::openOn(SettingsWindow::tabNamed(tab.toStdString()));
}

// close() writes under this key and start() reads it, possibly in another run, so both must arrive
// at the same text. Going through the canonical path keeps the key from depending on how the
// folder was spelled when it was opened.
QString WorkspaceView::recoveryNoticeKey(const QString& folder) {
  return "recoveryNotice " + QString::fromStdString(canonicalPath(folder.toStdString()));
}

// The window identifies ambiguous boards by itself (when the user switched
// that on) as they appear: once when it starts and whenever the list of
// boards that wait for an answer changes.
void WorkspaceView::awaitingIdentification() {
  // Device changes can be reported before the folder has been read; start() calls this again after
  // the reading, so nothing is missed by returning here.
  if (!started_ || closed_) return;
  auto awaiting = model_->projectBoard().boardsAwaitingIdentification();
  // awaiting_ is unset until the first check, so that check goes through even with an empty list.
  // Later ones go on only when the list differs.
  if (awaiting_ && *awaiting_ == awaiting) return;
  // Noted before the identification begins: a device change it causes leads back here and stops at
  // the comparison if the same boards are still waiting.
  awaiting_ = std::move(awaiting);
  model_->projectBoard().autoIdentifyBoards();
}

void WorkspaceView::start() {
  if (started_) return;
  started_ = true;
  WorkspaceRegistry::shared().add(model_);
  RecentFolders::shared().add(root_);
  // The folder is watched before it is first read: a file made between the
  // read and the watch would otherwise never show.
  startWatchingFolder();
  // The reading may finish after the window is gone, so the callback looks at a guarded pointer
  // before it touches the view.
  model_->reloadTree([this, alive = QPointer<WorkspaceView>(this)] {
    if (!alive) return;
    // The project's linked schematics are known once it is read.
    model_->schematics().startSchematicChecks(WorkspaceModel::Duration{0});
    // Devices are watched from the first project on; a bare folder needs none.
    if (model_->project.get()) {
      Application::usbMonitor().start();
      // Under tests nothing is browsed on the local network.
      if (!isTestEnvironment()) Application::networkBoards().start();
    }
    // Runs for a bare folder too, and serves as the first check, since earlier device changes were
    // ignored until the start.
    awaitingIdentification();
  });
  connect(&AppearanceSettings::shared(), &AppearanceSettings::editorFontDidChange, this,
          &WorkspaceView::applyEditorFont);
  connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
    // Coming back to the application is the moment when files may have been changed by other
    // programs; leaving it needs no check.
    if (state != Qt::ApplicationActive || closed_) return;
    model_->checkDocumentFile();
    // A schematic saved in KiCad meanwhile is looked at once the tree is read.
    model_->reloadTree([weak = std::weak_ptr(model_)] {
      if (const auto model = weak.lock()) model->schematics().startSchematicChecks(WorkspaceModel::Duration{0});
    });
  });
  // Edits kept in a recovery file when the project last closed are told now.
  const QString key = recoveryNoticeKey(root_);
  if (auto notice = preferences_.get<std::string>(key)) {
    // Removed before it is shown, so the notice is told at one opening and not at each.
    preferences_.remove(key);
    showAlert(tr("Unsaved edits were kept"), QString::fromStdString(*notice), {});
  }
}

void WorkspaceView::close() {
  if (closed_) return;
  // Set before anything is written: the steps below can set saveError and other values whose
  // observers are still subscribed, and this keeps those observers from opening an alert on a
  // closing window.
  closed_ = true;
  // The autosave goes first, so what is left for the recovery file is just what could not be saved
  // in the normal way.
  model_->flushAutosave();
  // Edits in conflict with the disk go to a recovery file; the window is
  // gone by the time it is written, so the next opening tells of it.
  if (model_->preserveUnsavedEdits())
    if (const auto& kept = model_->saveError.get()) preferences_.set(recoveryNoticeKey(root_), *kept);
  model_->close();
  // The agent's CLI goes once the documents are written; quitting then
  // waits for its process group with every other child.
  if (agentModel_) agentModel_->stop();
  // Dropped last; from here on changes in the model or the application's device lists no longer
  // reach this view.
  subscriptions_.clear();
}

void WorkspaceView::handOverToAgent() {
  // Taken as a copy, because the model's value is cleared two lines below while the message is
  // still needed.
  const auto message = model_->agentMessage.get();
  if (!message || closed_) return;
  // Clearing the message runs this function again through its observer; that inner call finds no
  // message and returns.
  model_->agentMessage.set(std::nullopt);
  model_->isAgentPanelVisible.set(true);
  // Setting the flag above already builds the panel if it was hidden. When it was marked visible
  // before, this call makes sure that the agent exists; a second call does nothing.
  showAgentPanel();
  if (!agentModel_) return;
  // A request while the agent works is not queued behind its answer: the
  // panel says so and the user sends it again.
  if (message->send && agentModel_->status.get() != AgentPanelModel::Status::idle) {
    agentModel_->notice.set(std::string(ProblemsModel::agentBusyText));
    return;
  }
  // A request that can't go out now waits in an empty composer instead of
  // being lost.
  const auto keep = [weak = std::weak_ptr(agentModel_), text = message->text](bool sent) {
    if (const auto agent = weak.lock(); agent && !sent && agent->draft.get().empty()) agent->draft.set(text);
  };
  // A message not meant for sending takes the same path as one that failed to go out: its text
  // lands in the composer, unless the user has a draft there, which is left alone.
  if (message->send) agentModel_->send(message->text, {}, keep);
  else keep(false);
}

void WorkspaceView::showAgentPanel() {
  // Built once, at the first showing; hiding the panel later keeps the agent and its conversation.
  if (agentView_ || closed_) return;
  AgentPanelModel::Services services;
  services.main = &QtMainExecutor::shared();
  services.background = &Application::agentWork();
  // Like the other functions given here, this is asked at the time of use, so an agent set up
  // after the panel was opened is found without building it anew.
  services.readiness = []() -> std::optional<AgentPanelModel::Installation> {
    if (auto executable = Application::agentSetup().readyExecutable()) return AgentPanelModel::Installation{*executable};
    return std::nullopt;
  };
  services.settings = [] { return AgentSettings::load(Preferences::shared().store()); };
  services.systemPrompt = AgentPrompts::systemPrompt();
  services.vintropTools = []() -> std::optional<AgentPanelModel::Bridge> {
    // The bridge is looked for beside the application's own executable. If it isn't there, or the
    // agent host is switched off, the agent gets none of the application's tools.
    const auto bridge = std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / "quarnel-mcp";
    if (!Application::agentHost().isEnabled.get() || !ToolResolver::isExecutableFile(bridge)) return std::nullopt;
    return AgentPanelModel::Bridge{bridge, readOnlyAgentTools()};
  };
  services.pathFolders = [] { return Application::toolchains().pathFolders(); };
  services.withheldSettings = [weak = std::weak_ptr(model_)]() -> std::optional<std::string> {
    const auto model = weak.lock();
    if (!model) return std::nullopt;
    // The trust is refreshed first, so the answer goes by the settings as they are now and not as
    // they were when the project was opened.
    model->refreshTrust();
    return model->withheldAgentSettings();
  };
  services.imageCodec = std::make_shared<QtImageCodec>();
  services.usage = &Application::agentUsage();
  auto link = std::make_shared<WorkspaceAgentLink>(model_);
  agentModel_ = AgentPanelModel::create(model_->rootURL, std::move(services), link);
  agentLink_ = link;

  AgentPanelView::Services view;
  view.toolsEnabled = [] { return Application::agentHost().isEnabled.get(); };
  view.composer.chooseFiles = [this](QWidget* parent) {
    QStringList files;
    for (const auto& file :
         FileChooser::choose(parent, {.title = tr("Attach Files"),
                                      .message = tr("Choose images (a schematic, a timing diagram) or files for Claude."),
                                      .kind = FileChooser::Kind::files,
                                      .folder = model_->rootURL}))
      files << QString::fromStdString(file.string());
    return files;
  };
  view.composer.hasProject = [this] { return model_->project.get().has_value(); };
  view.composer.isInsideProject = [this](const std::filesystem::path& path) {
    return isInsideOnDisk(path, model_->rootURL);
  };
  // The composer's "Add to Project…" opens the same Add Files sheet.
  view.composer.addToProject = [weak = std::weak_ptr(model_)](const std::filesystem::path& path) {
    if (auto model = weak.lock()) model->files().addFiles({path});
  };
  view.openFile = [weak = std::weak_ptr(model_)](const std::filesystem::path& path) {
    if (auto model = weak.lock()) model->select(path);
  };
  view.openSettings = [this] { openSettings("agent"); };
  agentView_ = new AgentPanelView(agentModel_, Application::agentSetup(), std::move(view), agentPanel_);
  agentPanel_->layout()->addWidget(agentView_);
  // Subscribed here and not in bindModel, as there is no agent to tell before this point; close()
  // drops it with the others.
  subscriptions_.push_back(model_->untrustedSettings.observe([this] {
    if (agentModel_) agentModel_->trustChanged();
  }));
}

// Walks up from the focused widget to the column it lies in. The columns contain their find bars,
// so focus inside a search field leads to the same bar. Focus elsewhere, or none, gives null.
FindBar* WorkspaceView::findBarFor(const QWidget* focus) const {
  for (const QWidget* widget = focus; widget; widget = widget->parentWidget()) {
    if (widget == editorView_) return editorFind_;
    if (widget == consoleView_) return consoleFind_;
  }
  return nullptr;
}

void WorkspaceView::startWatchingFolder() {
  if (!closed_) model_->startFolderWatching();
}

WorkspaceView::DropPlan WorkspaceView::planDrop(const QStringList& paths, const QString& root, bool hasProject) {
  // One schematic decides the whole drop: from "a.v" and "top.kicad_sch" the plan takes just the
  // schematic, and of two schematics the first. The extension is compared in lower case. Without a
  // project there is nothing to import into and the plan is empty.
  for (const auto& path : paths)
    if (QFileInfo(path).suffix().toLower() == "kicad_sch")
      return hasProject ? DropPlan{DropPlan::Kind::schematic, {path}} : DropPlan{};
  // Files already inside the folder need no adding and are left out: of one file inside and one
  // outside, only the latter is imported. With none outside, the plan is empty.
  QStringList outside;
  for (const auto& path : paths)
    if (!isInsideOnDisk(path.toStdString(), root.toStdString())) outside << path;
  if (!hasProject || outside.isEmpty()) return {};
  return {DropPlan::Kind::import, outside};
}

void WorkspaceView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutPanel();
}

bool WorkspaceView::handleDrop(const QStringList& paths) {
  const auto plan = planDrop(paths, QString::fromStdString(model_->rootURL.string()), model_->project.get().has_value());
  if (plan.kind == DropPlan::Kind::schematic) {
    model_->schematics().beginSchematicImport(plan.paths.front().toStdString());
    return true;
  }
  // The result tells the navigator whether the drop was used; an empty plan leaves it unused.
  if (plan.kind != DropPlan::Kind::import) return false;
  std::vector<std::filesystem::path> files;
  for (const auto& path : plan.paths) files.emplace_back(path.toStdString());
  model_->files().addFiles(std::move(files));
  return true;
}

bool WorkspaceView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == detail_ && event->type() == QEvent::Resize) layoutPanel();
  // The resize is only looked at here, not consumed, so the column still lays itself out.
  return QWidget::eventFilter(watched, event);
}

void WorkspaceView::layoutPanel() {
  const bool visible = model_->isConsoleVisible.get();
  const int columnHeight = detail_->height();
  divider_->setMaximum(PanelDivider::maximumFor(columnHeight));
  // The height shown is worked out from the stored one and the room there is now, and the stored
  // one is not changed. A panel limited by a small window can thus return to the user's height
  // when the window grows.
  bottomPanel_->setFixedHeight(PanelDivider::shownHeight(storedPanelHeight(), columnHeight));
  divider_->setVisible(visible);
  bottomPanel_->setVisible(visible);
}

void WorkspaceView::applyEditorFont() {
  // With no document open the font waits; showDocument applies it when one is shown.
  if (!model_->document.get()) return;
  const QFont font = AppearanceSettings::shared().editorFont();
  // Setting a font makes the text lay itself out again, so an unchanged one is not set; this runs
  // at every change of document.
  if (editor_->font() != font) editor_->setFont(font);
}

double WorkspaceView::storedPanelHeight() const {
  // Until the user has dragged the divider once, the height follows the default for the column's
  // current size.
  return preferences_.get<double>(panelHeightKey, PanelDivider::defaultHeight(detail_->height()));
}

}  // namespace quarnel
