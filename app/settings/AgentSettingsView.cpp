/*
 * Shows and edits how agents are set up: the Claude Code installation and sign-in, the model,
 * effort and permissions, the local server, and the registration for Terminal or a single project.
 * The constructor builds all controls, then subscribes to AgentSetup and AgentHost, and each
 * observed change runs the show method that redraws its part from their current values. Choices
 * the page owns go straight to the settings store through one local helper, while actions such as
 * signing in or switching the server go to setup_ or host_, whose changes come back through the
 * observers. The project list has no observer and is read again whenever the page is shown.
 */
#include "settings/AgentSettingsView.hpp"

#include "agent/AgentSettings.hpp"
#include "agent/AgentSetup.hpp"
#include "agent/ClaudeSignInSheet.hpp"
#include "agent/AgentInstallView.hpp"
#include "agent/MCPConfig.hpp"
#include "agenthost/AgentHost.hpp"
#include "shell/RecentFolders.hpp"
#include "settings/SettingsForm.hpp"
#include "support/QtText.hpp"
#include "support/SettingsStore.hpp"
#include "support/AlertWidth.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QFontDatabase>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace quarnel {

namespace {

using SettingsFormTone = SettingsForm::Tone;

// A menu of an optional text: the first entry stands for none.
QComboBox* optionalMenu(QWidget* parent, const std::vector<std::pair<QString, QString>>& choices,
                        const std::optional<std::string>& value) {
  // Pairs are the text shown and the value stored. The first entry carries no value, which
  // optionalValue turns back into none.
  auto* menu = new QComboBox(parent);
  menu->addItem(QObject::tr("Claude Code's Default"));
  for (const auto& [shown, stored] : choices) menu->addItem(shown, stored);
  // A stored value that isn't among the choices gives -1 from findData, raised to 0 here, so the
  // menu then shows the default entry. The stored value stays until the user picks an entry.
  if (value) menu->setCurrentIndex(std::max(0, menu->findData(QString::fromStdString(*value))));
  return menu;
}

std::optional<std::string> optionalValue(const QComboBox* menu) {
  // The first entry was added without data, so its data is null and means no setting; choosing
  // "Opus" gives "opus".
  const QVariant data = menu->currentData();
  return data.isNull() ? std::nullopt : std::optional(data.toString().toStdString());
}

// Gives the status line its text and tone. std::visit needs an overload for each state of
// Readiness, so a new state doesn't compile until it has its text here.
std::pair<QString, SettingsFormTone> readinessText(const AgentSetup::Readiness& readiness) {
  struct Text {
    std::pair<QString, SettingsFormTone> operator()(const AgentSetup::Checking&) const {
      return {QObject::tr("Checking…"), SettingsFormTone::secondary};
    }
    std::pair<QString, SettingsFormTone> operator()(const AgentSetup::NotInstalled&) const {
      return {QObject::tr("✖ Claude Code isn't installed. Install Quarnel’s copy above, or your own from "
                          "https://docs.claude.com/en/docs/claude-code/setup."),
              SettingsFormTone::warning};
    }
    std::pair<QString, SettingsFormTone> operator()(const AgentSetup::UnknownVersion&) const {
      return {QObject::tr("⚠ Claude Code doesn't report its version."), SettingsFormTone::warning};
    }
    std::pair<QString, SettingsFormTone> operator()(const AgentSetup::TooOld& old) const {
      return {QObject::tr("⚠ Version %1 is too old; the panel needs %2 or newer. Update yours with "
                          "“claude update” in a terminal.")
                  .arg(QString::fromStdString(old.version.text()),
                       QString::fromStdString(AgentSetup::minimum.text())),
              SettingsFormTone::warning};
    }
    std::pair<QString, SettingsFormTone> operator()(const AgentSetup::NotSignedIn&) const {
      return {QObject::tr("⚠ Not signed in to Claude."), SettingsFormTone::warning};
    }
    std::pair<QString, SettingsFormTone> operator()(const AgentSetup::Ready&) const {
      return {QObject::tr("✔ Ready"), SettingsFormTone::success};
    }
  };
  return std::visit(Text{}, readiness);
}

// A path below the home folder is written from "~/".
QString homeRelative(const std::filesystem::path& path) {
  const QString text = QString::fromStdString(path.string());
  const QString home = QDir::homePath();
  // A path outside the home folder, or any path when the home folder is unknown, is shown in full.
  if (home.isEmpty() || !text.startsWith(home)) return text;
  // With the home folder /home/me, /home/me/bin/claude leaves /bin/claude; the leading slash goes
  // and the result is ~/bin/claude.
  QString rest = text.mid(home.size());
  while (rest.startsWith('/')) rest.remove(0, 1);
  return "~/" + rest;
}

}  // namespace

