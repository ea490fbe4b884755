#pragma once
// The settings row of KiCad's kicad-cli, which the schematic import and
// the checks of linked schematics run: the program chosen here comes
// before the one the login shell's PATH or the system folders hold.

#include <QWidget>

class QLabel;
class QPushButton;

namespace quarnel {

class SettingsStore;

class KiCadCLIRow final : public QWidget {
  Q_OBJECT
 public:
  /// Without a store the row says what is looked for and offers no choice.
  KiCadCLIRow(SettingsStore* settings, QWidget* parent);

  QLabel* sourceLine() const { return source_; }
  QPushButton* chooseButton() const { return choose_; }
  QPushButton* useDefaultButton() const { return useDefault_; }

 private:
  void refresh();

  SettingsStore* settings_;
  QLabel* source_;
  QPushButton* choose_;
  QPushButton* useDefault_;
};

}  // namespace quarnel
