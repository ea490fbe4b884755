#pragma once
// The Appearance tab of the settings window: light or dark windows, and
// the editor's font family and size with a preview. It shows and drives
// the application's appearance settings and keeps nothing of its own.

#include <QStringList>
#include <QWidget>

class QButtonGroup;
class QComboBox;
class QLabel;
class QSpinBox;

namespace quarnel {

class AppearanceSettings;

class AppearanceSettingsView final : public QWidget {
  Q_OBJECT
 public:
  /// `families`: the monospaced families the font menu offers.
  AppearanceSettingsView(AppearanceSettings& settings, QStringList families, QWidget* parent = nullptr);

  QButtonGroup* modes() const { return modes_; }
  QComboBox* fontMenu() const { return font_; }
  QSpinBox* sizeStepper() const { return size_; }
  QLabel* preview() const { return preview_; }
  /// The line under the appearance that says what the chosen one looks like.
  QLabel* lookNote() const { return lookNote_; }

 private:
  void showMode();
  void showFont();

  AppearanceSettings& settings_;
  QStringList families_;
  QButtonGroup* modes_ = nullptr;
  QComboBox* font_ = nullptr;
  QSpinBox* size_ = nullptr;
  QLabel* preview_ = nullptr;
  QLabel* lookNote_ = nullptr;
};

}  // namespace quarnel
