#pragma once
// How the build views draw the symbols and tones the core names: a glyph
// per symbol name and a colour per tone, readable in both appearances.

#include "workspace/BuildPresentation.hpp"

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>

#include <functional>

class QHBoxLayout;
class QLabel;
class QObject;
class QPalette;

class QWidget;

namespace quarnel {

/// The glyph standing for a symbol name ("xmark.octagon.fill" gives ✖).
QString symbolGlyph(const std::string& symbol);
QColor toneColor(BuildPresentation::Tone tone, const QPalette& palette);
/// A label showing a symbol in its tone.
QLabel* symbolLabel(const std::string& symbol, BuildPresentation::Tone tone, QWidget* parent);
QString qText(const std::string& text);

// The report's pieces, shared by its sections.
/// A section title: bold and a little larger.
QLabel* headlineLabel(const QString& text, QWidget* parent);
/// A label whose text is drawn in a tone.
QLabel* tintedLabel(QLabel* label, BuildPresentation::Tone tone);
/// A label in the dimmed secondary colour.
QLabel* secondaryLabel(const QString& text, QWidget* parent);
QFont fixedFont();
/// The top of a question sheet: a large symbol in its tone beside the
/// headline (a label named "headline") over the wrapped secondary message.
QHBoxLayout* questionHeader(const std::string& symbol, BuildPresentation::Tone tone, const QString& headline,
                            const QString& message, QWidget* parent);
/// Shows the file selected in the user's file manager over D-Bus; without
/// one, opens its folder. Never through a shell.
void revealFile(const QString& path);

/// A call made once on the next turn of the event loop however often it is
/// asked for before then: a run's end writes several fields at once, and
/// the views that follow them redraw once.
class DeferredCall {
 public:
  DeferredCall(QObject* context, std::function<void()> call) : context_(context), call_(std::move(call)) {}
  void request();

 private:
  QObject* context_;
  std::function<void()> call_;
  bool queued_ = false;
};
/// The symbol's glyph drawn in a colour, for buttons.
QIcon glyphIcon(const std::string& symbol, const QColor& colour);

}  // namespace quarnel
