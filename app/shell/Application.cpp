#include "shell/Application.hpp"

#include "support/QtImageCodec.hpp"
#include "support/SerialQueue.hpp"

#include "agenthost/AgentHost.hpp"
#include "agent/AgentSettings.hpp"
#include "agent/AgentSetup.hpp"
#include "agent/AgentUsageStore.hpp"
#include "jtag/FTDIUSBLink.hpp"
#include "jtag/JTAGSession.hpp"
#include "jtag/VXJTAGUSBLink.hpp"
#include "network/NetworkBoardMonitor.hpp"
#include "network/ServiceBrowser.hpp"
#include "workspace/ConnectedBoardsIdentification.hpp"
#include "packs/BoardStore.hpp"
#include "library/CoreTexts.hpp"
#include "library/LibraryStore.hpp"
#include "workspace/AppIndexRefresher.hpp"
#include "workspace/BSDLModel.hpp"
#include "workspace/PackagesModel.hpp"
#include "workspace/BoardLibraryModel.hpp"
#include "shell/AppearanceSettings.hpp"
#include "shell/DesktopNotification.hpp"
#include "shell/GuideWindow.hpp"
#include "shell/LaunchPath.hpp"
#include "shell/ProjectOpener.hpp"
#include "shell/SessionKeeper.hpp"
#include "shell/SingleInstance.hpp"
#include "support/Failure.hpp"
#include "support/FreedMemory.hpp"
#include "support/Preferences.hpp"
#include "support/QtMainExecutor.hpp"
#include "support/UnfocusedWheelFilter.hpp"
#include "support/UserFolders.hpp"
#include "support/WaitLimit.hpp"
#include "tools/RunLeftovers.hpp"
#include "tools/Runner.hpp"
#include "devices/DeviceDatabase.hpp"
#include "tools/ToolResolver.hpp"
#include "tools/RemoteHostModel.hpp"
#include "packages/AppUpdater.hpp"
#include "support/ProductMigration.hpp"
#include "tools/ToolchainChangesModel.hpp"
#include "tools/ToolchainModel.hpp"
#include "usb/USBMonitor.hpp"
#include "workspace/WorkspaceRegistry.hpp"
#include "window/ProjectWindow.hpp"
#include "window/ProjectWindows.hpp"
#include "window/WorkspaceView.hpp"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QDesktopServices>
#include <QIcon>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <QSocketNotifier>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <thread>
#include <variant>
#include <csignal>
#include <cstdlib>
#include <string_view>
#include <fcntl.h>
#include <unistd.h>

// Resources of a static library are registered by hand, outside any namespace.
static void registerIcons() { Q_INIT_RESOURCE(icons); }

#include <QtPlugin>

// HEIC pictures read through libheif wherever Qt reads pictures.
Q_IMPORT_PLUGIN(HEIFImagePlugin)
// PNG files read without every other image plugin loaded first.
Q_IMPORT_PLUGIN(PNGImagePlugin)

namespace quarnel {

using namespace std::chrono_literals;

bool Application::hasDisplay() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
    if (const char* value = std::getenv(name); value && *value) return true;
  return false;
}

std::string Application::noDisplaySentence() {
  // A program in a build tree is started through its checkout's script.
  const char* command = installedShareFolder() ? "xvfb-run -a Quarnel" : "xvfb-run -a scripts/run (in the checkout)";
  return std::string("Quarnel needs a graphical display and none is set (no DISPLAY or WAYLAND_DISPLAY); "
                     "to run it without one, start it under Xvfb with: ") +
         command + "\n";
}

