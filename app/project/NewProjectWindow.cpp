/*
 * Shows the form for a new project as a view of a NewProjectModel, which holds the choices. Input
 * goes to the model's setters, the model's observers ask deferred_ for a refresh(), and that
 * rewrites the widgets from the model. Loading starts when the window is first shown, and a busy
 * bar fills the middle until a database or an error arrives. Create passes through the model too,
 * whose callback opens the new folder and then closes the window.
 */
#include "project/NewProjectWindow.hpp"

#include "build/BuildLook.hpp"
#include "library/CoreTexts.hpp"
#include "creation/GitSupport.hpp"
#include "project/PartFields.hpp"
#include "shell/Application.hpp"
#include "shell/ProjectOpener.hpp"
#include "support/FileChooser.hpp"
#include "support/Preferences.hpp"
#include "support/QtMainExecutor.hpp"
#include "support/QtText.hpp"
#include "support/UserFolders.hpp"
#include "support/WindowPlacement.hpp"
#include "tools/ToolchainModel.hpp"
#include "window/ProjectWindows.hpp"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFormLayout>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace quarnel {

namespace {

using Mode = NewProjectModel::Mode;

// The window that open() manages. It deletes itself on close, which empties this pointer, so the
// next open() builds a new one.
QPointer<NewProjectWindow> openNewProject;

QFrame* paneDivider(Qt::Orientation orientation) {
  auto* line = new QFrame;
  line->setFrameShape(orientation == Qt::Horizontal ? QFrame::HLine : QFrame::VLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

// Passing the list to the item's constructor appends the row and gives the list ownership. The id
// under Qt::UserRole is what the click handlers read back; a row without one yields an empty
// string.
QListWidgetItem* listRowItem(QListWidget* list, const QString& title, const QString& subtitle, const QString& data) {
  auto* item = new QListWidgetItem(subtitle.isEmpty() ? title : title + '\n' + subtitle, list);
  item->setData(Qt::UserRole, data);
  item->setToolTip(subtitle);
  return item;
}

// A frequency as the locale writes it: 25 for 25.0, 27.5 for 27.5.
QString megahertz(double mhz) { return QLocale().toString(mhz, 'g', 12); }

// The two lambdas ask the toolchain model when they are called, not here, so they work with its
// state at that moment.
NewProjectModel::Services applicationServices() {
  NewProjectModel::Services services;
  services.defaults = &Preferences::shared().store();
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // The home folder stands in when the platform names no documents folder.
  services.documents = (documents.isEmpty() ? QDir::homePath() : documents).toStdString();
  services.locateGit = [] { return GitSupport::locate(Application::toolchains().pathFolders()); };
  services.makeResolver = [] { return Application::toolchains().makeResolver(); };
  services.languageCode = CoreTexts::currentLanguageCode();
  return services;
}

}  // namespace

std::function<std::optional<QString>(QWidget*, const QString&)> NewProjectWindow::chooseLocation =
    [](QWidget* parent, const QString& start) -> std::optional<QString> {
  const auto chosen =
      FileChooser::chooseOne(parent, {.title = NewProjectWindow::tr("Project Location"),
                                      .message = NewProjectWindow::tr("Choose where to create the project folder."),
                                      .kind = FileChooser::Kind::folder,
                                      .folder = start.toStdString(),
                                      .accept = NewProjectWindow::tr("Choose")});
  if (!chosen) return std::nullopt;
  return QString::fromStdString(chosen->string());
};

std::function<void(const QString&)> NewProjectWindow::openProject = [](const QString& folder) {
  if (!WelcomeWindows::shared().showInWelcomeWindow(folder)) ProjectWindows::shared().open(folder);
};

NewProjectWindow& NewProjectWindow::open(std::optional<std::string> boardID) {
  // Stored before a window is built, because the new model is given this same preference store.
  // That is why the branch for a new window sets no board itself.
  if (boardID) Preferences::shared().set(QString::fromUtf8(NewProjectModel::boardKey.data()), *boardID);
  if (!openNewProject) {
    openNewProject = new NewProjectWindow(QtMainExecutor::shared(), applicationServices(),
                                      BoardScanner::forUser(UserFolders::fromEnvironment()));
    openNewProject->setAttribute(Qt::WA_DeleteOnClose);
    // Over the window it was asked from, not wherever the window manager finds room.
    openNewProject->adjustSize();
    WindowPlacement::centreOverActiveWindow(*openNewProject);
  } else if (boardID && openNewProject->model().database.get()) {
    // Reached only when the open window already has its database. The mode is set along with the
    // board because the window may be showing the part pane.
    openNewProject->model().setMode(Mode::board);
    openNewProject->model().setBoardID(boardID);
  }
  // Needed for a new window and an open one alike; the first show also starts the loading, through
  // showEvent().
  openNewProject->show();
  openNewProject->raise();
  openNewProject->activateWindow();
  return *openNewProject;
}

NewProjectWindow* NewProjectWindow::current() { return openNewProject; }

// The order matters: the widgets are made first, then the subscriptions, and refresh() runs last
// because it writes to widgets from all parts of the window.
NewProjectWindow::NewProjectWindow(Executor& main, NewProjectModel::Services services,
                                   BoardScanner::Locations locations, QWidget* parent)
    : QWidget(parent, Qt::Window),
      model_(std::make_unique<NewProjectModel>(main, std::move(services))),
      locations_(std::move(locations)),
      deferred_(std::make_unique<DeferredCall>(this, [this] { refresh(); })) {
  setObjectName(identifier);
  setWindowTitle(tr("New Project"));
  setFixedWidth(720);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The window always takes the size its layout asks for, so it adapts when the validation text
  // appears or goes, and the user can't resize it.
  column->setSizeConstraint(QLayout::SetFixedSize);

  auto* modeRow = new QHBoxLayout;
  modeRow->setContentsMargins(12, 12, 12, 12);
  modeRow->setSpacing(0);
  modes_ = new QButtonGroup(this);
  for (auto [mode, title] : {std::pair{Mode::board, tr("Board")}, std::pair{Mode::part, tr("Part")}}) {
    auto* button = new QPushButton(title);
    button->setCheckable(true);
    button->setAccessibleDescription(tr("Start from"));
    button->setMinimumWidth(90);
    // The mode's number serves as the button id, so a click converts straight back to a Mode and
    // refresh() can find the button to check.
    modes_->addButton(button, int(mode));
  }
  modeRow->addStretch();
  modeRow->addWidget(modes_->button(int(Mode::board)));
  modeRow->addWidget(modes_->button(int(Mode::part)));
  modeRow->addStretch();
  // idClicked is sent for clicks, not for the setChecked() in refresh(), so updating the buttons
  // doesn't write back to the model.
  connect(modes_, &QButtonGroup::idClicked, this, [this](int id) { model_->setMode(Mode(id)); });
  column->addLayout(modeRow);
  column->addWidget(paneDivider(Qt::Horizontal));

  middle_ = new QStackedWidget;
  // A fixed size for all pages keeps the window from jumping when the mode changes or the loading
  // ends.
  middle_->setFixedSize(720, 330);
  placeholder_ = new QLabel;
  placeholder_->setObjectName("newProjectPlaceholder");
  placeholder_->setAlignment(Qt::AlignCenter);
  placeholder_->setWordWrap(true);
  placeholder_->setMargin(24);
  auto* loading = new QWidget;
  auto* loadingLayout = new QVBoxLayout(loading);
  auto* busy = new QProgressBar;
  // An empty range makes the bar show activity without a percentage.
  busy->setRange(0, 0);
  busy->setMaximumWidth(200);
  loadingLayout->addWidget(busy, 0, Qt::AlignCenter);
  boardPane_ = makeBoardPane();
  partPane_ = makePartPane();
  // The order fixes the page indexes: 0 is the placeholder, 1 the loading page, 2 the board pane
  // and 3 the part pane. The next line picks the loading page by number, so a page inserted before
  // it would change what shows first.
  for (auto* page : {static_cast<QWidget*>(placeholder_), loading, boardPane_, partPane_}) middle_->addWidget(page);
  middle_->setCurrentIndex(1);
  column->addWidget(middle_);
  column->addWidget(paneDivider(Qt::Horizontal));

  auto* grid = new QGridLayout;
  grid->setContentsMargins(16, 16, 16, 16);
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(8);
  name_ = new QLineEdit;
  name_->setObjectName("projectName");
  name_->setAccessibleName(tr("Name"));
  // textEdited is sent for the user's edits only. With textChanged, a name that refresh() fills in
  // would come back to the model as a typed one.
  connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) { model_->setTypedName(text.toStdString()); });
  location_ = new QLabel;
  location_->setObjectName("projectLocation");
  location_->setForegroundRole(QPalette::PlaceholderText);
  // The label's own width is ignored, so a long path can't push the row wider; showLocation()
  // shortens the text to fit.
  location_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  auto* choose = new QPushButton(tr("Choose…"));
  choose->setObjectName("chooseLocation");
  connect(choose, &QPushButton::clicked, this, [this] {
    // A cancelled chooser returns nothing and leaves the location as it was.
    if (auto folder = chooseLocation(this, QString::fromStdString(model_->location->string())))
      model_->setLocation(folder->toStdString());
  });
  auto* locationRow = new QHBoxLayout;
  locationRow->addWidget(location_, 1);
  locationRow->addWidget(choose);
  grid->addWidget(new QLabel(tr("Name")), 0, 0, Qt::AlignRight);
  grid->addWidget(name_, 0, 1);
  grid->addWidget(new QLabel(tr("Location")), 1, 0, Qt::AlignRight);
  grid->addLayout(locationRow, 1, 1);
  column->addLayout(grid);

