#pragma once
// "Boundary-Scan Files" in Settings ▸ Packages: one row per BSDL file the
// live pin view can use, whether it is on this computer and where the
// others can be had, with Import, Get BSDL File, Cancel and Remove; and
// "Which Device Is This File For?" for an import the model couldn't match
// to a device without asking. Every list and operation is the BSDL model's.

#include "workspace/BSDLModel.hpp"

#include <QDialog>
#include <QWidget>

#include <filesystem>
#include <functional>
#include <optional>
#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace quarnel {

/// The sheet that asks which device an imported file is for.
class BSDLDeviceSheet final : public QDialog {
  Q_OBJECT
 public:
  BSDLDeviceSheet(BSDLModel& model, QWidget* parent);
  QComboBox* devicePicker() const { return picker_; }
  QLabel* explanation() const { return explanation_; }
  QPushButton* importButton() const { return import_; }
  QPushButton* cancelButton() const { return cancel_; }
  void refresh();

 private:
  BSDLModel& model_;
  QLabel* explanation_;
  QComboBox* picker_;
  QPushButton* import_;
  QPushButton* cancel_;
};

class BSDLSettingsSection final : public QWidget {
  Q_OBJECT
 public:
  BSDLSettingsSection(BSDLModel& model, QWidget* parent = nullptr);
  ~BSDLSettingsSection() override;

  /// The open panel; tests give their own. None: closed without a file.
  std::function<std::optional<std::filesystem::path>(QWidget*)> chooseFile;
  /// The panel that asks for a BSDL file to import.
  static std::optional<std::filesystem::path> askForFile(QWidget* parent);
  /// Opens a vendor's page in the browser.
  std::function<void(const std::string& url)> openPage;

  /// One shown row's widgets.
  struct RowWidgets {
    std::string id;
    QLabel* name = nullptr;
    QLabel* entity = nullptr;
    QLabel* origin = nullptr;
    QPushButton* action = nullptr;  ///< Get BSDL File, Remove or Cancel; none
    QLabel* failure = nullptr;
    QPushButton* dismiss = nullptr;
    QPushButton* vendorPage = nullptr;
  };
  const std::vector<RowWidgets>& rowWidgets() const { return shown_; }
  QPushButton* importButton() const { return import_; }
  QLabel* importError() const { return importError_; }
  QScrollArea* rowsArea() const { return area_; }
  BSDLDeviceSheet* deviceSheet() const { return sheet_; }
  /// The second line of a row.
  static QString originText(const BSDLModel::Row& row);

 private:
  void drawRows();
  void followImport();

  BSDLModel& model_;
  std::vector<ObserverList::Subscription> subscriptions_;
  std::vector<RowWidgets> shown_;
  QPushButton* import_;
  QScrollArea* area_;
  QWidget* rowsWidget_;
  QVBoxLayout* rows_;
  QWidget* errorBanner_;
  QLabel* importError_;
  BSDLDeviceSheet* sheet_ = nullptr;
};

}  // namespace quarnel
