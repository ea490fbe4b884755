#pragma once
// The rows of one optional toolchain component (openXC7, its add-on, the
// MachXO2 add-on): each installed version with its size, Show in File
// Manager and Remove…, then the offer of the recommended release, the
// running install with Cancel, or the failure with Try Again and Dismiss.
// Everything it shows is the component model's.

#include "support/Observers.hpp"
#include "tools/ToolchainComponentModel.hpp"

#include <QWidget>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace quarnel {

class ComponentRows final : public QWidget {
  Q_OBJECT
 public:
  struct Texts {
    QString name;
    QString installTitle;
    QString updateTitle;
    QString removalMessage;
  };
  ComponentRows(ToolchainComponentModel& component, Texts texts, QWidget* parent = nullptr);

  QPushButton* offerButton() const { return offer_; }
  QLabel* releaseLine() const { return release_; }
  QLabel* statusLine() const { return status_; }
  QPushButton* cancelButton() const { return cancel_; }
  QPushButton* dismissButton() const { return dismiss_; }
  QProgressBar* progressBar() const { return progress_; }
  /// One installed version: its title, folder, disk use (a spinner until
  /// measured), Show in File Manager and a Remove… button named
  /// `removeName` that calls `remove`.
  static QWidget* installedRow(const QString& title, const InstalledToolchain& toolchain,
                               const std::map<std::string, std::int64_t>& diskUsage, const QString& removeName,
                               std::function<void()> remove);
  /// The installed versions' rows, in the component's order.
  QWidget* installedRows() const { return installed_; }
  /// Shows the offer, progress and failure again. An add-on's offer also
  /// depends on its parent's installs, which its own model doesn't report.
  void showState();

 private:
  void showInstalled();

  ToolchainComponentModel& component_;
  Texts texts_;
  QWidget* installed_;
  QVBoxLayout* installedLayout_;
  QProgressBar* progress_;
  QLabel* status_;
  QPushButton* cancel_;
  QPushButton* offer_;
  QLabel* release_;
  QPushButton* dismiss_;
  Observers<ToolchainComponentModel::Field>::Token observation_;
};

}  // namespace quarnel