  auto* buttons = new QHBoxLayout;
  buttons->setContentsMargins(16, 0, 16, 16);
  git_ = new QCheckBox(tr("Create Git repository"));
  git_->setObjectName("createGit");
  // clicked, unlike toggled, isn't sent by the setChecked() in refresh(), so only the user's own
  // click counts as a choice.
  connect(git_, &QCheckBox::clicked, this, [this](bool on) { model_->setUseGit(on); });
  validation_ = new QLabel;
  validation_->setObjectName("newProjectValidation");
  validation_->setForegroundRole(QPalette::PlaceholderText);
  validation_->setWordWrap(true);
  auto* cancel = new QPushButton(tr("Cancel"));
  cancel->setAutoDefault(false);
  // A plain QWidget doesn't close on Escape as a QDialog does, so the key is bound here.
  cancel->setShortcut(QKeySequence(Qt::Key_Escape));
  connect(cancel, &QPushButton::clicked, this, &QWidget::close);
  create_ = new QPushButton(tr("Create"));
  create_->setObjectName("createProject");
  create_->setDefault(true);
  // Qt acts on the default button only in dialogs; in this window the shortcut is what makes
  // Return create the project.
  create_->setShortcut(QKeySequence(Qt::Key_Return));
  connect(create_, &QPushButton::clicked, this, &NewProjectWindow::create);
  buttons->addWidget(git_);
  buttons->addWidget(validation_, 1);
  buttons->addWidget(cancel);
  buttons->addWidget(create_);
  column->addLayout(buttons);

