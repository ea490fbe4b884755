#pragma once
// The colour of links in rich text, in the appearance it is shown in. Qt
// colours a link once, when its text is parsed, from the application's
// palette of the moment: a banner made in one appearance kept the other's
// links (dark blue on the dark grey). Each text set here is parsed again
// with the link colour of its widget's palette whenever that changes.

#include <QColor>
#include <QPalette>

class QLabel;
class QString;
class QTextBrowser;
class QWidget;

namespace quarnel {

struct LinkColour {
  /// The palette's link colour, darkened or lightened until it reads at
  /// 4.5:1 or better on `background`.
  static QColor on(const QColor& link, const QColor& background);
  /// The same for what `widget` is drawn on: the background of the nearest
  /// widget that fills its own (itself included), else its window's.
  static QColor of(const QWidget* widget);
  /// Sets the label's rich text, its links in that colour now and after
  /// every change of appearance.
  static void setText(QLabel* label, const QString& html);
  /// The same for a text browser's HTML, drawn on its field.
  static void setHtml(QTextBrowser* browser, const QString& html);
  /// A document's style sheet that draws its links so on the palette's
  /// `background` ("a { color: #6ca8ff; }").
  static QString styleSheet(const QPalette& palette, QPalette::ColorRole background);
  /// WCAG's contrast ratio of two colours, 1 to 21.
  static double contrast(const QColor& a, const QColor& b);
};

}  // namespace quarnel
