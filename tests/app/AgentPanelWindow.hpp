#pragma once
// A project window with its Agent panel open, as Ctrl+Alt+A opens it, over
// a CLI the shared agent setup takes as ready: for the window tests of the
// panel over a stand-in CLI and the real one. The end stops the CLI,
// closes every window and gives the setup back its state.

#include "agent/AgentPanelView.hpp"
#include "app/WaitFor.hpp"
#include "shell/Application.hpp"
#include "window/ProjectWindow.hpp"
#include "window/ProjectWindows.hpp"
#include "window/WorkspaceView.hpp"

#include <QTest>

#include <filesystem>
#include <optional>
#include <utility>

namespace quarnel::test {

class AgentPanelWindow {
 public:
  AgentPanelWindow() = default;
  AgentPanelWindow(const AgentPanelWindow&) = delete;
  AgentPanelWindow& operator=(const AgentPanelWindow&) = delete;
  ~AgentPanelWindow() { close(); }

  /// Stops the CLI, closes every window and gives the setup back; safe twice.
  void close() {
    if (view) view->model().stop();
    view = nullptr;
    window = nullptr;
    for (auto* open : ProjectWindows::shared().windows()) delete open;
    if (readiness_) {
      Application::agentSetup().readiness.set(*std::exchange(readiness_, std::nullopt));
      Application::agentSetup().hasChecked.set(checked_);
    }
  }

  /// Opens the project folder's window and its panel; whether both showed.
  bool open(const std::filesystem::path& project, const std::filesystem::path& cli) {
    auto& setup = Application::agentSetup();
    readiness_ = setup.readiness.get();
    checked_ = setup.hasChecked.get();
    setup.readiness.set(AgentSetup::Ready{cli, {2, 1, 349}});
    setup.hasChecked.set(true);
    window = ProjectWindows::shared().open(QString::fromStdString(project.string()));
    window->show();
    if (!QTest::qWaitForWindowActive(window)) return false;
    QTest::keyClick(window, Qt::Key_A, Qt::ControlModifier | Qt::AltModifier);
    if (!waitFor([&] { return window->workspace()->agentPanel() != nullptr; })) return false;
    view = window->workspace()->agentPanel();
    return true;
  }

  ProjectWindow* window = nullptr;
  AgentPanelView* view = nullptr;

 private:
  std::optional<AgentSetup::Readiness> readiness_;
  bool checked_ = false;
};

}  // namespace quarnel::test
