#pragma once
// The conversation of the Agent panel as one list over the transcript's
// rows. Rows are drawn, not made of widgets; each row's layout is kept per
// width and made again only when its content changes. Changes of the
// model's transcript are taken at most once per frame and touch only the
// rows that differ; the list follows the bottom as the conversation grows.

#include "agent/AgentPanelModel.hpp"
#include "agent/AgentRowLook.hpp"
#include "agent/AgentTranscriptRows.hpp"

#include <QAbstractListModel>
#include <QListView>
#include <QTimer>

#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace quarnel {

class AgentTranscriptView final : public QListView {
  Q_OBJECT
 public:
  using Clock = std::function<Date()>;
  AgentTranscriptView(std::shared_ptr<AgentPanelModel> model, Clock clock, std::function<bool()> toolsEnabled,
                      QWidget* parent = nullptr);
  ~AgentTranscriptView() override;

  const std::vector<AgentTranscriptRows::Row>& rows() const;
  /// The look of a row as it is drawn now.
  AgentRowLook look(int row) const;
  /// Where a row's parts are, in viewport coordinates (for clicks and tests).
  QRect headerRect(int row) const;
  QRect revertButtonRect(int row) const;
  /// The elapsed-time text drawn beside a running call or the working indicator.
  QString elapsedText(int row) const;
  /// Takes a pending transcript change now instead of at the next frame.
  void flush();
  /// Rows laid out since the view was made (tests: unchanged rows are not laid out again).
  int layoutCount() const { return layoutCount_; }

 Q_SIGNALS:
  /// "Open Waveform" under a simulation result.
  void openWaveform(QString path);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  class ListModel;
  class Delegate;
  struct Layout;
  friend class Delegate;

  /// Takes the model's change at the next frame; turns before `fromTurn` did not change.
  void scheduleChange(std::size_t fromTurn);
  void takeChange();
  void animate();
  void styleScrollBar();
  /// The row laid out at the list's row width; made again only when the row or the width changed.
  const Layout& layoutFor(int row) const;
  bool isExpanded(const AgentTranscriptRows::Row& row) const;
  std::string expansionKey(const AgentTranscriptRows::Row& row) const;
  std::optional<Date> runningSince(int row) const;
  AgentRowLook::Context context() const;
  int rowWidth() const;

  std::shared_ptr<AgentPanelModel> model_;
  Clock clock_;
  // The bounding rectangle of the region being painted; all of it outside a paint event.
  static constexpr QRect everything{-(1 << 24), -(1 << 24), 1 << 25, 1 << 25};
  QRect painting_ = everything;
  std::function<bool()> toolsEnabled_;
  ListModel* list_;
  Delegate* delegate_;
  QTimer frame_;
  QTimer animation_;
  AgentPanelModel::Status shownStatus_ = AgentPanelModel::Status::idle;
  std::size_t changedFrom_ = std::numeric_limits<std::size_t>::max();  // first turn changed since the last frame
  std::set<std::string> expanded_;
  mutable std::map<std::string, Date> since_;  // running marks, by call id
  mutable std::map<int, std::shared_ptr<Layout>> layouts_;
  mutable int layoutCount_ = 0;
  std::vector<ObserverList::Subscription> subscriptions_;
};

}  // namespace quarnel
