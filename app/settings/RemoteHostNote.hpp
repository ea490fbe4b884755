#pragma once
// The note under a part choice whose family builds with Vivado or Quartus:
// where the part builds, or that no remote host is set up yet, with a way
// to set one up. It shows nothing for other flows.

#include "devices/BuildFlow.hpp"
#include "support/Observed.hpp"

#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;

namespace quarnel {

class RemoteHostModel;

class RemoteHostNote final : public QWidget {
  Q_OBJECT
 public:
  RemoteHostNote(RemoteHostModel& host, QWidget* parent = nullptr);

  void setFlow(std::optional<BuildFlow> flow);
  /// The note's text; empty while it shows nothing.
  QString text() const;
  QPushButton* settingsButton() const { return button_; }

 private:
  void refresh();

  RemoteHostModel& host_;
  std::optional<BuildFlow> flow_;
  QLabel* symbol_;
  QLabel* text_;
  QPushButton* button_;
  ObserverList::Subscription subscription_;
};

}  // namespace quarnel