AgentSettingsView::AgentSettingsView(AgentSetup& setup, AgentHost& host, SettingsStore& store, QWidget* parent)
    : QWidget(parent), setup_(setup), host_(host), store_(store) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  QVBoxLayout* page = nullptr;
  outer->addWidget(SettingsForm::page(this, page));
  // This copy only fills the controls. Later edits load the settings again instead of changing it.
  const AgentSettings settings = AgentSettings::load(store_);
  // Every edit starts from the settings as stored now, so changing the effort keeps a model chosen
  // a moment ago or a value saved elsewhere. Nothing is saved when the edit changed nothing. The
  // slots below hold copies of this lambda, because it is local to the constructor; it captures
  // only this.
  const auto change = [this](auto&& edit) {
    AgentSettings changed = AgentSettings::load(store_);
    edit(changed);
    if (changed != AgentSettings::load(store_)) changed.save(store_);
  };

  auto* panel = SettingsForm::section(page, tr("Agent Panel"));
  auto* intro = new QLabel(tr("The agent panel uses Claude Code with your own Claude account. Quarnel installs the "
                              "version tested with Quarnel; without it, a Claude Code you installed yourself is used."),
                           panel);
  intro->setWordWrap(true);
  panel->layout()->addWidget(intro);
  panel->layout()->addWidget(new AgentInstallView(setup_, panel));
  // Holds one row for each copy Quarnel installed. It stays empty here; showInstallations fills it
  // and later rebuilds it.
  managedRows_ = new QWidget(panel);
  managedRows_->setObjectName("managedCopies");
  auto* managedLayout = new QFormLayout(managedRows_);
  managedLayout->setContentsMargins(0, 0, 0, 0);
  panel->layout()->addWidget(managedRows_);
  auto* panelForm = new QFormLayout;
  static_cast<QVBoxLayout*>(panel->layout())->addLayout(panelForm);
  // Two rows share the label Claude Code: this menu for two or more installations, and the plain
  // text below for a single one. showInstallations shows at most one of them.
  installations_ = new QComboBox(panel);
  installations_->setObjectName("installations");
  panelForm->addRow(tr("Claude Code"), installations_);
  // The path is saved before the refresh, so the new check can already find it in the settings.
  connect(installations_, &QComboBox::activated, this, [this, change] {
    const auto path = installations_->currentData().toString().toStdString();
    change([&](AgentSettings& s) { s.claudePath = path; });
    setup_.refresh();
  });
  installation_ = new QLabel(panel);
  installation_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  panelForm->addRow(tr("Claude Code"), installation_);
  // Kept because rows are shown and hidden through the form, which takes the label along with the
  // control.
  panelForm_ = panelForm;
  auto* statusRow = new QWidget(panel);
  auto* statusLine = new QHBoxLayout(statusRow);
  statusLine->setContentsMargins(0, 0, 0, 0);
  status_ = SettingsForm::caption({}, SettingsFormTone::secondary, statusRow);
  status_->setObjectName("agentStatus");
  statusLine->addWidget(status_, 1);
  checkAgain_ = new QPushButton(tr("Check Again"), statusRow);
  connect(checkAgain_, &QPushButton::clicked, this, [this] { setup_.refresh(); });
  statusLine->addWidget(checkAgain_);
  panelForm->addRow(tr("Status"), statusRow);
  signIn_ = new QPushButton(tr("Sign In…"), panel);
  // signInOrigin marks the sign-in as started from this page; showSignIn passes the same value on.
  connect(signIn_, &QPushButton::clicked, this, [this] { setup_.startSignIn(signInOrigin); });
  // The button sits in a row widget with a stretch, so it keeps its own width. showReadiness
  // therefore hides the button's parent, not the button.
  auto* signInRow = new QWidget(panel);
  auto* signInLine = new QHBoxLayout(signInRow);
  signInLine->setContentsMargins(0, 0, 0, 0);
  signInLine->addWidget(signIn_);
  signInLine->addStretch(1);
  panelForm->addRow(QString(), signInRow);
  signOut_ = new QPushButton(tr("Sign Out…"), panel);
  connect(signOut_, &QPushButton::clicked, this, &AgentSettingsView::confirmSignOut);
  signOutProblem_ = SettingsForm::caption({}, SettingsFormTone::warning, panel);
  signOutProblem_->setObjectName("signOutProblem");
  signOutProblem_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  // The button takes the label's place and the problem text the field's, so hiding the row by
  // signOut_ hides both.
  panelForm->addRow(signOut_, signOutProblem_);

  model_ = optionalMenu(panel, {{"Opus", "opus"}, {"Sonnet", "sonnet"}, {"Haiku", "haiku"}, {"Fable", "fable"}},
                        settings.model);
  panelForm->addRow(tr("Model"), model_);
  // activated comes only from the user, so setting the first index above saves nothing.
  connect(model_, &QComboBox::activated, this,
          [this, change] { change([this](AgentSettings& s) { s.model = optionalValue(model_); }); });
  effort_ = optionalMenu(panel, {{tr("Low"), "low"}, {tr("Medium"), "medium"}, {tr("High"), "high"},
                                 {tr("Maximum"), "max"}},
                         settings.effort);
  panelForm->addRow(tr("Effort"), effort_);
  connect(effort_, &QComboBox::activated, this,
          [this, change] { change([this](AgentSettings& s) { s.effort = optionalValue(effort_); }); });

  auto* permissions = SettingsForm::section(
      page, tr("Permissions"),
      tr("Quarnel's own tools (project info, builds, logs) never ask. Before each message Quarnel saves a "
         "checkpoint of your project, so every change can be reverted. Your own Claude Code permission rules "
         "also apply: what they allow runs without asking here."));
  auto* permissionsForm = new QFormLayout;
  static_cast<QVBoxLayout*>(permissions->layout())->addLayout(permissionsForm);
  editPolicy_ = new QComboBox(permissions);
  editPolicy_->addItem(tr("Ask Every Time"));
  editPolicy_->addItem(tr("Allow, with a Checkpoint"));
  // Index 0 is asking every time and index 1 is allowing with a checkpoint; the slot below maps
  // them back the same way.
  editPolicy_->setCurrentIndex(settings.editPolicy == AgentSettings::EditPolicy::ask ? 0 : 1);
  permissionsForm->addRow(tr("File Edits"), editPolicy_);
  connect(editPolicy_, &QComboBox::activated, this, [this, change](int index) {
    change([index](AgentSettings& s) {
      s.editPolicy = index == 0 ? AgentSettings::EditPolicy::ask : AgentSettings::EditPolicy::autoWithCheckpoint;
    });
  });
  permissions->layout()->addWidget(
      new QLabel(tr("Shell commands that run without asking (one per line, matched at the start):"), permissions));
  allowlist_ = new QPlainTextEdit(permissions);
  allowlist_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  allowlist_->setMinimumHeight(70);
  QStringList lines;
  for (const auto& command : settings.bashAllowlist) lines << QString::fromStdString(command);
  // Filled before textChanged is connected, because that signal also comes from setPlainText and
  // would run a save while the page is being built.
  allowlist_->setPlainText(lines.join('\n'));
  permissions->layout()->addWidget(allowlist_);
  // Runs on every keystroke, but change saves only when the parsed list differs from the stored
  // one. The text itself isn't written back, so the cursor stays where the user types.
  connect(allowlist_, &QPlainTextEdit::textChanged, this, [this, change] {
    change([this](AgentSettings& s) {
      s.bashAllowlist = AgentSettings::allowlistFromText(allowlist_->toPlainText().toStdString());
    });
  });

  auto* server = SettingsForm::section(
      page, {},
      tr("Agents reach Quarnel through a server that only accepts connections from this computer, with a key that "
         "changes at every launch. They can read the project, build it and show files, and program the board once "
         "you confirm it."));
  serverSwitch_ = new QCheckBox(tr("Let agents use Quarnel"), server);
  server->layout()->addWidget(serverSwitch_);
  // clicked comes only from the user, unlike toggled, so showServer can set the box without
  // switching the server again.
  connect(serverSwitch_, &QCheckBox::clicked, this, [this](bool on) { host_.setEnabled(on); });
  auto* serverForm = new QFormLayout;
  static_cast<QVBoxLayout*>(server->layout())->addLayout(serverForm);
  serverStatus_ = SettingsForm::caption({}, SettingsFormTone::secondary, server);
  serverForm->addRow(tr("Status"), serverStatus_);

  // Created down here, yet added to the agent panel's layout, so it appears at the bottom of that
  // section. It isn't a form row and is shown or hidden on its own.
  installationsFooter_ = SettingsForm::caption(
      tr("Several Claude Code installations were found; the newest is used unless you pick another."),
      SettingsFormTone::secondary, panel);
  panel->layout()->addWidget(installationsFooter_);

  auto* terminal = SettingsForm::section(page, tr("Claude Code in Terminal"));
  terminal->layout()->addWidget(new QLabel(
      tr("Run this command once in Terminal to make Quarnel available to Claude Code in all your projects:"), terminal));
  auto* commandRow = new QHBoxLayout;
  command_ = new QLabel(QString::fromStdString(MCPConfig::userCommand(AgentHost::bridgeExecutableURL())), terminal);
  command_->setObjectName("registrationCommand");
  command_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  command_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  command_->setWordWrap(true);
  commandRow->addWidget(command_, 1);
  copy_ = new QPushButton(tr("Copy"), terminal);
  // The text is taken from the label, so what is copied is exactly the command on screen.
  connect(copy_, &QPushButton::clicked, this, [this] {
    copyText(command_->text());
    copy_->setText(tr("Copied"));
  });
  commandRow->addWidget(copy_, 0, Qt::AlignTop);
  static_cast<QVBoxLayout*>(terminal->layout())->addLayout(commandRow);
  terminal->layout()->addWidget(SettingsForm::caption(
      tr("Then run claude in a project folder and ask, for example, to make the LED blink faster and check that it "
         "builds. Claude Code in VS Code uses the same setting."),
      SettingsFormTone::secondary, terminal));
  // The flag counts as false when it was never stored, and then the note about the old name isn't
  // built at all.
  if (store_.get<bool>("migratedFromVintrop", false)) {
    terminal->layout()->addWidget(SettingsForm::caption(
        tr("This app was called Vintrop before. If you registered it under that name, remove the old entry:"),
        SettingsFormTone::secondary, terminal));
    auto* old = new QLabel("claude mcp remove --scope user vintrop", terminal);
    old->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    old->setTextInteractionFlags(Qt::TextSelectableByMouse);
    terminal->layout()->addWidget(old);
  }

  auto* single = SettingsForm::section(
      page, tr("Single Project"),
      tr("Instead of the command above: a .mcp.json file in the project folder adds Quarnel for that project only. It "
         "contains no secrets and can be committed."));
  auto* singleForm = new QFormLayout;
  static_cast<QVBoxLayout*>(single->layout())->addLayout(singleForm);
  project_ = new QComboBox(single);
  project_->setObjectName("mcpProject");
  singleForm->addRow(tr("Project"), project_);
  auto* buttons = new QHBoxLayout;
  writeConfig_ = new QPushButton(tr("Write .mcp.json"), single);
  connect(writeConfig_, &QPushButton::clicked, this, [this] {
    // The entry for no open project carries an empty path, and nothing is written for it.
    if (const auto folder = project_->currentData().toString(); !folder.isEmpty()) writeConfig(folder.toStdString());
  });
  otherFolder_ = new QPushButton(tr("Other Folder…"), single);
  connect(otherFolder_, &QPushButton::clicked, this, [this] {
    // The chooser returns an optional: without a folder nothing is written and an earlier message
    // stays.
    if (const auto folder = RecentFolders::chooseFolder(this)) writeConfig(folder->toStdString());
  });
  buttons->addWidget(writeConfig_);
  buttons->addWidget(otherFolder_);
  buttons->addStretch(1);
  static_cast<QVBoxLayout*>(single->layout())->addLayout(buttons);
  message_ = SettingsForm::caption({}, SettingsFormTone::secondary, single);
  message_->setObjectName("mcpConfigMessage");
  // Hidden until writeConfig has a result to show, so that it takes no room before.
  message_->hide();
  single->layout()->addWidget(message_);

  // Several fields lead to the same show method, which reads all it needs from the current values;
  // the order in which they change doesn't matter for the final display. The subscriptions are
  // members and so end with the page.
  subscriptions_.push_back(setup_.readiness.observe([this] { showReadiness(); }));
  subscriptions_.push_back(setup_.isChecking.observe([this] { showReadiness(); }));
  subscriptions_.push_back(setup_.signIn.observe([this] { showSignIn(); }));
  subscriptions_.push_back(setup_.signInOrigin.observe([this] { showSignIn(); }));
  subscriptions_.push_back(setup_.isSigningOut.observe([this] { showSignOut(); }));
  subscriptions_.push_back(setup_.signOutProblem.observe([this] { showSignOut(); }));
  subscriptions_.push_back(host_.isEnabled.observe([this] { showServer(); }));
  subscriptions_.push_back(host_.port.observe([this] { showServer(); }));
  subscriptions_.push_back(host_.startError.observe([this] { showServer(); }));
  subscriptions_.push_back(setup_.installs.observe([this] { showInstallations(); }));
  subscriptions_.push_back(setup_.managed.observe([this] { showInstallations(); }));
  subscriptions_.push_back(setup_.installState.observe([this] { showInstallations(); }));
  // The first fill doesn't wait for a change. It comes last because these methods use the controls
  // made above. showSignOut isn't listed, as showReadiness calls it.
  showReadiness();
  showServer();
  showSignIn();
  showInstallations();
  showProjects();
}

