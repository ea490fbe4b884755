#pragma once
// The Edit menu's text commands: Undo, Redo, Cut, Copy, Paste, Delete and
// Select All, for whichever text field or text view has the keyboard. The
// code editor's undo is its document's, not the view's. The keys themselves
// stay with the text widgets, which handle them as they always do; the menu
// shows them and offers the same commands to the mouse, each enabled only
// when the widget with the keyboard can carry it out.

#include <QList>

class QAction;
class QMenu;
class QWidget;

namespace quarnel {

class TextEditCommands {
 public:
  enum class Command { undo, redo, cut, copy, paste, remove, selectAll };

  /// Adds the commands to `menu`, which enables them as it opens.
  static QList<QAction*> addTo(QMenu* menu);
  /// Whether `command` can be carried out on `focus` now, and carrying it out.
  static bool canPerform(Command command, QWidget* focus);
  static void perform(Command command, QWidget* focus);
};

}  // namespace quarnel
