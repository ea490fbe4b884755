#pragma once
// Content that is not there: a large symbol, a title and a secondary line,
// centred, with no actions.

#include <QIcon>
#include <QWidget>

class QLabel;

namespace quarnel {

class PlaceholderView final : public QWidget {
  Q_OBJECT
 public:
  PlaceholderView(const QIcon& icon, const QString& title, const QString& description, QWidget* parent = nullptr);

  QString title() const;
  QString description() const;

 private:
  QLabel* title_;
  QLabel* description_;
};

}  // namespace quarnel
