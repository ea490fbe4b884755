#pragma once
// The waveform viewer of one VCD: a toolbar (Add Signals by scope, jumps
// between changes, Compare With…, cursor and marker times with their
// distance, zoom), a comparison bar while another dump is compared, a
// reading bar while the canvas shows the part of a large dump read so far,
// a line saying what of the dump the reader passed over, one naming the
// rows asked for that the dump doesn't hold, then the canvas
// once loaded, the failure when it could not be, or a progress indicator
// while it loads. It keeps no waveform state: it
// mirrors the document into the canvas and turns the canvas's reports
// into document operations.

#include "design/DesignHierarchy.hpp"
#include "workspace/WaveformDocument.hpp"

#include <QWidget>

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QMenu;
class QProgressBar;
class QStackedWidget;
class QToolButton;

namespace quarnel {

class WaveformCanvas;

class WaveformViewer final : public QWidget {
  Q_OBJECT
 public:
  explicit WaveformViewer(std::shared_ptr<WaveformDocument> document, QWidget* parent = nullptr);
  ~WaveformViewer() override;

  const std::shared_ptr<WaveformDocument>& document() const { return document_; }
  WaveformCanvas* canvas() const { return canvas_; }
  /// The Add Signals menu, filled from the waveform's scopes when shown.
  QMenu* addSignalsMenu() const { return addMenu_; }
  /// The toolbar's cursor, marker and distance texts (empty when hidden).
  QString cursorText() const;
  QString markerText() const;
  QString distanceText() const;

  /// Asks for the dump to compare with; none when the user cancels. A file
  /// chooser unless replaced (tests do).
  std::function<std::optional<std::filesystem::path>()> chooseComparisonFile;
  /// Chooses a dump and compares the waveform with it.
  void compareWith();
  /// The comparison bar and its pieces, for tests.
  QWidget* comparisonBar() const { return comparisonBar_; }
  /// The bar over a part of the dump read so far, and its text
  /// ("Reading the dump… 40%"), for tests.
  QWidget* readingBar() const { return readingBar_; }
  QString readingText() const;
  /// The line over a dump the reader couldn't use all of, and its text.
  QWidget* skippedBar() const { return skippedBar_; }
  QString skippedText() const;
  /// The line naming the rows asked for that name nothing of the dump, its
  /// text, and the button that puts it away.
  QWidget* unshownBar() const { return unshownBar_; }
  QString unshownText() const;
  QToolButton* dismissUnshownButton() const { return dismissUnshown_; }
  QString comparisonText() const;
  QToolButton* showDifferenceButton() const { return showDifference_; }
  QLabel* unmatchedLabel() const { return unmatched_; }
  QToolButton* stopComparingButton() const { return stopComparing_; }

  /// A time in ticks as people read it, in the largest fitting unit
  /// ("1.5 ns").
  static QString timeText(const Waveform& waveform, std::uint64_t ticks);

  /// The design's instance tree, through which an instance scope finds
  /// the module it declares its signals in; without it (or before the
  /// design is read) an instance scope keeps the dump's order.
  std::function<const DesignHierarchy*()> designHierarchy;

 private:
  void sync();
  void showContent();
  void showToolbar();
  void showComparison();
  void showReading();
  void showSkipped();
  void showUnshown();
  /// The whole percents of the dump read, while a load is under way.
  std::optional<int> readPercent() const;
  QWidget* makeComparisonBar();
  QWidget* makeReadingBar();
  QWidget* makeSkippedBar();
  QWidget* makeUnshownBar();
  /// A bar of one warning line, `status`, with `tip` and the widgets after it.
  QWidget* makeWarningBar(QLabel*& status, const QString& tip, std::initializer_list<QWidget*> after = {});
  std::optional<std::filesystem::path> askForComparisonFile();
  void fillAddMenu();
  /// The scope's variables (indices) in the order its source declares them.
  std::vector<std::size_t> declaredOrder(const Waveform& waveform, const Waveform::Scope& scope) const;
  /// The module whose declarations a scope (names outermost first) shows.
  std::optional<std::string> moduleOf(const std::vector<std::string>& scope) const;
  /// Selects the first row added from `firstNew` on and scrolls to it.
  void showAdded(std::size_t firstNew);
  void editRange();
  void connectCanvas();
  std::optional<std::string> pathOf(std::size_t row) const;

  std::shared_ptr<WaveformDocument> document_;
  std::vector<ObserverList::Subscription> subscriptions_;
  WaveformCanvas* canvas_;
  QStackedWidget* content_;
  QLabel* failure_;
  QProgressBar* progress_;
  QLabel* progressText_;
  QWidget* readingBar_;
  QWidget* readingDivider_;
  QLabel* readingStatus_;
  QProgressBar* readingProgress_;
  QWidget* skippedBar_;
  QWidget* skippedDivider_;
  QLabel* skippedStatus_;
  QWidget* unshownBar_;
  QWidget* unshownDivider_;
  QLabel* unshownStatus_;
  QToolButton* dismissUnshown_;
  QToolButton* addButton_;
  QMenu* addMenu_;
  QToolButton* previous_;
  QToolButton* next_;
  QToolButton* compare_;
  QString compareHelp_;
  QWidget* comparisonBar_;
  QWidget* comparisonDivider_;
  QLabel* comparisonStatus_;
  QToolButton* showDifference_;
  QLabel* unmatched_;
  QToolButton* stopComparing_;
  QLabel* reloadError_;
  QLabel* cursor_;
  QLabel* marker_;
  QLabel* distance_;
  bool editingRange_ = false;
};

}  // namespace quarnel