// The Copy button calls through this variable, so assigning another function changes where the
// text goes for all pages at once.
std::function<void(const QString&)> AgentSettingsView::copyText = [](const QString& text) {
  QGuiApplication::clipboard()->setText(text);
};

QString AgentSettingsView::installLabel(const ClaudeLocator::Install& install) {
  // An installation whose version isn't known is listed with "?", for example "? — ~/bin/claude
  // (…)", with its kind in the brackets.
  const QString version = install.version ? QString::fromStdString(install.version->text()) : QString("?");
  // The kind's name is copied into a string because tr needs a null-terminated text; the copy
  // lives until the whole expression is done.
  return version + " — " + homeRelative(install.url) + " (" +
         tr(std::string(ClaudeLocator::kindName(install.kind)).c_str()) + ")";
}

// Rebuilds the rows of managed copies and the installation menu from scratch. It runs when the
// installations, the managed copies or the state of an install change.
void AgentSettingsView::showInstallations() {
  const auto& installs = setup_.installs.get();
  const auto& managed = setup_.managed.get();
  // The cast holds because the constructor gave managedRows_ a QFormLayout. Removing a row from it
  // also deletes the row's widgets, so repeated runs don't pile up.
  auto* managedForm = static_cast<QFormLayout*>(managedRows_->layout());
  while (managedForm->rowCount() > 0) managedForm->removeRow(0);
  // While an install runs no copy can be removed. The end of the install changes installState,
  // which runs this method again and enables the buttons.
  const bool installing = std::holds_alternative<AgentSetup::InstallRunning>(setup_.installState.get());
  for (const auto& copy : managed) {
    auto* row = new QWidget(managedRows_);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(new QLabel(QString::fromStdString(copy.version), row));
    line->addStretch(1);
    auto* remove = new QPushButton(tr("Remove"), row);
    remove->setObjectName("removeManaged");
    remove->setEnabled(!installing);
    // The version is copied into the slot, since the loop's reference to the list's element is of
    // no use after the loop.
    connect(remove, &QPushButton::clicked, this, [this, version = copy.version] { setup_.removeManaged(version); });
    line->addWidget(remove);
    managedForm->addRow(tr("Installed by Quarnel"), row);
  }
  // The saved path and the found installations together decide which entry is selected; there may
  // be none.
  const auto chosen = ClaudeLocator::install(installs, AgentSettings::load(store_).claudePath);
  // Clearing and selecting in code sends no activated, so redrawing the menu neither saves a path
  // nor starts another check.
  installations_->clear();
  for (const auto& install : installs) installations_->addItem(installLabel(install), QString::fromStdString(install.url.string()));
  if (chosen) installations_->setCurrentIndex(installations_->findData(QString::fromStdString(chosen->url.string())));
  // A menu makes sense only with a choice. Two installations show it with its footer; one or none
  // hides both.
  panelForm_->setRowVisible(installations_, installs.size() >= 2);
  installationsFooter_->setVisible(installs.size() >= 2);
  // One installation and no managed copy shows its label. With a managed copy the row above
  // already names a version, and the plain row is hidden.
  const bool single = installs.size() < 2 && chosen && managed.empty();
  if (single) installation_->setText(installLabel(*chosen));
  panelForm_->setRowVisible(installation_, single);
}