  auto& m = *model_;
  // The lambda is generic because the fields hold different types. Observers leave the work to
  // deferred_ because a click on a list row sets the model from within the list's signal, and
  // rebuilding the list right there would delete the row being handled.
  const auto follow = [this](auto& field) { subscriptions_.push_back(field.observe([this] { deferred_->request(); })); };
  follow(m.mode);
  follow(m.database);
  follow(m.boards);
  follow(m.templates);
  follow(m.loadError);
  follow(m.boardID);
  follow(m.templateID);
  follow(m.family);
  follow(m.device);
  follow(m.package);
  follow(m.speed);
  follow(m.name);
  follow(m.location);
  follow(m.isCreating);
  subscriptions_.push_back(m.gitChoice.add([this] { deferred_->request(); }));
  // An error goes to the alert directly; refresh() has no part in showing it.
  subscriptions_.push_back(m.createError.observe([this] { showAlert(); }));
  refresh();
}

// Defined here because the header only declares DeferredCall, and deleting it through unique_ptr
// needs the full type. Members are destroyed in reverse order, so the subscriptions go before the
// model they observe.
NewProjectWindow::~NewProjectWindow() = default;

QMessageBox* NewProjectWindow::alert() const { return alert_; }

QAbstractButton* NewProjectWindow::modeButton(Mode mode) const { return modes_->button(int(mode)); }

