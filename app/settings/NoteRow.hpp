#pragma once
// The one-line note under a part choice: a plain line, or an orange
// warning with its symbol and a button that opens the settings to fix it.

#include <QWidget>

class QLabel;
class QPushButton;

namespace quarnel {

class NoteRow : public QWidget {
  Q_OBJECT
 public:
  NoteRow(const QString& buttonTitle, const QString& buttonName, QWidget* parent = nullptr);

  /// The note's text; empty while it shows nothing.
  QString text() const;
  QPushButton* settingsButton() const { return button_; }

 protected:
  void showLine(const QString& text, bool warning);

 private:
  QLabel* symbol_;
  QLabel* text_;
  QPushButton* button_;
};

}  // namespace quarnel
