#pragma once
// The editor area's text view over the workspace's open document. The
// core document keeps the text with its line endings exactly and its undo;
// this view mirrors it line for line (a column is the same on both sides)
// and hands each edit to it, so saving never takes the view's own text.
// Colours go into the line layouts of the visible lines and a hundred on
// either side, never into the text, so colouring is no edit; backgrounds
// (block match, change flash) are extra selections.

#include "editor/IndentPolicy.hpp"
#include "support/LineDiff.hpp"
#include "workspace/WorkspaceContext.hpp"

#include <QPlainTextEdit>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QMenu;
class QTimer;

namespace quarnel {

class BlockMatchHighlighter;
class ChangeFlasher;
class EditorDocumentBridge;

class CodeTextView final : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit CodeTextView(QWidget* parent = nullptr);
  ~CodeTextView() override;

  /// Shows the document, or nothing.
  void show(const std::optional<WorkspaceContext::OpenDocument>& document);
  /// Takes the document's text again when it changed behind the view.
  void synchronize();
  /// While a long file's lines are laid into the view in the background,
  /// the view shows the lines around the caret from the document, lets the
  /// caret move but takes no edit; loaded() follows.
  bool isLoading() const { return background_ != nullptr; }
  /// Files with at least this many lines load in the background.
  void setBackgroundLoadLines(std::int64_t lines) { backgroundLoadLines_ = lines; }
  /// Puts the cursor at the start of a line (from 1) and shows it.
  void revealLine(std::int64_t line);
  /// The document line (from 0) at the top of the view, or the one it
  /// scrolls to once it has a size.
  std::int64_t topLine() const;
  /// Puts the caret at a document offset and the line (from 0) at the top
  /// instead of centring the caret; a view still waiting for its size does
  /// so once it has one.
  void restorePlace(std::int64_t offset, std::int64_t topLine);
  /// Whether the shown document came with a place asked for (a problem's
  /// line, a search result) rather than its last one.
  bool openedAtRequest() const { return openedAtRequest_; }
  /// Lines whose colours are set, for tests and benchmarks.
  std::int64_t colouredLineCount() const;
  /// The gutter's width: the digits of the line count, at least three.
  int gutterWidth() const;
  QFont numberFont() const;
  /// The findings of the line at a height of the gutter, most severe first.
  QString gutterToolTipAt(int y) const { return gutterToolTip(y); }

  EditorDocumentBridge* bridge() const { return document_; }
  const IndentPolicy& indentPolicy() const { return policy_; }
  BlockMatchHighlighter& blockMatcher() const { return *blockMatcher_; }
  ChangeFlasher& changeFlasher() const { return *flasher_; }
  bool isDark() const;
  /// Selects a range of the document and brings it into view.
  void selectRange(std::int64_t from, std::int64_t to) { showSelection(from, to, true); }
  /// Marks the find bar's matches, as document ranges; none clears them.
  void setFindMatches(const std::vector<LineDiff::Range>& matches);
  /// The selection as document offsets [from, to).
  std::pair<std::int64_t, std::int64_t> selectedRange() const;
  /// Document offset of a view line and column, and back.
  std::int64_t coreOffset(int line, int column) const;
  int viewPosition(std::int64_t offset) const;

  // The line commands, each one undo step; nothing when read-only.
  void insertTab();
  void shiftLines(bool right);
  void toggleComment();

  /// The document's own context-menu actions for a line and the identifier
  /// under the click; shown above Cut, Copy and Paste.
  std::function<QList<QAction*>(std::int64_t line, std::optional<std::string> identifier, QObject* parent)>
      extraMenuItems;
  /// The editor's context menu for a point of the viewport.
  QMenu* makeContextMenu(const QPoint& at);

 Q_SIGNALS:
  /// After each edit by the user has reached the document.
  void edited();
  /// The caret, the selection or the line count changed.
  void statusChanged();
  /// A background load is over: every line is in the view and it edits.
  void loaded();
  /// Another document (or none) is shown.
  void shown();
  /// The document took an edit the view didn't make (undo, a command, the
  /// disk), and the view the same.
  void replacedBehind();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  void insertFromMimeData(const QMimeData* source) override;

 private:
  friend class Gutter;
  void paintGutter(QPaintEvent* event);
  QString gutterToolTip(int y) const;
  void newlineIndented();
  void dedentClosingLine();
  void transformLines(const std::string& name, const std::function<std::vector<std::u16string>(std::vector<std::u16string>)>& transform);
  void takeChange(int position, int removed, int added);
  void mirror(const std::vector<LineDiff::Edit>& inverse);
  void colourVisibleLines();
  void keepShapedText(int from, int to);
  void settlePendingResize();
  void updateBackgrounds();
  void syncSelection();
  void showSelection(std::int64_t from, std::int64_t to, bool centre);
  void settleReveal();
  void detach();
  struct BackgroundLoad;
  void load(std::int64_t around);
  void showWindow(std::int64_t line);
  void adopt(std::unique_ptr<QTextDocument> built, std::uint64_t generation);
  void connectDocument();

  std::shared_ptr<EditorDocument> bridge_;
  EditorDocumentBridge* document_ = nullptr;
  bool loading_ = false;
  bool inEditPass_ = false;  ///< between the view's contentsChange and contentsChanged
  bool colouring_ = false;
  int shapedFrom_ = 0, shapedTo_ = 0;  ///< lines that keep their shaped glyphs
  int laidOutWidth_ = -1;  ///< the text width the lines were last laid out for
  std::vector<char> coloured_;
  QWidget* gutter_;
  IndentPolicy policy_;
  BlockMatchHighlighter* blockMatcher_;
  ChangeFlasher* flasher_;
  std::vector<LineDiff::Range> findMatches_;
  // A reveal waits for the view to get a size: 50 checks 20 ms apart.
  QTimer* revealWait_;
  LineDiff::Range waitingReveal_;
  std::optional<std::int64_t> waitingTop_;
  bool openedAtRequest_ = false;
  int revealChecks_ = 0;
  bool readOnly_ = true;
  std::int64_t backgroundLoadLines_ = 20000;
  int firstLine_ = 0;  ///< the document line of the view's first block
  std::unique_ptr<BackgroundLoad> background_;
  std::uint64_t loads_ = 0;
};

}  // namespace quarnel
