#pragma once
// A row of control groups that wraps onto further lines when the width runs
// out, instead of widening the window. The row's first group keeps to the
// left; every other group sits at the right of its line. Each group keeps
// its own size hint.

#include <QLayout>
#include <QList>

namespace quarnel {

class WrappingRow : public QLayout {
public:
  explicit WrappingRow(QWidget* parent = nullptr);
  ~WrappingRow() override;

  void addItem(QLayoutItem* item) override;
  int count() const override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect& rect) override;

private:
  // Lays the items out within `rect` (when `apply`) and returns the height.
  int arrange(const QRect& rect, bool apply) const;
  QLayoutItem* firstShown() const;
  QList<QLayoutItem*> items_;
};

}  // namespace quarnel