namespace {

// The shared models made so far: the end stops only what exists.
ToolchainModel* madeToolchains = nullptr;
USBMonitor* madeUSBMonitor = nullptr;
NetworkBoardMonitor* madeNetworkBoards = nullptr;
RemoteHostModel* madeRemoteHost = nullptr;
BoardStore* madeBoardStore = nullptr;
LibraryStore* madeLibraryStore = nullptr;
AgentSetup* madeAgentSetup = nullptr;
PackagesModel* madePackages = nullptr;
AppIndexRefresher* madeAppIndex = nullptr;
ToolchainChangesModel* madeToolchainChanges = nullptr;
AppUpdater* madeUpdater = nullptr;
ConnectedBoardsIdentification* madeConnectedBoards = nullptr;
BSDLModel* madeBSDL = nullptr;

}  // namespace

ToolchainModel& Application::toolchains() {
  static auto* model = madeToolchains = new ToolchainModel(QtMainExecutor::shared(),
                                          ToolchainStores::forUser(UserFolders::fromEnvironment()), std::nullopt,
                                          &Preferences::shared().store(), true);
  return *model;
}

AppUpdater& Application::updater() {
  static auto* updater = [] {
    auto* made = madeUpdater = new AppUpdater(QtMainExecutor::shared(),
                                              AppUpdater::feedOf(BuildInfo::current(), isTestEnvironment()),
                                              BuildInfo::current().version);
    // A newer release is told once per version, with its page; a check the
    // user asked for also tells that there is none.
    static ObserverList::Subscription told = made->state.observe([made] {
      static std::string announced;
      const auto* available = std::get_if<AppUpdater::Available>(&made->state.get());
      if (!available || available->release.version == announced) return;
      announced = available->release.version;
      auto* notice = new QMessageBox(QMessageBox::Information, QObject::tr("A Newer Quarnel Is Available"),
                                     QObject::tr("Quarnel %1 is available; you have %2.")
                                         .arg(QString::fromStdString(available->release.version),
                                              QString::fromStdString(BuildInfo::current().version)),
                                     QMessageBox::Close);
      auto* open = notice->addButton(QObject::tr("Open Release Page"), QMessageBox::AcceptRole);
      QObject::connect(open, &QPushButton::clicked, [link = available->release.link] {
        QDesktopServices::openUrl(QUrl(QString::fromStdString(link)));
      });
      notice->setAttribute(Qt::WA_DeleteOnClose);
      notice->show();
    });
    return made;
  }();
  return *updater;
}

void Application::migrateFromOlderName() {
  if (isTestEnvironment()) return;
  const auto told = ProductMigration::migrate(ProductMigration::Locations::fromEnvironment(), Preferences::shared().store());
  if (!told) return;
  std::fprintf(stderr, "%s\n", told->c_str());
  QTimer::singleShot(0, [text = QString::fromStdString(*told)] {
    auto* notice = new QMessageBox(QMessageBox::Warning, QObject::tr("Quarnel"), text, QMessageBox::Ok);
    notice->setAttribute(Qt::WA_DeleteOnClose);
    notice->show();
  });
}

ToolchainChangesModel& Application::toolchainChanges() {
  static auto* model = madeToolchainChanges = new ToolchainChangesModel(
      QtMainExecutor::shared(),
      isTestEnvironment() ? ToolchainChangelogLoader::offlineDownload() : &ToolchainChangelogLoader::request,
      ToolchainChangelogLoader::defaultBaseURL());
  return *model;
}

USBMonitor& Application::usbMonitor() {
  static auto* monitor = madeUSBMonitor = new USBMonitor(QtMainExecutor::shared(), &USBBus::listDevices, &USBMonitor::watchLibUSB);
  return *monitor;
}

NetworkBoardMonitor& Application::networkBoards() {
  static auto* monitor = madeNetworkBoards = new NetworkBoardMonitor(QtMainExecutor::shared(), &ServiceBrowser::startAvahi);
  return *monitor;
}