QWidget* NewProjectWindow::makeBoardPane() {
  auto* pane = new QWidget;
  auto* row = new QHBoxLayout(pane);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  boardList_ = new QListWidget;
  boardList_->setObjectName("boardList");
  boardList_->setFixedWidth(260);
  boardList_->setFrameShape(QFrame::NoFrame);
  boardList_->setSpacing(2);
  // Selecting rows in fillBoards() doesn't send itemClicked, so only the user's click reaches the
  // model. The check of the flags leaves out the "No Boards" row, which carries no id.
  connect(boardList_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    if (!filling_ && (item->flags() & Qt::ItemIsEnabled)) model_->setBoardID(item->data(Qt::UserRole).toString().toStdString());
  });
  row->addWidget(boardList_);
  row->addWidget(paneDivider(Qt::Vertical));

  boardDetail_ = new QStackedWidget;
  auto* none = new QLabel(tr("No Board Selected"));
  none->setAlignment(Qt::AlignCenter);
  none->setForegroundRole(QPalette::PlaceholderText);
  auto* detail = new QWidget;
  auto* stack = new QVBoxLayout(detail);
  stack->setContentsMargins(12, 12, 12, 12);
  stack->setSpacing(10);
  auto* summary = new QVBoxLayout;
  summary->setSpacing(4);
  boardTitle_ = new QLabel;
  boardTitle_->setObjectName("boardTitle");
  QFont titleFont = boardTitle_->font();
  titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
  titleFont.setWeight(QFont::DemiBold);
  boardTitle_->setFont(titleFont);
  boardPart_ = new QLabel;
  boardPart_->setObjectName("boardPart");
  boardPart_->setForegroundRole(QPalette::PlaceholderText);
  boardClock_ = new QLabel;
  boardClock_->setObjectName("boardClock");
  boardClock_->setForegroundRole(QPalette::PlaceholderText);
  summary->addWidget(boardTitle_);
  summary->addWidget(boardPart_);
  summary->addWidget(boardClock_);
  stack->addLayout(summary);
  stack->addWidget(headlineLabel(tr("Template"), detail));
  templateList_ = new QListWidget;
  templateList_->setObjectName("templateList");
  templateList_->setWordWrap(true);
  templateList_->setSpacing(2);
  templateList_->setResizeMode(QListView::Adjust);
  // An empty id is a valid choice here: it comes from the "Empty Project" row and means that no
  // template is used.
  connect(templateList_, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
    if (!filling_ && (item->flags() & Qt::ItemIsEnabled))
      model_->setTemplateID(item->data(Qt::UserRole).toString().toStdString());
  });
  stack->addWidget(templateList_, 1);
  // This page has index 0 and the details have index 1; fillBoards() switches between them by
  // these numbers.
  boardDetail_->addWidget(none);
  boardDetail_->addWidget(detail);
  row->addWidget(boardDetail_, 1);
  return pane;
}

QWidget* NewProjectWindow::makePartPane() {
  auto* pane = new QWidget;
  auto* column = new QVBoxLayout(pane);
  column->setContentsMargins(24, 16, 24, 16);
  // The form stays empty until refresh() has a database and lets PartFields add the rows. The note
  // about experimental support sits outside it, below those rows.
  partForm_ = new QFormLayout;
  column->addLayout(partForm_);
  experimental_ = new QLabel(tr("Support for this device in the open toolchain is still experimental."));
  experimental_->setObjectName("experimentalDevice");
  experimental_->setForegroundRole(QPalette::PlaceholderText);
  experimental_->setWordWrap(true);
  column->addWidget(experimental_);
  column->addStretch();
  return pane;
}

void NewProjectWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // A window can be shown many times, so a load starts only if none has finished, failed or is
  // still running. After a failure, showing the window again doesn't try once more.
  if (!model_->database.get() && !model_->loadError.get() && !model_->isLoading()) model_->load(locations_);
}

// Rewrites the whole window from the model, whatever field has changed. With neither a database
// nor an error the middle keeps its current page, which at the start is the loading one.
void NewProjectWindow::refresh() {
  auto& m = *model_;
  // The list handlers ignore clicks while this is set. It is cleared on the last line, so an early
  // return added in between would leave both lists dead.
  filling_ = true;
  modes_->button(int(m.mode.get()))->setChecked(true);
  if (m.database.get()) {
    if (!partFields_) {
      // The rows are made once the database is there.
      partFields_ = new PartFields(
          partForm_, *m.database.get(),
          {[this] { return DeviceTarget{model_->family.get(), model_->device.get(), model_->package.get(), model_->speed.get()}; },
           [this](DeviceTarget target) {
             // PartFields::choose() has already resolved the target against the database, so the
             // four values are passed on as they come, family first.
             model_->setFamily(target.family);
             model_->setDevice(target.device);
             model_->setPackage(target.package);
             model_->setSpeed(target.speed);
           }},
          std::nullopt, isTestEnvironment() ? nullptr : &Application::remoteHost(),
          isTestEnvironment() ? nullptr : &Application::toolchains());
    }
    // A database takes precedence: an error is shown in the middle only when there is none.
    middle_->setCurrentWidget(m.mode.get() == Mode::board ? boardPane_ : partPane_);
    fillBoards();
    fillTemplates();
    partFields_->refresh();
    const auto device = m.selectedDevice();
    const auto* family = m.database.get()->familyWithID(m.family.get());
    // The note appears if either the device or its family is marked experimental; a missing mark
    // counts as false, and without a selected device the note is hidden.
    experimental_->setVisible(device && (device->experimental.value_or(false) ||
                                         (family && family->experimental.value_or(false))));
  } else if (m.loadError.get()) {
    placeholder_->setText(symbolGlyph("exclamationmark.triangle") + "  " + tr("Can't Load Boards") + "\n\n" +
                          qText(*m.loadError.get()));
    middle_->setCurrentWidget(placeholder_);
  }
  // Written only when it differs, because setText() moves the cursor to the end. While the user
  // types in the middle of a name, model and field agree and the cursor stays put.
  if (name_->text().toStdString() != m.name.get()) name_->setText(qText(m.name.get()));
  showLocation();
  git_->setEnabled(m.isGitAvailable());
  git_->setChecked(m.useGit());
  git_->setToolTip(m.isGitAvailable() ? tr("Runs “git init” in the new project folder.")
                                      : tr("Git isn't installed (it comes with the Debian package git)."));
  const auto message = m.validationMessage();
  validation_->setText(message ? sentenceText(*message) : QString());
  validation_->setVisible(message.has_value());
  // A running creation has no message of its own, so it is checked separately to keep Create
  // disabled.
  create_->setEnabled(!message && !m.isCreating.get());
  filling_ = false;
}

// Rebuilds the list and the details beside it. The selection comes from the model's board id and
// not from the old rows, which clear() deletes.
void NewProjectWindow::fillBoards() {
  auto& m = *model_;
  boardList_->clear();
  if (m.boards->entries.empty()) {
    auto* item = listRowItem(boardList_, tr("No Boards"), tr("Start from a part instead."), {});
    // Without flags the row can be neither selected nor clicked into the model; it is there only
    // as a hint.
    item->setFlags(Qt::NoItemFlags);
  }
  for (const auto& entry : m.boards->entries) {
    const auto& board = entry.board;
    const QString subtitle = board.revision ? tr("%1 · Revision %2").arg(qText(board.vendor), qText(*board.revision))
                                            : qText(board.vendor);
    auto* item = listRowItem(boardList_, qText(board.name), subtitle, qText(board.id));
    item->setSelected(m.boardID.get() == board.id);
    if (item->isSelected()) boardList_->setCurrentItem(item);
  }
  const auto board = m.selectedBoard();
  boardDetail_->setCurrentIndex(board ? 1 : 0);
  // The labels keep the previous board's text here, but the page that holds them is no longer the
  // visible one.
  if (!board) return;
  boardTitle_->setText(qText(board->name));
  boardPart_->setText(PartFields::summary(board->target, m.database.get() ? &*m.database.get() : nullptr));
  boardClock_->setVisible(!board->clocks.empty());
  // Only the first clock is shown, in the locale's form: 27.5 reads "Clock: 27.5 MHz" in English.
  // A board without clocks has the line hidden.
  if (!board->clocks.empty()) boardClock_->setText(tr("Clock: %1 MHz").arg(megahertz(board->clocks.front().frequencyMHz)));
}

