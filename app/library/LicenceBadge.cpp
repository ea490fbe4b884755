/*
 * Paints a licence identifier as a small tinted pill and explains the licence in a tooltip. Two
 * static functions map the licence kind to a sentence and to a colour. The constructor fixes text,
 * tooltip and size once, while paintEvent() asks for the colour each time and replaces QLabel's
 * own drawing entirely.
 */
#include "library/LicenceBadge.hpp"

#include "build/BuildLook.hpp"
#include "support/StatusColours.hpp"

#include <QPainter>

namespace quarnel {

QString LicenceBadge::conditionsText(SPDXLicence::Kind kind) {
  using K = SPDXLicence::Kind;
  // There is no default label, so a compiler that checks switches can point out a newly added
  // kind. Unknown breaks out to the cautious sentence at the end.
  switch (kind) {
    case K::publicDomain: return tr("No conditions: use it in anything, no attribution needed.");
    case K::permissive: return tr("Keep the licence notice with the core; otherwise free to use, also commercially.");
    case K::weakCopyleft:
      return tr("Changes to the core itself must be shared under the same licence when you distribute it.");
    case K::strongCopyleft:
      return tr("If you distribute a product or bitstream containing it, the whole design may have to be published "
                "under the same licence.");
    case K::unknown: break;
  }
  return tr("Quarnel doesn't know this licence. Read it before you use the core.");
}

// Kinds share three tones. Unknown falls through with strong copyleft to the failure tone, so an
// unrecognised licence never looks permissive.
QColor LicenceBadge::colour(SPDXLicence::Kind kind, const QPalette& palette) {
  using K = SPDXLicence::Kind;
  using Tone = StatusColours::Tone;
  switch (kind) {
    case K::publicDomain:
    case K::permissive: return StatusColours::of(Tone::success, palette);
    case K::weakCopyleft: return StatusColours::of(Tone::warning, palette);
    case K::strongCopyleft:
    case K::unknown: break;
  }
  return StatusColours::of(Tone::failure, palette);
}

LicenceBadge::LicenceBadge(const SPDXLicence& licence, QWidget* parent) : QLabel(parent), licence_(licence) {
  setObjectName("licenceBadge");
  setTextFormat(Qt::PlainText);
  setText(qText(licence_.id));
  setToolTip(conditionsText(licence_.kind));
  QFont caption = font();
  caption.setPointSizeF(caption.pointSizeF() * 0.85);
  caption.setWeight(QFont::Medium);
  setFont(caption);
  // These margins are the padding of the pill: QLabel adds them to its size hint, and
  // contentsRect() leaves them out when the text is centred.
  setContentsMargins(5, 1, 5, 1);
  // Maximum keeps a layout from stretching the badge beyond its text.
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
}

void LicenceBadge::paintEvent(QPaintEvent*) {
  // Drawn from the inherited palette at every paint, so that the tone
  // follows a change of appearance.
  const QColor tone = colour(licence_.kind, palette());
  QColor fill = tone;
  fill.setAlphaF(0.18f);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(fill);
  // The half-pixel inset keeps the antialiased edge inside the widget. A badge of 40 by 18 gives a
  // frame of 39 by 17 and a radius of 8.5, which makes the ends half circles.
  const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  painter.drawRoundedRect(frame, frame.height() / 2, frame.height() / 2);
  painter.setPen(tone);
  painter.setFont(font());
  painter.drawText(contentsRect(), Qt::AlignCenter, text());
}

}  // namespace quarnel