void AgentSettingsView::showProjects() {
  // The selection is remembered by path, not by index, because the list may come back in another
  // order or length. On the first run the menu is empty and so is this text.
  const QString current = project_->currentData().toString();
  project_->clear();
  const auto folders = host_.singleProjectChoices(askingFolder_);
  // The only entry with an empty path; it fills the menu when there is no folder to offer.
  if (folders.empty()) project_->addItem(tr("No project open"), QString());
  for (const auto& folder : folders) {
    const auto path = QString::fromStdString(folder.string());
    project_->addItem(QFileInfo(path).fileName(), path);
  }
  // The earlier project is selected again if it is still offered. Otherwise the first entry stays
  // current, which a combo box selects by itself when items are added to an empty one. An empty
  // text is left out, as it would match the entry for no project.
  if (const int kept = project_->findData(current); kept >= 0 && !current.isEmpty()) project_->setCurrentIndex(kept);
  writeConfig_->setEnabled(!project_->currentData().toString().isEmpty());
}

void AgentSettingsView::writeConfig(const std::filesystem::path& folder) {
  // The host returns the text to show, and it replaces the message of an earlier write.
  message_->setText(QString::fromStdString(AgentHost::writeProjectMCPConfig(folder)));
  message_->show();
}

// The sheet is presented for window() and not for this widget, so the page deletes it itself.
// Deleting null does nothing, so no sheet is fine too.
AgentSettingsView::~AgentSettingsView() { delete signInSheet_; }