ConnectedBoardsIdentification& Application::connectedBoards() {
  static auto* identification = [] {
    ChipIdentifier identifier;
    // Under tests nothing reaches USB.
    if (!isTestEnvironment()) {
      identifier.openNative = VXJTAGUSBLink::openDevice;
      identifier.openFTDI = [](const USBDevice& device, std::int64_t channel)
          -> std::expected<std::unique_ptr<MPSSELink>, std::string> {
        auto link = FTDIUSBLink::openDevice(device, channel);
        if (!link) return std::unexpected(link.error().message());
        return std::move(*link);
      };
    }
    const auto locate = [](const char* tool) {
      return [tool]() -> std::optional<std::filesystem::path> {
        const auto found = toolchains().makeResolver().resolve(tool).tool;
        return found ? std::optional(found->path) : std::nullopt;
      };
    };
    return madeConnectedBoards = new ConnectedBoardsIdentification(
               QtMainExecutor::shared(), isTestEnvironment() ? nullptr : &Preferences::shared().store(),
               std::move(identifier), locate("openFPGALoader"), locate("openocd"));
  }();
  return *identification;
}

RemoteHostModel& Application::remoteHost() {
  static auto* model = madeRemoteHost = new RemoteHostModel(QtMainExecutor::shared(), &Preferences::shared().store());
  return *model;
}

BoardStore& Application::boardStore() {
  static auto* store = [] {
    const auto locations = BoardScanner::forUser(UserFolders::fromEnvironment());
    auto made = BoardStore::make(std::shared_ptr<Executor>(&QtMainExecutor::shared(), [](Executor*) {}),
                                 std::make_shared<SerialQueue>("boards"), locations,
                                 DeviceDatabase::shared() ? &*DeviceDatabase::shared() : nullptr);
    made->follow({*locations.userBoards, *locations.installedPacks});
    madeBoardStore = made.get();
    return new std::shared_ptr<BoardStore>(std::move(made));
  }();
  return **store;
}

std::shared_ptr<const BoardLibrary> Application::boards() { return boardStore().library(); }

LibraryStore& Application::libraryStore() {
  // The subscription lives with the store, which is read, so that it stays
  // reachable to the end (a pointer to it alone, never read, may be dropped
  // by the compiler and the subscription then counts as leaked).
  struct Held {
    std::shared_ptr<LibraryStore> store;
    BoardStore::Subscription following;
  };
  static auto* held = [] {
    const auto locations = BoardScanner::forUser(UserFolders::fromEnvironment());
    auto made = LibraryStore::make(std::shared_ptr<Executor>(&QtMainExecutor::shared(), [](Executor*) {}),
                                   std::make_shared<SerialQueue>("library"),
                                   PackLocations{locations.builtInPacks, locations.installedPacks},
                                   CoreTexts::currentLanguageCode());
    madeLibraryStore = made.get();
    return new Held{std::move(made), {}};
  }();
  // The board store rescans whenever the installed packs change, whoever
  // changed them: the cores are read again then.
  static const bool following = [] {
    held->following = boardStore().observe([] { libraryStore().reload(); });
    return true;
  }();
  (void)following;
  return *held->store;
}

BoardLibraryModel& Application::boardLibrary() {
  static auto* model = new BoardLibraryModel(boardStore());
  return *model;
}

PackagesModel& Application::packages() {
  static auto* model = [] {
    auto options = PackagesModel::Options::standard(isTestEnvironment() ? nullptr : &Preferences::shared().store());
    // The boards at once, so that the Boards window and the prompts see a
    // new pack's boards when the install ends; the library store follows
    // the board store and reads the cores off the main thread.
    options.reloadLibraries = [] {
      libraryStore();
      boardStore().reload();
    };
    return madePackages = new PackagesModel(QtMainExecutor::shared(), std::move(options));
  }();
  return *model;
}

BSDLModel& Application::bsdl() {
  static auto* model = [] {
    const auto& database = DeviceDatabase::shared();
    auto* made = new std::shared_ptr<BSDLModel>(
        BSDLModel::create(QtMainExecutor::shared(), BSDLStore::shared(), database ? &*database : nullptr));
    (*made)->vivadoHost = [] { return remoteHost().host.get(); };
    madeBSDL = made->get();
    return made;
  }();
  return **model;
}

