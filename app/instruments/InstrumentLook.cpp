/*
 * Makes the labels, titled sections and clock entries that the instrument panels are put together
 * from, and empties a layout before it is filled again. The label helpers build on one another:
 * notes and warnings both pass through wrappingPlainLabel, so they wrap and never read a signal
 * name or message as markup. Nothing here keeps state between calls.
 */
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

QLabel* noteLabel(const QString& text, QWidget* parent) { return wrappingPlainLabel(secondaryLabel(text, parent)); }

QLabel* warningLabel(const QString& text, QWidget* parent, const std::string& symbol) {
  return tintedLabel(wrappingPlainLabel(new QLabel(symbolGlyph(symbol) + " " + text, parent)),
                     BuildPresentation::Tone::orange);
}

QLabel* monospacedPlainLabel(const std::string& text, QWidget* parent) {
  auto* label = new QLabel(qText(text), parent);
  label->setFont(fixedFont());
  label->setTextFormat(Qt::PlainText);
  return label;
}

QString clockMenuLabel(const DesignClock& clock) {
  const auto text = qText(clock.signal);
  // A clock block's output, or what the design's own buffer or PLL makes.
  const auto& source = clock.block ? clock.block : clock.cell;
  // Without a block or cell behind it the clock goes by its name alone, even when its frequency is
  // known.
  if (!source) return text;
  if (!clock.mhz) return QObject::tr("%1 \u2014 from %2").arg(text, qText(*source));
  return QObject::tr("%1 \u2014 %2 MHz from %3").arg(text, qText(formatDecimal(*clock.mhz, 3)), qText(*source));
}

QLabel* sectionTitle(const QString& title, QWidget* parent) {
  auto* label = secondaryLabel(title, parent);
  QFont font = label->font();
  font.setBold(true);
  label->setFont(font);
  return label;
}

QWidget* instrumentSection(const QString& title, QWidget* parent, QVBoxLayout* sections) {
  auto* box = new QWidget(parent);
  box->setObjectName(title);
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(8);
  column->addWidget(sectionTitle(title, box));
  sections->addWidget(box);
  return box;
}

void discardLayoutItems(QLayout* layout) {
  // takeAt passes the item to the caller, hence the delete below, and gives null once the layout
  // is empty.
  while (auto* item = layout->takeAt(0)) {
    if (auto* widget = item->widget()) {
      widget->hide();
      widget->setParent(nullptr);
      // A widget whose own signal is still being handled must outlive that handler, so it goes
      // later.
      widget->deleteLater();
    }
    delete item;
  }
}

}  // namespace quarnel