// The folder is passed to the host when it lists the projects, so the list is read again at once.
void AgentSettingsView::setAskingWindowFolder(std::optional<std::filesystem::path> folder) {
  askingFolder_ = std::move(folder);
  showProjects();
}

ClaudeSignInSheet* AgentSettingsView::signInSheet() const { return signInSheet_; }

// Runs when the sign-in or its origin changes. It hands over the page's sheet pointer, which
// signInSheet() returns and the destructor deletes.
void AgentSettingsView::showSignIn() { ClaudeSignInSheet::present(signInSheet_, setup_, signInOrigin, window()); }

void AgentSettingsView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The first opening checks the CLI unless the panel already did.
  if (!setup_.hasChecked.get() && !setup_.isChecking.get()) setup_.refresh();
  // Read on every showing, since projects may have been opened or closed meanwhile and nothing
  // here observes that.
  showProjects();
}

void AgentSettingsView::showReadiness() {
  const auto& readiness = setup_.readiness.get();
  const auto [text, tone] = readinessText(readiness);
  status_->setText(text);
  SettingsForm::setTone(status_, tone);
  // No second check can be asked for while one runs; isChecking is observed, so the button comes
  // back when it ends.
  checkAgain_->setEnabled(!setup_.isChecking.get());
  const auto* ready = std::get_if<AgentSetup::Ready>(&readiness);
  // Sign Out shows only when Claude Code is ready, and Sign In below only when signing in is what
  // is missing. In every other state, such as a version that is too old, both rows are hidden.
  panelForm_->setRowVisible(signOut_, ready != nullptr);
  panelForm_->setRowVisible(signIn_->parentWidget(), std::holds_alternative<AgentSetup::NotSignedIn>(readiness));
  showSignOut();
}

