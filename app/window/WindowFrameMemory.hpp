#pragma once
// Remembers a window's frame per content: "welcome" for the welcome view,
// "project <canonical folder>" for a project. The stored frame is restored
// when the memory attaches, and stored again a moment after the user moves
// or resizes the window (once for a whole drag) and when it closes, but only
// once the first restore has settled, so the sizes a window passes through
// while it first shows are never stored. The memory that attached to a window last owns it.
// Every frame it gives a window lies inside the screen's available area.

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QString>

#include <optional>

class QTimer;
class QWidget;

namespace quarnel {

class Preferences;

class WindowFrameMemory final : public QObject {
  Q_OBJECT
 public:
  WindowFrameMemory(QWidget* window, const QString& key, Preferences& preferences);

  /// "Quarnel window frame " and the key.
  const QString& preferencesKey() const { return preferencesKey_; }
  bool isApplied() const { return isApplied_; }
  /// Stores at once a move or resize that waits to be stored.
  void storePending();

  /// The text form of a frame, and its reading (nothing for text that is
  /// not four whole numbers with a positive size).
  static QString frameText(const QRect& frame);
  static std::optional<QRect> parseFrame(const QString& text);
  /// A frame moved, and shrunk where it must be, to lie inside `available`.
  static QRect fitted(QRect frame, const QRect& available);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  bool ownsWindow() const;
  void restore();
  void apply();
  void saveFrame();

  QPointer<QWidget> window_;
  QTimer* storing_;
  QString preferencesKey_;
  Preferences& preferences_;
  bool isApplied_ = false;
};

}  // namespace quarnel
