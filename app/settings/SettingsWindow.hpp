#pragma once
// The application's one settings window: Toolchains, Packages, Agent and
// Appearance. The selected tab is kept in the settings store, so the window
// reopens on the tab the user left, and any view can open it on a tab by
// storing the tab's name first; an open window follows the stored tab.

#include <QPointer>
#include <QWidget>

#include <optional>
#include <string>
#include <string_view>

class QTabWidget;

namespace quarnel {

class Preferences;

class AgentSettingsView;

enum class SettingsTab { toolchains, packages, agent, appearance };

class SettingsWindow final : public QWidget {
  Q_OBJECT
 public:
  static constexpr const char* tabKey = "settingsTab";

  /// The tab a stored text names; Toolchains for none or any other text.
  static SettingsTab tabNamed(const std::optional<std::string>& raw);
  static std::string_view rawValue(SettingsTab tab);

  /// Shows the window, made on first use, raised and on the stored tab, in
  /// front of the window it was asked from; Escape and Ctrl+W close it.
  static SettingsWindow& open();
  /// Stores `tab`, then opens the window.
  static SettingsWindow& openOn(SettingsTab tab);
  /// The open window, if any.
  static SettingsWindow* current();

  explicit SettingsWindow(Preferences& preferences, QWidget* parent = nullptr);

  QTabWidget* tabs() const { return tabs_; }
  SettingsTab tab() const;

 private:
  void followStoredTab();
  void standOver(QWidget* owner);

  Preferences& preferences_;
  QTabWidget* tabs_ = nullptr;
  AgentSettingsView* agent_ = nullptr;
};

}  // namespace quarnel