namespace {

// The offline index's contents, read and verified now.
std::optional<PackageIndex> readOfflineIndex() {
  auto verified = Application::appIndex().offlineIndex();
  return verified ? std::optional(std::move(verified->index)) : std::nullopt;
}

}  // namespace

AppIndexRefresher& Application::appIndex() {
  static auto* refresher = [] {
    AppIndexRefresher::Options options;
    options.defaults = isTestEnvironment() ? nullptr : &Preferences::shared().store();
    options.apply = [](const VerifiedIndex& verified) {
      toolchains().applyIndex(verified.index);
      // A setup made later reads the offline index itself.
      if (madeAgentSetup) madeAgentSetup->applyPackageIndex(verified.index);
    };
    return madeAppIndex = new AppIndexRefresher(QtMainExecutor::shared(), std::move(options));
  }();
  return *refresher;
}

AgentHost& Application::agentHost() {
  // Kept to the end of the process: tool calls may still reach it while
  // the application quits.
  static auto* host = new std::shared_ptr<AgentHost>(AgentHost::create({
      .mainThread = std::shared_ptr<Executor>(&QtMainExecutor::shared(), [](Executor*) {}),
      .workspaces = [] { return WorkspaceRegistry::shared().all(); },
      .makeResolver = [] { return toolchains().makeResolver(); },
      .defaults = &Preferences::shared().store(),
      .openXC7 = [] { return toolchains().installedOpenXC7(); },
      .database = DeviceDatabase::shared() ? &*DeviceDatabase::shared() : nullptr,
      .boards = [] { return boards(); },
      .packages = [] { return AgentHost::defaultPackages(packages()); },
      .coreLibrary = [] { return libraryStore().library(); },
      .changelog = &toolchainChanges(),
      .offeredToolchain = []() -> std::optional<std::string> {
        const auto& recommended = toolchains().recommended();
        return recommended ? std::optional(recommended->version) : std::nullopt;
      },
      .imageCodec = std::make_shared<QtImageCodec>(),
  }));
  return **host;
}

AgentSetup& Application::agentSetup() {
  static auto* setup = [] {
    const auto store = UserFolders::fromEnvironment().data / "agents";
    std::map<std::string, std::string> environment;
    if (const auto& folders = toolchains().pathFolders(); !folders.empty()) {
      std::string path;
      for (const auto& folder : folders) path += (path.empty() ? "" : ":") + folder.string();
      environment["PATH"] = path;
    }
    AgentSetup::Options options{
        .auth = [environment](const std::filesystem::path& executable,
                              std::stop_token stop) { return ClaudeAuthStatus::query(executable, environment, stop); },
        .store = store,
        .npm = [resolver = toolchains().makeResolver()]() -> std::optional<std::filesystem::path> {
          if (auto found = resolver.resolve("npm").tool) return found->path;
          return std::nullopt;
        },
        .environment = environment,
        .discover =
            [](const std::vector<AgentInstaller::Installed>& managed, std::stop_token stop) {
              const char* homeText = std::getenv("HOME");
              const std::filesystem::path home = homeText ? homeText : "/";
              auto search = Runner::captureInLoginShell(std::nullopt, stop);
              return ClaudeLocator::probe(home, ClaudeLocator::extraDirectories(home), search, managed, stop);
            },
        .chosenPath = [] { return AgentSettings::load(Preferences::shared().store()).claudePath; },
    };
    // The locator (options.discover) finds and chooses the copy; the probe
    // still checks the version of a copy the install made.
    auto* made = madeAgentSetup = new AgentSetup(
        QtMainExecutor::shared(), {},
        [](const std::filesystem::path& executable, std::stop_token stop) {
          return Runner::capture(executable, {"--version"}, stop);
        },
        std::move(options));
    // The release to install comes from the verified index, read when the
    // install is first offered and applied again at each refresh.
    if (!isTestEnvironment()) made->applyPackageIndexWhenAsked(readOfflineIndex);
    return made;
  }();
  return *setup;
}

