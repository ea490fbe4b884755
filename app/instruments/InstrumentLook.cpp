#include "instruments/InstrumentLook.hpp"

#include "build/BuildLook.hpp"
#include "support/DecimalText.hpp"

#include <QLabel>
#include <QVBoxLayout>

namespace quarnel {

QLabel* wrappingPlainLabel(QLabel* label) {
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  return label;
}

QLabel* monospacedPlainLabel(const std::string& text, QWidget* parent) {
  auto* label = new QLabel(qText(text), parent);
  label->setFont(fixedFont());
  label->setTextFormat(Qt::PlainText);
  return label;
}

QString clockMenuLabel(const DesignClock& clock) {
  const auto text = qText(clock.signal);
  if (!clock.block) return text;
  if (!clock.mhz) return QObject::tr("%1 \u2014 from %2").arg(text, qText(*clock.block));
  return QObject::tr("%1 \u2014 %2 MHz from %3").arg(text, qText(formatDecimal(*clock.mhz, 3)), qText(*clock.block));
}

QWidget* instrumentSection(const QString& title, QWidget* parent, QVBoxLayout* sections) {
  auto* box = new QWidget(parent);
  box->setObjectName(title);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  auto* heading = secondaryLabel(title, box);
  QFont font = heading->font();
  font.setBold(true);
  heading->setFont(font);
  column->addWidget(heading);
  sections->addWidget(box);
  return box;
}

void discardLayoutItems(QLayout* layout) {
  while (auto* item = layout->takeAt(0)) {
    if (auto* widget = item->widget()) {
      widget->hide();
      widget->setParent(nullptr);
      widget->deleteLater();
    }
    delete item;
  }
}

}  // namespace quarnel
