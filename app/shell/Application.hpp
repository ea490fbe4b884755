#pragma once
// Where Quarnel starts and ends: the display check, the one instance per
// user, the launch steps, the paths handed over from outside and the
// termination steps.

#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <string>

namespace quarnel {

class AgentHost;
class AgentSetup;
class AgentUsageStore;
class AppIndexRefresher;
class AppUpdater;
class BoardStore;
class ConnectedBoardsIdentification;
struct BoardLibrary;
class BoardLibraryModel;
class BSDLModel;
class Executor;
class LibraryStore;
class NetworkBoardMonitor;
class PackagesModel;
class RemoteHostModel;
class ToolchainChangesModel;
class ToolchainModel;
class USBMonitor;

class Application {
 public:
  /// Whether a display is named (DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM).
  static bool hasDisplay();
  /// The one sentence printed instead of starting without a display.
  static std::string noDisplaySentence();

  /// Runs the application; returns its exit status.
  static int run(int argc, char** argv);

  /// The launch steps: the wheel's rule for settings and the appearance;
  /// under tests nothing more.
  static void launch();
  /// Paths from the command line or a later launch: folders open in
  /// project windows, project files through the opener, VCD dumps in the
  /// waveform viewer of the window that holds them (see LaunchPath). What
  /// can't be opened is said on stderr and in an alert; gives those sentences.
  static QStringList openPaths(const QStringList& paths);
  /// Ends the event loop whatever windows are open: an alert that cannot be
  /// closed (the disk conflict) must not keep the application alive. The
  /// termination steps then save and stop everything.
  static void quit();
  /// What quit() ends the event loop with, QCoreApplication::exit(0) by
  /// default. Qt keeps an exited thread's loops ending for good, so tests
  /// of quitting put a loop-local ending here to stay independent.
  static std::function<void()>& loopEnding();
  /// The termination steps: open documents saved, the openocd sessions and
  /// every running process group ended within 2 s.
  static void terminate();
  /// What every way out (quit, a signal, the last window closed) does once
  /// the event loop has ended, before the application object goes: the
  /// project windows are destroyed in the order they opened, then every
  /// other window without a parent. Their threads are joined and what they
  /// hold of Qt's (fonts, pictures) is given back while Qt still stands.
  static void destroyWindows();
  /// The last termination step: the shared models' worker threads are asked
  /// to stop and joined within `limit` (what runs on past it is left).
  /// Returns whether every one was joined.
  static bool stopSharedWork(std::chrono::milliseconds limit);

  /// The application's toolchain model, made on first use.
  static ToolchainModel& toolchains();
  /// What changed upstream since the toolchain in use, per request; under
  /// tests nothing is fetched (every load is offline).
  static ToolchainChangesModel& toolchainChanges();
  /// The connected USB devices, watched once a project window starts it.
  static USBMonitor& usbMonitor();
  /// The boards and Wi-Fi JTAG adapters announced on the local network,
  /// browsed through Avahi once a project window starts it.
  static NetworkBoardMonitor& networkBoards();
  /// The one chip identification of connected boards that every window's
  /// welcome view offers, with the boards it found per USB port.
  static ConnectedBoardsIdentification& connectedBoards();
  /// The remote host of Vivado and Quartus builds, kept in the settings.
  static RemoteHostModel& remoteHost();
  /// The boards of the shipped and installed packs and the user's own
  /// board files: the board store's library as it is now.
  static std::shared_ptr<const BoardLibrary> boards();
  /// The board store, scanned on first use. Whatever changes a board file
  /// or a pack calls `rescan()`; views follow it with `observe`.
  static BoardStore& boardStore();
  /// The one model of the Boards window, over the board store; main
  /// thread only.
  static BoardLibraryModel& boardLibrary();
  /// The one IP core library of the shipped and installed packs, loaded on
  /// first use and again after a pack install; windows, the agent host and
  /// the packages model read it.
  static LibraryStore& libraryStore();
  /// The one packages model: the Packages settings tab, the connected-boards
  /// prompt and the agent host's search_packages read it. Main thread only.
  static PackagesModel& packages();
  /// The BSDL files, shared by the settings and every pin monitor bar.
  static BSDLModel& bsdl();
  /// Keeps the application's own index and hands it to the toolchain model
  /// and the agent setup; the toolchain settings check it on demand.
  static AppIndexRefresher& appIndex();
  /// Whether a newer release of Quarnel is out, for the build's channel.
  static AppUpdater& updater();
  /// The one-time move of the older product's folders and settings, run
  /// before anything reads them; says what the user should know, once.
  static void migrateFromOlderName();
  /// The agent host: the MCP server agents reach through quarnel-mcp.
  static AgentHost& agentHost();
  /// Whether the claude CLI can be used, shared by every window's agent panel.
  static AgentSetup& agentSetup();
  /// The plan usage limits every agent panel reports to and shows; kept
  /// in the settings except under tests.
  static AgentUsageStore& agentUsage();
  /// Where the agent panels' checkpoint and file work runs, one item after another.
  static Executor& agentWork();
};

}  // namespace quarnel
