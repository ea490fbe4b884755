/*
 * Keeps one settings window and holds its selected tab in step with a stored preference. Choosing
 * a tab stores its name, and a change of that preference selects the tab it names. Opening makes
 * the window if there is none, links it to the window it was asked from, passes that window's
 * project folder to the agent view and brings the settings to the front. Closing deletes the
 * window; the guarded pointer then reads null, and the next opening builds a new one.
 */
#include "settings/SettingsWindow.hpp"

#include "workspace/BSDLModel.hpp"

#include "settings/AgentSettingsView.hpp"
#include "settings/AppearanceSettingsView.hpp"
#include "settings/PackagesSettingsView.hpp"
#include "settings/SettingsForm.hpp"
#include "settings/ToolchainSettingsView.hpp"
#include "shell/AppearanceSettings.hpp"
#include "shell/Application.hpp"
#include "support/Preferences.hpp"
#include "window/ProjectWindow.hpp"
#include "workspace/AppIndexRefresher.hpp"

#include <QApplication>
#include <QLabel>
#include <QShortcut>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>
#include <QWindow>

#include <array>

namespace quarnel {

namespace {

// The order is a rule: entries are looked up by enum value and by tab index alike, so the enum,
// this array and the addTab calls must agree. For example, agent has the value 2, stands at index
// 2 here and is the third tab added.
constexpr std::array tabNames{std::pair{SettingsTab::toolchains, std::string_view("toolchains")},
                              std::pair{SettingsTab::packages, std::string_view("packages")},
                              std::pair{SettingsTab::agent, std::string_view("agent")},
                              std::pair{SettingsTab::appearance, std::string_view("appearance")}};

QPointer<SettingsWindow>& openWindow() {
  static QPointer<SettingsWindow> window;
  return window;
}


}  // namespace

SettingsTab SettingsWindow::tabNamed(const std::optional<std::string>& raw) {
  // An empty optional equals no name, so an unset preference runs through to the fallback.
  for (const auto& [tab, name] : tabNames)
    if (raw == name) return tab;
  return SettingsTab::toolchains;
}

std::string_view SettingsWindow::rawValue(SettingsTab tab) {
  return tabNames[static_cast<std::size_t>(tab)].second;
}

SettingsWindow& SettingsWindow::open() {
  auto& window = openWindow();
  // Read before the settings window is shown and activated, or it would find that window instead.
  QWidget* asking = QApplication::activeWindow();
  // Opened from itself, the window keeps its place, its owner and the folder it was last given.
  if (asking == window) asking = nullptr;
  if (!window) {
    // The constructor fixes the size, so the centring below can use rect() before the first show.
    // Over a frame of 1280 by 800 at (100, 100), the centres (739, 499) and (339, 279) place the
    // window at (400, 220).
    window = new SettingsWindow(Preferences::shared());
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Over the window it was asked from, as a dialog would stand.
    if (asking) window->move(asking->frameGeometry().center() - window->rect().center());
  }
  if (asking) window->standOver(asking);
  // The Single Project picker offers the asking window's project, not another window's.
  if (asking) {
    const auto* project = qobject_cast<const ProjectWindow*>(asking);
    const auto folder = project ? project->folder() : std::nullopt;
    // A window that isn't a project window, or has no folder, clears the folder left by an earlier
    // one.
    window->agent_->setAskingWindowFolder(folder ? std::optional(std::filesystem::path(folder->toStdString()))
                                                 : std::nullopt);
  }
  window->show();
  // For a window that is already open, show changes nothing; these two calls bring it forward.
  window->raise();
  window->activateWindow();
  return *window;
}

// The window stays in front of the window it was last asked from, as a
// dialog does, yet outlives it: no parent, only the window system's link.
void SettingsWindow::standOver(QWidget* owner) {
  winId();  // makes the window's handle
  if (QWindow* handle = windowHandle()) handle->setTransientParent(owner->windowHandle());
}

// Storing comes first and serves both cases: an open window follows the changed preference, and a
// new one reads it in its constructor.
SettingsWindow& SettingsWindow::openOn(SettingsTab tab) {
  Preferences::shared().set(tabKey, std::string(rawValue(tab)));
  return open();
}

SettingsWindow* SettingsWindow::current() { return openWindow(); }

SettingsWindow::SettingsWindow(Preferences& preferences, QWidget* parent)
    : QWidget(parent, Qt::Dialog), preferences_(preferences) {
  setWindowTitle(tr("Quarnel Settings"));
  setObjectName("settingsWindow");
  connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, &QWidget::close);
  connect(new QShortcut(QKeySequence::Close, this), &QShortcut::activated, this, &QWidget::close);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  tabs_ = new QTabWidget(this);
  tabs_->setDocumentMode(true);
  layout->addWidget(tabs_);
  const auto icon = [this](QStyle::StandardPixmap pixmap) { return style()->standardIcon(pixmap); };
  // The time is taken at each call of the check, not when the view is built.
  const auto checkIndex = [](std::function<void(AppIndexRefresher::CheckResult)> done) {
    Application::appIndex().check(std::chrono::system_clock::now(), std::move(done));
  };
  tabs_->addTab(new ToolchainSettingsView(Application::toolchains(), tabs_, &Application::remoteHost(), checkIndex,
                                          &Application::toolchainChanges(), &preferences_.store()),
                icon(QStyle::SP_DriveHDIcon), tr("Toolchains"));
  tabs_->addTab(new PackagesSettingsView(Application::packages(), tabs_, &Application::bsdl()), icon(QStyle::SP_DirIcon), tr("Packages"));
  agent_ = new AgentSettingsView(Application::agentSetup(), Application::agentHost(), preferences_.store(), tabs_);
  tabs_->addTab(agent_, icon(QStyle::SP_MessageBoxInformation), tr("Agent"));
  tabs_->addTab(new AppearanceSettingsView(AppearanceSettings::shared(), AppearanceSettings::monospacedFamilies(), tabs_),
                icon(QStyle::SP_DesktopIcon), tr("Appearance"));
  setFixedSize(680, 560);
  // Runs once all tabs exist, as it selects by index, and before the connection below, so that the
  // first selection doesn't write the preference.
  followStoredTab();
  connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
    // Qt reports -1 when no tab is current, which must not index the array.
    if (index >= 0 && index < static_cast<int>(tabNames.size()))
      preferences_.set(tabKey, std::string(tabNames[static_cast<std::size_t>(index)].second));
  });
  // This doesn't loop with the connection above: selecting the tab that is already current emits
  // no signal.
  connect(&preferences_, &Preferences::changed, this, [this](const QString& key) {
    if (key == tabKey) followStoredTab();
  });
}

SettingsTab SettingsWindow::tab() const { return tabNames[static_cast<std::size_t>(tabs_->currentIndex())].first; }

void SettingsWindow::followStoredTab() {
  tabs_->setCurrentIndex(static_cast<int>(tabNamed(preferences_.get<std::string>(tabKey))));
}

}  // namespace quarnel
