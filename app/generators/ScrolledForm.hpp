#pragma once
// A sheet's form in a scroll area, for the sheets whose sections are
// taller than a window (the returned layout takes the sections), and the
// rows of a form shown or hidden with their labels.

#include <QFormLayout>
#include <QFrame>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quarnel {

inline QVBoxLayout* scrolledForm(QVBoxLayout* form, QWidget* sheet) {
  auto* scroll = new QScrollArea(sheet);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  auto* content = new QWidget(scroll);
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 8, 0);
  column->setSpacing(10);
  scroll->setWidget(content);
  form->addWidget(scroll, 1);
  return column;
}

/// Shows or hides a form row by its field, the row's label with it.
inline void setRowShown(QWidget* field, bool shown) {
  QWidget* parent = field->parentWidget();
  if (!parent) return field->setVisible(shown);
  auto forms = parent->findChildren<QFormLayout*>();
  if (auto* own = qobject_cast<QFormLayout*>(parent->layout())) forms.prepend(own);
  for (auto* form : forms) {
    int row = -1;
    QFormLayout::ItemRole role;
    form->getWidgetPosition(field, &row, &role);
    if (row >= 0) return form->setRowVisible(row, shown);
  }
  field->setVisible(shown);
}

}  // namespace quarnel