// Lists the empty project first, then the usable templates, then those that can't be used, with
// the reason in place of the description.
void NewProjectWindow::fillTemplates() {
  auto& m = *model_;
  templateList_->clear();
  const auto select = [this](QListWidgetItem* item, bool selected) {
    item->setSelected(selected);
    if (selected) templateList_->setCurrentItem(item);
  };
  // This row has no id, and so it is the selected one when the model's template id is empty.
  select(listRowItem(templateList_, tr("Empty Project"),
                 tr("A top module without logic and constraints for all pins of the board."), {}),
         m.templateID->empty());
  for (const auto& available : m.availableTemplates()) {
    const auto [title, description] = m.titleAndDescription(available.manifest);
    select(listRowItem(templateList_, qText(title), qText(description), qText(available.manifest.id)),
           m.templateID.get() == available.manifest.id);
  }
  for (const auto& [unavailable, why] : m.unavailableTemplates()) {
    auto* item = listRowItem(templateList_, qText(m.titleAndDescription(unavailable.manifest).first), qText(why),
                         qText(unavailable.manifest.id));
    // The row stays readable, reason included, but can't be chosen.
    item->setFlags(Qt::NoItemFlags);
  }
}

void NewProjectWindow::showLocation() {
  const QString path = QString::fromStdString(model_->location->string());
  location_->setToolTip(path);
  // The label can still be narrow before the layout has run, so at least 200 pixels are assumed: a
  // width of 100 counts as 200, one of 480 is used as it is. Shortening in the middle keeps the
  // start of the path and its last folder in view, and the tooltip has it in full.
  location_->setText(location_->fontMetrics().elidedText(path, Qt::ElideMiddle, std::max(location_->width(), 200)));
}

void NewProjectWindow::showAlert() {
  const auto& error = model_->createError.get();
  // Clearing the error notifies this method as well, hence the first test. The second keeps
  // another alert from opening on top of the one already up.
  if (!error || alert_) return;
  alert_ = new QMessageBox(QMessageBox::Warning, tr("The project couldn't be created."),
                           tr("The project couldn't be created."), QMessageBox::Ok, this);
  alert_->setObjectName("createAlert");
  alert_->setInformativeText(qText(*error));
  alert_->setWindowModality(Qt::WindowModal);
  // Deletion empties alert_, which lets the next error open an alert again.
  alert_->setAttribute(Qt::WA_DeleteOnClose);
  // However the alert goes away, the error goes with it.
  connect(alert_, &QMessageBox::finished, this, [this] { model_->clearCreateError(); });
  alert_->open();
}

void NewProjectWindow::create() {
  // Checks the model itself because the button is updated by the deferred refresh and may lag
  // behind it.
  if (model_->isCreating.get() || model_->validationMessage()) return;
  // The window may be closed before the creation ends; the guarded pointer is then null and the
  // project isn't opened. Without a folder the window stays as it is, so the user can change the
  // input and try again.
  model_->create([self = QPointer(this)](std::optional<NewProjectModel::Path> folder) {
    if (!self || !folder) return;
    // Opened before this window closes, because Qt by default ends an application when its last
    // window goes.
    openProject(QString::fromStdString(folder->string()));
    self->close();
  });
}

}  // namespace quarnel