QMessageBox* AgentSettingsView::signOutConfirmation() const { return confirmation_; }

void AgentSettingsView::showSignOut() {
  // Disabled while a sign-out runs, so that it can't be started twice.
  signOut_->setEnabled(!setup_.isSigningOut.get());
  // Without a problem the text becomes empty, which removes the one of an earlier attempt.
  signOutProblem_->setText(QString::fromStdString(setup_.signOutProblem.get().value_or("")));
}

void AgentSettingsView::confirmSignOut() {
  // A question that is already up isn't asked a second time.
  if (confirmation_) return;
  // The question is the alert's text, so that it shows where window titles don't.
  auto* alert = new QMessageBox(QMessageBox::Question, tr("Sign out of Claude?"), tr("Sign out of Claude?"),
                                QMessageBox::Cancel, this);
  alert->setInformativeText(
      tr("Claude Code keeps one sign-in for all its uses, so this also signs out Claude Code in Terminal."));
  auto* signOut = alert->addButton(tr("Sign Out"), QMessageBox::AcceptRole);
  // Return therefore confirms the sign-out; Cancel is the other button.
  alert->setDefaultButton(signOut);
  alert->setWindowModality(Qt::WindowModal);
  alert->setAttribute(Qt::WA_DeleteOnClose);
  setReadableWidth(*alert);
  // The button added above is compared by pointer. Cancel matches nothing here, so the alert just
  // closes.
  connect(alert, &QMessageBox::buttonClicked, this, [this, signOut](QAbstractButton* clicked) {
    if (clicked == signOut) setup_.signOut();
  });
  confirmation_ = alert;
  // open returns at once, so the answer arrives later through buttonClicked and the rest of the
  // app isn't held up.
  alert->open();
}

void AgentSettingsView::showServer() {
  // Setting the box below would send its signals; blocked until the method returns, they can't
  // reach the host as if the user had switched it.
  const QSignalBlocker block(serverSwitch_);
  const bool on = host_.isEnabled.get();
  serverSwitch_->setChecked(on);
  // A port means the server runs, and that comes first. An error counts only while the server is
  // switched on, so after switching it off the status reads Off and not the old error. Switched on
  // with neither port nor error, it is still starting.
  if (const auto& port = host_.port.get()) {
    serverStatus_->setText(tr("✔ Running on port %1").arg(QString::number(*port)));
    SettingsForm::setTone(serverStatus_, SettingsFormTone::success);
  } else if (const auto& error = host_.startError.get(); error && on) {
    serverStatus_->setText(tr("⚠ Couldn't start: %1").arg(sentenceText(*error)));
    SettingsForm::setTone(serverStatus_, SettingsFormTone::warning);
  } else {
    serverStatus_->setText(on ? tr("Starting…") : tr("Off"));
    SettingsForm::setTone(serverStatus_, SettingsFormTone::secondary);
  }
}

}  // namespace quarnel
