/*
 * Maps the seven editing commands onto whichever widget has the keyboard focus. The focus widget
 * is first resolved to the widget that holds the text, then matched by type: code view, plain text
 * view, rich text view or line edit. One path answers whether a command can run, and the path that
 * runs it asks that question first. The menu's actions look up the focus when triggered and again
 * as the menu opens, so no widget is remembered between uses.
 */
#include "window/TextEditCommands.hpp"

#include "editor/CodeTextView.hpp"
#include "editor/EditorDocumentBridge.hpp"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QKeySequence>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace quarnel {

namespace {

using Command = TextEditCommands::Command;

// A spin box or an editable combo box has the keyboard, its line edit the text.
QWidget* textTarget(QWidget* focus) {
  // A combo box that is not editable has no line edit, so the result is null. Null passes through
  // the casts of the callers as null, and the command counts as unavailable.
  if (qobject_cast<QAbstractSpinBox*>(focus) || qobject_cast<QComboBox*>(focus))
    return focus->findChild<QLineEdit*>(QString(), Qt::FindDirectChildrenOnly);
  return focus;
}

bool canPerform(Command command, const QLineEdit& field) {
  const bool editable = !field.isReadOnly();
  switch (command) {
    case Command::undo: return editable && field.isUndoAvailable();
    case Command::redo: return editable && field.isRedoAvailable();
    case Command::cut:
    // A field with a masked echo mode gives nothing away: cut, delete and copy are refused even
    // with text selected.
    case Command::remove: return editable && field.hasSelectedText() && field.echoMode() == QLineEdit::Normal;
    case Command::copy: return field.hasSelectedText() && field.echoMode() == QLineEdit::Normal;
    case Command::paste: return editable && !QApplication::clipboard()->text().isEmpty();
    case Command::selectAll: return !field.text().isEmpty();
  }
  // Reached only by a value outside the enum, as each enumerator returns above.
  return false;
}

void perform(Command command, QLineEdit& field) {
  switch (command) {
    case Command::undo: return field.undo();
    case Command::redo: return field.redo();
    case Command::cut: return field.cut();
    case Command::copy: return field.copy();
    case Command::paste: return field.paste();
    // Without a selection del() would take the character after the cursor; canPerform has already
    // required a selection, so just the selected text goes.
    case Command::remove: return field.del();
    case Command::selectAll: return field.selectAll();
  }
}

// QPlainTextEdit and QTextEdit share these members without a common base.
template <typename View>
bool canPerformIn(Command command, const View& view, bool canUndo, bool canRedo) {
  // The undo and redo states come from the caller because the code view's history lies in its
  // document bridge, not in the view.
  const bool editable = !view.isReadOnly();
  const bool selected = view.textCursor().hasSelection();
  switch (command) {
    case Command::undo: return editable && canUndo;
    case Command::redo: return editable && canRedo;
    case Command::cut:
    case Command::remove: return editable && selected;
    case Command::copy: return selected;
    case Command::paste: return editable && view.canPaste();
    case Command::selectAll: return !view.document()->isEmpty();
  }
  return false;
}

template <typename View>
void performIn(Command command, View& view) {
  switch (command) {
    case Command::undo: return view.undo();
    case Command::redo: return view.redo();
    case Command::cut: return view.cut();
    case Command::copy: return view.copy();
    case Command::paste: return view.paste();
    case Command::remove: {
      // The views have no slot that deletes the selection. textCursor() gives a copy, so the edit
      // is made through the copy, which is then set as the view's cursor.
      QTextCursor cursor = view.textCursor();
      cursor.removeSelectedText();
      return view.setTextCursor(cursor);
    }
    case Command::selectAll: return view.selectAll();
  }
}

// One row of the menu: the name becomes the action's object name, the title is the untranslated
// source text, and the keys are for display.
struct Item {
  Command command;
  const char* name;
  const char* title;
  QKeySequence keys;
};

}  // namespace

