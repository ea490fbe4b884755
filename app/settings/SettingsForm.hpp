#pragma once
// The pieces every settings pane is built from: titled sections with an
// optional footer, caption lines in the secondary or a warning colour, and
// a scrolling page that holds the sections top to bottom.

#include <QColor>
#include <QString>

class QGroupBox;
class QLabel;
class QPalette;
class QVBoxLayout;
class QWidget;

namespace quarnel {

struct SettingsForm {
  enum class Tone { secondary, warning, failure, success };

  /// A scrolling page; its layout takes sections in order.
  static QWidget* page(QWidget* parent, QVBoxLayout*& layout);
  /// A section with an optional title, added to `layout`; rows go into the
  /// returned box's vertical layout. A footer, when given, stands below it
  /// (and is handed back in `footerLabel` for a text that changes).
  static QGroupBox* section(QVBoxLayout* layout, const QString& title, const QString& footer = {},
                            QLabel** footerLabel = nullptr);
  /// A small line of text in the given tone, wrapping.
  static QLabel* caption(const QString& text, Tone tone, QWidget* parent = nullptr);
  static void setTone(QLabel* label, Tone tone);
  /// A small bar that runs while something is measured or checked.
  static QWidget* busyBar(QWidget* parent);
  /// A tone's text colour, readable on the palette's window.
  static QColor colour(Tone tone, const QPalette& palette);
  /// Removes the layout's items but the last `keep`, hiding their widgets
  /// and deleting them later: the pressed button may be among them.
  static void clearLater(QVBoxLayout* layout, int keep = 0);
  /// Asks in a warning alert with Cancel and one action button of the
  /// role; answers whether the action was chosen.
  static bool confirm(QWidget* parent, const QString& title, const QString& message, const QString& action,
                      bool destructive);
  /// A text on one line, shortened in the middle to the label's width;
  /// the tooltip holds it whole.
  static QLabel* middleElided(const QString& text, QWidget* parent = nullptr);
};

}  // namespace quarnel
