// The Edit menu's text commands on the widget with the keyboard: a text
// field, a read-only field, a spin box and the code editor, whose undo is its
// document's; the menu enables what can be done as it opens, and leaves the
// keys to the widgets.
#include "editor/CodeTextView.hpp"
#include "editor/EditorDocumentBridge.hpp"
#include "window/TextEditCommands.hpp"
#include "workspace/WorkspaceModel.hpp"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMenu>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

namespace quarnel {
namespace {

using Command = TextEditCommands::Command;

// A window on screen for the commands to act in. The column is built on the window, so the window
// has to be declared first; it is also destroyed last, and deletes the widgets that tests add with
// a bare new.
struct Shown {
  QWidget window;
  QVBoxLayout column{&window};
  Shown() {
    window.resize(400, 300);
    window.show();
  }
  template <typename W>
  W* add(W* widget) {
    // The layout makes the window the widget's parent, which both shows it and passes on its
    // ownership. Running the events then lets the focus change settle before a test types.
    column.addWidget(widget);
    widget->setFocus();
    QApplication::processEvents();
    return widget;
  }
};

TEST(TextEditCommands, CutPasteUndoAndDeleteInATextField) {
  Shown shown;
  auto* field = shown.add(new QLineEdit);
  EXPECT_FALSE(TextEditCommands::canPerform(Command::selectAll, field)) << "nothing to select";
  QTest::keyClicks(field, "clk_48m");
  field->selectAll();
  // The typing gives undo something to take back, and the selection gives cut, copy and remove
  // their text.
  for (const auto command : {Command::undo, Command::cut, Command::copy, Command::remove, Command::selectAll})
    EXPECT_TRUE(TextEditCommands::canPerform(command, field)) << int(command);
  EXPECT_FALSE(TextEditCommands::canPerform(Command::redo, field));
  TextEditCommands::perform(Command::cut, field);
  EXPECT_EQ(field->text(), "");
  EXPECT_EQ(QApplication::clipboard()->text(), "clk_48m");
  TextEditCommands::perform(Command::paste, field);
  // The cut left the field empty, so two pastes give the text twice; one undo takes back just the
  // second.
  TextEditCommands::perform(Command::paste, field);
  EXPECT_EQ(field->text(), "clk_48mclk_48m");
  TextEditCommands::perform(Command::undo, field);
  EXPECT_EQ(field->text(), "clk_48m");
  // Four characters from 0 are "clk_", so removing them leaves "48m".
  field->setSelection(0, 4);
  TextEditCommands::perform(Command::remove, field);
  EXPECT_EQ(field->text(), "48m");

  // The selection and the undo history are still there, so being read-only is what rules out each
  // command that changes the text.
  field->setReadOnly(true);
  field->selectAll();
  EXPECT_TRUE(TextEditCommands::canPerform(Command::copy, field));
  for (const auto command : {Command::undo, Command::cut, Command::paste, Command::remove})
    EXPECT_FALSE(TextEditCommands::canPerform(command, field)) << int(command);
  field->setReadOnly(false);
  // The field is writable again with its text selected, which leaves the echo mode as the one
  // reason to refuse the copy.
  field->setEchoMode(QLineEdit::Password);
  field->selectAll();
  EXPECT_FALSE(TextEditCommands::canPerform(Command::copy, field)) << "a secret isn't copied";
}

TEST(TextEditCommands, ASpinBoxsTextIsItsLineEdits) {
  Shown shown;
  auto* spin = shown.add(new QSpinBox);
  spin->setValue(12);
  spin->selectAll();
  TextEditCommands::perform(Command::copy, spin);
  EXPECT_EQ(QApplication::clipboard()->text(), "12");
}

TEST(TextEditCommands, TheCodeEditorUndoesThroughItsDocument) {
  Shown shown;
  // The text ends in a newline, so the end of the document is an empty third line, where the typed
  // comment lands.
  auto document = std::make_shared<EditorDocumentBridge>("module m;\nendmodule\n", Language::verilog);
  auto* editor = shown.add(new CodeTextView);
  editor->show(WorkspaceModel::OpenDocument{.bridge = document});
  editor->setFocus();
  EXPECT_FALSE(TextEditCommands::canPerform(Command::undo, editor));
  editor->moveCursor(QTextCursor::End);
  QTest::keyClicks(editor, "// x");
  ASSERT_EQ(document->text(), "module m;\nendmodule\n// x");
  ASSERT_TRUE(TextEditCommands::canPerform(Command::undo, editor));
  // One undo takes back all four typed characters, as a single step.
  TextEditCommands::perform(Command::undo, editor);
  EXPECT_EQ(document->text(), "module m;\nendmodule\n");
  TextEditCommands::perform(Command::redo, editor);
  EXPECT_EQ(document->text(), "module m;\nendmodule\n// x");
  TextEditCommands::perform(Command::selectAll, editor);
  TextEditCommands::perform(Command::cut, editor);
  EXPECT_EQ(document->text(), "");
  TextEditCommands::perform(Command::paste, editor);
  EXPECT_EQ(document->text(), "module m;\nendmodule\n// x");
}

TEST(TextEditCommands, TheMenuEnablesWhatTheFocusCanDoAndLeavesTheKeysToIt) {
  Shown shown;
  QMenu menu;
  const auto actions = TextEditCommands::addTo(&menu);
  QStringList titles;
  // An action's text holds the title and the key, parted by a tab: section 0 is the title, section
  // 1 the key.
  for (auto* action : actions) titles << action->text().section('\t', 0, 0);
  EXPECT_EQ(titles, QStringList({"Undo", "Redo", "Cut", "Copy", "Paste", "Delete", "Select All"}));
  EXPECT_EQ(actions[0]->text().section('\t', 1), QKeySequence(QKeySequence::Undo).toString(QKeySequence::NativeText));
  // The key is mere text in the menu; a real shortcut on the action would compete with the focused
  // widget for the same keys.
  for (auto* action : actions) EXPECT_TRUE(action->shortcut().isEmpty()) << action->text().toStdString();

  auto* field = shown.add(new QLineEdit);
  QTest::keyClicks(field, "led");
  field->setSelection(0, 1);
  QApplication::clipboard()->clear();
  // Emitting the signal by hand updates the actions without opening a popup.
  Q_EMIT menu.aboutToShow();
  EXPECT_FALSE(actions[4]->isEnabled()) << "nothing to paste";
  QApplication::clipboard()->setText("clk");
  // The enabled state is worked out as the menu opens, so the new clipboard text counts only after
  // another emit.
  Q_EMIT menu.aboutToShow();
  QStringList enabled;
  for (auto* action : actions)
    if (action->isEnabled()) enabled << action->objectName();
  // Redo is missing because nothing has been undone yet.
  EXPECT_EQ(enabled, QStringList({"editUndo", "editCut", "editCopy", "editPaste", "editDelete", "editSelectAll"}));
  // No widget is passed here: the action finds the focused field, whose selection is "l".
  actions[3]->trigger();
  EXPECT_EQ(QApplication::clipboard()->text(), "l");
  // Ctrl+Z reaches the field, as without the menu: the typing is undone once.
  QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
  EXPECT_EQ(field->text(), "");
  TextEditCommands::perform(Command::redo, field);
  EXPECT_EQ(field->text(), "led");
}

}  // namespace
}  // namespace quarnel