bool TextEditCommands::canPerform(Command command, QWidget* focus) {
  QWidget* target = textTarget(focus);
  // CodeTextView is tested before QPlainTextEdit, its base class; the other way round the plain
  // branch would catch it and ask the view for its undo state.
  if (auto* code = qobject_cast<CodeTextView*>(target)) {
    const auto* document = code->bridge();
    if (!document) return false;
    return canPerformIn(command, static_cast<const QPlainTextEdit&>(*code), document->canUndo(), document->canRedo());
  }
  if (auto* plain = qobject_cast<QPlainTextEdit*>(target))
    return canPerformIn(command, *plain, plain->document()->isUndoAvailable(), plain->document()->isRedoAvailable());
  if (auto* rich = qobject_cast<QTextEdit*>(target))
    return canPerformIn(command, *rich, rich->document()->isUndoAvailable(), rich->document()->isRedoAvailable());
  // Qualified because the member function of the same name hides the one for line edits inside
  // this class.
  if (auto* field = qobject_cast<QLineEdit*>(target)) return quarnel::canPerform(command, *field);
  return false;
}

void TextEditCommands::perform(Command command, QWidget* focus) {
  // Asked again because the focus or selection may have changed since the menu set the action's
  // state. It also ensures that the bridge used below is not null.
  if (!canPerform(command, focus)) return;
  QWidget* target = textTarget(focus);
  if (auto* code = qobject_cast<CodeTextView*>(target)) {
    // The view keeps no undo of its own: the document's is the editor's.
    if (command == Command::undo) return code->bridge()->undo();
    if (command == Command::redo) return code->bridge()->redo();
    return performIn(command, static_cast<QPlainTextEdit&>(*code));
  }
  if (auto* plain = qobject_cast<QPlainTextEdit*>(target)) return performIn(command, *plain);
  if (auto* rich = qobject_cast<QTextEdit*>(target)) return performIn(command, *rich);
  if (auto* field = qobject_cast<QLineEdit*>(target)) quarnel::perform(command, *field);
}

QList<QAction*> TextEditCommands::addTo(QMenu* menu) {
  const Item items[] = {
      {Command::undo, "editUndo", QT_TRANSLATE_NOOP("TextEditCommands", "Undo"), QKeySequence::Undo},
      {Command::redo, "editRedo", QT_TRANSLATE_NOOP("TextEditCommands", "Redo"), QKeySequence::Redo},
      {Command::cut, "editCut", QT_TRANSLATE_NOOP("TextEditCommands", "Cut"), QKeySequence::Cut},
      {Command::copy, "editCopy", QT_TRANSLATE_NOOP("TextEditCommands", "Copy"), QKeySequence::Copy},
      {Command::paste, "editPaste", QT_TRANSLATE_NOOP("TextEditCommands", "Paste"), QKeySequence::Paste},
      {Command::remove, "editDelete", QT_TRANSLATE_NOOP("TextEditCommands", "Delete"), QKeySequence()},
      {Command::selectAll, "editSelectAll", QT_TRANSLATE_NOOP("TextEditCommands", "Select All"),
       QKeySequence::SelectAll}};
  QList<QAction*> actions;
  for (const auto& item : items) {
    if (item.command == Command::cut) menu->addSeparator();
    // The keys are shown, not bound: bound, they would take the keys from
    // every text widget, which handles them itself.
    QString title = QCoreApplication::translate("TextEditCommands", item.title);
    // A menu draws what follows a tab in its shortcut column. Delete has no keys, so its title
    // stays without a tab.
    if (!item.keys.isEmpty()) title += '\t' + item.keys.toString(QKeySequence::NativeText);
    // The command is captured by value, since the table it comes from is gone once addTo returns.
    auto* action = menu->addAction(title, menu, [command = item.command] {
      perform(command, QApplication::focusWidget());
    });
    action->setObjectName(item.name);
    // Kept as a number so that the aboutToShow handler can turn each action back into its command.
    action->setData(int(item.command));
    actions << action;
  }
  menu->addSeparator();
  QObject::connect(menu, &QMenu::aboutToShow, menu, [actions] {
    for (auto* action : actions)
      action->setEnabled(canPerform(Command(action->data().toInt()), QApplication::focusWidget()));
  });
  return actions;
}

}  // namespace quarnel