AgentUsageStore& Application::agentUsage() {
  static auto* store = new AgentUsageStore(isTestEnvironment() ? nullptr : &Preferences::shared().store());
  return *store;
}

Executor& Application::agentWork() {
  // Kept to the end of the process like the host: a checkpoint may still
  // be written while the application quits.
  static auto* queue = new SerialQueue("agent panel");
  return *queue;
}

namespace {

// The start's work (the project's scan, the tools' versions, the part's
// pins, the boards plugged in) runs on threads of its own, each with its
// own heap arena, and what it frees stays resident there once the thread
// ends. Given back as that work settles: 1, 3, 7, 15 and 31 s in, and at
// the first with the code and constant data that the start alone ran or
// read, the loader's relocation tables among them (what runs after comes
// back from the files).
void giveBackStartMemory(std::chrono::milliseconds after = 1s) {
  QTimer::singleShot(after, [after] {
    if (after == 1s) giveBackUnwrittenCode();
    giveBackFreedMemory(std::size_t(256) << 10);
    if (after < 16s) giveBackStartMemory(after * 2);
  });
}

}  // namespace

namespace {

void tellRunLeftovers() {
  for (auto* window : ProjectWindows::shared().windows())
    if (auto* workspace = window->workspace())
      for (const auto& kept : RunLeftovers::takeNew(workspace->model().rootURL)) {
        workspace->model().console.appendLine(kept.sentence());
        // Told once: a folded console would keep it from the user for good.
        workspace->model().isConsoleVisible.set(true);
      }
}

}  // namespace

void Application::launch() {
  UnfocusedWheelFilter::install();
  giveBackStartMemory();
  AppearanceSettings::shared().apply();
  if (isTestEnvironment()) return;
  // The switch counts as on until the user turns it off; launch never
  // writes it.
  if (agentHost().isEnabled.get()) agentHost().startServer();
  // openocd left running by an earlier run that ended without its
  // termination steps still holds its probe; ending each takes 0.2 s.
  std::thread([] { JTAGSession::reapStaleOpenOCD(); }).detach();
  // The folders of runs that an earlier start ended with it: what those
  // runs wrote is kept apart in their projects, and told there once.
  std::thread([] {
    if (!RunLeftovers::sweep().empty()) QtMainExecutor::shared().post(tellRunLeftovers);
  }).detach();
  // The verified index at hand counts before any download: offline, the
  // shipped copy still names the recommended releases. It is read when
  // first asked for, as checking its signature loads OpenSSL.
  toolchains().applyIndexWhenAsked(readOfflineIndex);
  appIndex().start();
  updater().check();
}

namespace {

// What a start without folders opens again, as a quit leaves it.
void rememberWindows() {
  ProjectWindows::shared().remember(Preferences::shared());
  GuideWindow::remember(Preferences::shared());
}

// Tests keep to their own windows, unless one asks for a start as a user's
// is: the windows of the last run opened again and kept as they change.
bool restoresWindows() {
  const char* testing = std::getenv("QUARNEL_TESTING");
  return !testing || std::string_view(testing) == "session";
}

// Each sentence on stderr and, outside tests, all of them in one alert.
void tellRefused(const QStringList& sentences) {
  if (sentences.isEmpty()) return;
  for (const auto& sentence : sentences) std::fprintf(stderr, "%s\n", qPrintable(sentence));
  if (isTestEnvironment()) return;
  // After the windows of the same launch, so that the alert stands above them.
  QTimer::singleShot(0, [text = sentences.join("\n\n")] {
    auto* notice = new QMessageBox(QMessageBox::Warning, QObject::tr("Quarnel"), text, QMessageBox::Ok);
    notice->setAttribute(Qt::WA_DeleteOnClose);
    notice->show();
    notice->raise();
    notice->activateWindow();
  });
}

}  // namespace

