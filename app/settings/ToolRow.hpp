#pragma once
// The settings row of one outside tool: the executable builds will use,
// where it comes from and how far its version is tested, the resolver's
// notes, the version the executable reports, and buttons to choose another
// executable or go back to the default. It holds no state: overrides and
// probed versions are the toolchain model's.

#include "tools/Tool.hpp"
#include "tools/ToolResolver.hpp"

#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>

class QLabel;
class QPushButton;

namespace quarnel {

class ToolchainModel;

class ToolRow final : public QWidget {
  Q_OBJECT
 public:
  ToolRow(ToolchainModel& model, Tool tool, ToolResolver::Resolution resolution, QWidget* parent = nullptr);

  /// Asks for an executable, opened beside `current`, the one in use, when
  /// there is one; tests replace it. Nothing when cancelled.
  static std::function<std::optional<std::filesystem::path>(QWidget* parent, const QString& toolName,
                                                            const std::filesystem::path& current)>
      chooseExecutable;

  /// Shows the version the model holds for the resolved executable, and
  /// the resolver's verdict, which may have waited for that version.
  void updateVersion(const ToolResolver& resolver);

  QLabel* sourceLine() const { return source_; }
  QLabel* versionLabel() const { return version_; }
  QPushButton* useDefaultButton() const { return useDefault_; }
  QPushButton* chooseButton() const { return choose_; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void showVerdict();
  void showVersion();

  ToolchainModel& model_;
  Tool tool_;
  ToolResolver::Resolution resolution_;
  QLabel* source_ = nullptr;
  QLabel* version_ = nullptr;
  QPushButton* useDefault_ = nullptr;
  QPushButton* choose_ = nullptr;
};

}  // namespace quarnel
