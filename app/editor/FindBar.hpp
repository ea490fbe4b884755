#pragma once
// The find bar under a text view (the editor or the console): a search
// field with case, whole-word and regular-expression switches, the count
// of matches, each marked in the view, Previous and Next, and, where the text can change, a
// replace field with Replace and Replace All. Searches and replacements
// are made on the text view's core text (replacements through its core
// document, so every line ending stays as it was).

#include "editor/TextFinder.hpp"
#include "support/LineDiff.hpp"

#include <QTextEdit>
#include <QWidget>

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace quarnel {

class FindBar final : public QWidget {
  Q_OBJECT
 public:
  /// The text view a bar searches, reached through its own text.
  struct Target {
    std::function<std::u16string()> text;
    /// The selection as [from, to) of the text.
    std::function<std::pair<std::int64_t, std::int64_t>()> selection;
    std::function<void(std::int64_t from, std::int64_t to)> select;
    /// Applies replacements (ascending, not overlapping) as one undo step;
    /// none for a text that can't change.
    std::function<void(std::vector<LineDiff::Edit>)> replace;
    /// Shows every match in the view (none: the marks go); offsets of the text.
    std::function<void(const std::vector<TextFinder::Match>&)> mark;
    /// Gives the keyboard back to the view when the bar closes.
    std::function<void()> focusView;
    /// The view itself: Escape there closes the open bar too.
    QWidget* view = nullptr;
  };

  FindBar(Target target, QWidget* parent);

  /// Shows the bar with its search field focused, and the replace row
  /// when asked (and the text can change).
  void showFind(bool withReplace);
  void findNext();
  void findPrevious();
  /// The selection becomes the search text.
  void useSelection();
  void replaceOne();
  void replaceAll();
  void close();
  /// Counts and marks the matches again after the text changed.
  void refresh();
  /// The backgrounds that mark matches, given as [from, to) positions of
  /// the view's document; the first few thousand, as each is drawn at
  /// every paint.
  static constexpr std::size_t markedMatches = 5000;
  static QList<QTextEdit::ExtraSelection> marks(QTextDocument* document, const std::vector<std::pair<int, int>>& spans,
                                                bool dark);

  QLineEdit* searchField() const { return search_; }
  QLineEdit* replaceField() const { return replace_; }
  QToolButton* caseSwitch() const { return case_; }
  QToolButton* wordSwitch() const { return word_; }
  QToolButton* regexSwitch() const { return regex_; }
  /// "3 matches", "No matches" or why the pattern can't be used.
  QLabel* status() const { return status_; }

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::optional<TextFinder> finder();
  void refreshCount();
  void step(bool forward);

  Target target_;
  QLineEdit* search_;
  QLineEdit* replace_;
  QWidget* replaceRow_;
  QToolButton* case_;
  QToolButton* word_;
  QToolButton* regex_;
  QLabel* status_;
};

}  // namespace quarnel