QStringList Application::openPaths(const QStringList& paths) {
  QStringList refused;
  for (const auto& path : paths)
    std::visit(Overloaded{
                   [](const LaunchPath::Folder& folder) { ProjectWindows::shared().open(folder.path); },
                   [](const LaunchPath::ProjectFile& file) { ProjectOpener::shared().open(file.path); },
                   [](const LaunchPath::Dump& dump) {
                     // Chosen before the project loads, which otherwise opens the top file.
                     if (auto* workspace = ProjectWindows::shared().open(dump.folder)->workspace())
                       workspace->model().select(std::filesystem::path(dump.file.toStdString()));
                   },
                   [&](const LaunchPath::Refused& refusal) { refused << refusal.sentence; },
               },
               LaunchPath::of(path, ProjectWindows::shared().roots()));
  tellRefused(refused);
  return refused;
}

void Application::quit() {
  // The windows open now are the ones the next start opens again, however
  // they go after this.
  rememberWindows();
  SessionKeeper::shared().hold();
  // QCoreApplication::quit() first closes every window and gives up when
  // one refuses, as an alert without an escape button does.
  loopEnding()();
}

std::function<void()>& Application::loopEnding() {
  static std::function<void()> ending = [] { QCoreApplication::exit(0); };
  return ending;
}

void Application::terminate() {
  // Documents are saved first, while every tool may still be running;
  // then the children go, and the application exits only once the grace
  // for the process groups has run out.
  for (auto* window : ProjectWindows::shared().windows())
    if (window->workspace()) window->workspace()->close();
  JTAGSession::terminateAll();
  Runner::stopAll(2s);
  // A window's run ends with its tools, but its thread may still write the
  // run's records, and its instruments' threads still post: they are
  // waited for, so that none runs on while the process exits and its
  // objects go.
  for (auto* window : ProjectWindows::shared().windows())
    if (window->workspace()) window->workspace()->model().stopWork(1s);
  if (!isTestEnvironment()) agentHost().stopServer();
  stopSharedWork(1s);
}

void Application::destroyWindows() {
  for (auto* window : ProjectWindows::shared().windows()) delete window;
  // A window may own another without being its parent: each is looked up
  // again after a deletion, which may have taken others with it.
  const auto nextParentless = [] {
    const auto windows = QApplication::topLevelWidgets();
    const auto found = std::ranges::find_if(windows, [](QWidget* window) { return !window->parentWidget(); });
    return found == windows.end() ? nullptr : *found;
  };
  while (auto* window = nextParentless()) delete window;
  // What the windows handed to deleteLater() as they went.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

bool Application::stopSharedWork(std::chrono::milliseconds limit) {
  // The shared models live to the end of the process, so their threads
  // would otherwise still run while the process exits under them.
  const WaitLimit wait(limit);
  if (madeUSBMonitor) madeUSBMonitor->stop();
  if (madeNetworkBoards) madeNetworkBoards->stop();
  bool ended = true;
  if (madeToolchains) ended = madeToolchains->stopWork(wait.left()) && ended;
  if (madeAgentSetup) ended = madeAgentSetup->stopWork(wait.left()) && ended;
  if (madeRemoteHost) ended = madeRemoteHost->stopWork(wait.left()) && ended;
  if (madeBoardStore) ended = madeBoardStore->stopWork(wait.left()) && ended;
  if (madeLibraryStore) ended = madeLibraryStore->stopWork(wait.left()) && ended;
  if (madePackages) ended = madePackages->stopWork(wait.left()) && ended;
  if (madeAppIndex) ended = madeAppIndex->stopWork(wait.left()) && ended;
  if (madeToolchainChanges) ended = madeToolchainChanges->stopWork(wait.left()) && ended;
  if (madeUpdater) ended = madeUpdater->stopWork(wait.left()) && ended;
  if (madeConnectedBoards) ended = madeConnectedBoards->stopWork(wait.left()) && ended;
  if (madeBSDL) ended = madeBSDL->stopWork(wait.left()) && ended;
  return JTAGSession::stopWatchers(wait.left()) && ended;
}

namespace {

int quitPipe[2] = {-1, -1};

void requestQuit(int) {
  const char byte = 0;
  [[maybe_unused]] auto n = ::write(quitPipe[1], &byte, 1);
}

// SIGTERM (a session ending, a kill) and SIGINT quit through the event
// loop, so that the termination steps still save and stop what runs.
void quitOnSignals(QApplication& app) {
  if (::pipe2(quitPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  auto* notifier = new QSocketNotifier(quitPipe[0], QSocketNotifier::Read, &app);
  QObject::connect(notifier, &QSocketNotifier::activated, &app, [] { Application::quit(); });
  struct sigaction action {};
  action.sa_handler = requestQuit;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &action, nullptr);
  ::sigaction(SIGINT, &action, nullptr);
}

}  // namespace

int Application::run(int argc, char** argv) {
  // Before Qt starts its threads, its D-Bus thread among them.
  ServiceBrowser::prepareThreads();
  QApplication app(argc, argv);
  registerIcons();
  QApplication::setApplicationName("Quarnel");
  QApplication::setOrganizationName("Quarnel");
  QApplication::setWindowIcon(QIcon(":/icons/quarnel.svg"));
  // The installed desktop entry, by which a desktop pairs the windows with
  // their menu entry and icon.
  QGuiApplication::setDesktopFileName("dev.quarnel.Quarnel");
  QApplication::setQuitOnLastWindowClosed(true);

  QStringList paths = QApplication::arguments().mid(1);
  // "--" only says that the paths after it may start with "-".
  if (const auto end = paths.indexOf("--"); end >= 0) paths.removeAt(end);
  for (auto& path : paths)
    if (!path.contains("://")) path = QFileInfo(path).absoluteFilePath();

  auto folder = SingleInstance::runtimeFolder();
  std::unique_ptr<SingleInstance> instance;
  if (folder) {
    instance = std::make_unique<SingleInstance>(*folder);
    if (!instance->becomePrimary([](const QStringList& handed) { openPaths(handed); })) {
      // Said on the terminal and as a notification, where a launch from a
      // file manager or a menu sees it.
      std::optional<DesktopNotification> notice;
      const auto sayBusy = [&] {
        const auto sentence = SingleInstance::waitingSentence(paths);
        std::fprintf(stderr, "%s\n", sentence.c_str());
        if (!isTestEnvironment()) notice.emplace(QString::fromStdString(sentence));
      };
      switch (instance->handOver(paths, sayBusy)) {
        case SingleInstance::HandOver::taken:
        case SingleInstance::HandOver::waiting:
          return 0;
        case SingleInstance::HandOver::refused:
          break;
      }
      // Ending without a window and without a word looked like a crash.
      const auto why = instance->handOverFailure();
      std::fprintf(stderr, "%s\n", why.c_str());
      if (!isTestEnvironment()) QMessageBox::critical(nullptr, "Quarnel", QString::fromStdString(why));
      return 1;
    }
  }

  ProjectOpener::shared().setRoots([] { return ProjectWindows::shared().roots(); });
  QObject::connect(&app, &QCoreApplication::aboutToQuit, [] { terminate(); });
  quitOnSignals(app);
  // Before anything reads the settings or the folders of the older name.
  migrateFromOlderName();
  launch();
  openPaths(paths);
  // Started without folders: the project windows open at the last quit,
  // or at the last change before an end without one.
  const bool reopens = paths.isEmpty() && restoresWindows();
  if (reopens) ProjectWindows::shared().reopenRemembered(Preferences::shared());
  // The window group's first window: it takes the first queued project
  // file, if any, unless folders opened windows of their own.
  if (ProjectWindows::shared().windows().empty()) ProjectWindows::shared().openWelcome();
  // The guide too, over them, on the page it showed.
  if (reopens) GuideWindow::reopenRemembered(Preferences::shared());
  if (restoresWindows()) SessionKeeper::shared().start(rememberWindows, 1s);
  const int status = app.exec();
  destroyWindows();
  return status;
}

}  // namespace quarnel
