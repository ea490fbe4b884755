/*
 * Shows a BoardStatus as a toolbar button and turns the user's menu choices into calls on the
 * project's board model. Observed model changes ask redraw_ for a refresh, which computes a new
 * status and redraws only when it differs from shown_. The menu is filled from shown_ right after
 * a refresh, so its entries agree with the button's text.
 */
#include "build/BoardStatusButton.hpp"

#include "build/BuildLook.hpp"
#include "workspace/LivePinsModel.hpp"
#include "workspace/ProjectBoardModel.hpp"

#include <QAction>
#include <QMenu>

namespace quarnel {

BoardStatusButton::BoardStatusButton(std::shared_ptr<WorkspaceContext> model, ProjectBoardModel& projectBoard,
                                     LivePinsModel& livePins, QWidget* parent)
    : QToolButton(parent),
      model_(std::move(model)),
      projectBoard_(projectBoard),
      livePins_(livePins),
      menu_(new QMenu(this)),
      redraw_(std::make_unique<DeferredCall>(this, [this] { refresh(); })) {
  setObjectName("boardStatus");
  setToolButtonStyle(Qt::ToolButtonTextOnly);
  setAutoRaise(true);
  setPopupMode(QToolButton::InstantPopup);
  setMenu(menu_);
  // The menu is made as it opens, from the model as it is then.
  connect(menu_, &QMenu::aboutToShow, this, [this] {
    refresh();
    fillMenu();
  });
  const auto later = [this] { redraw_->request(); };
  auto& m = *model_;
  // subscriptions_ is declared after redraw_ and is therefore destroyed before it, while the
  // object these callbacks use still exists.
  for (auto* field : {&projectBoard_.boardChoiceRevision, &m.devicesRevision})
    subscriptions_.push_back(field->observe(later));
  subscriptions_.push_back(m.project.observe(later));
  subscriptions_.push_back(projectBoard_.identifyingDevice.observe(later));
  subscriptions_.push_back(projectBoard_.identifyingOverWiFi.observe(later));
  subscriptions_.push_back(m.isProgramming.observe(later));
  refresh();
}

// Defined here because the header only declares DeferredCall, and the unique_ptr needs the
// complete type to delete it.
BoardStatusButton::~BoardStatusButton() = default;

void BoardStatusButton::refresh() {
  const auto& file = model_->project.get();
  // Set before the early return below, because the project can gain or lose its programmer without
  // the status being different.
  setVisible(file && file->project.programmer);
  auto status = BoardStatus::of(*model_, projectBoard_, livePins_);
  // drawn_ covers the first call: a status equal to the default shown_ would otherwise leave the
  // button without text.
  if (drawn_ && status == shown_) return;
  shown_ = std::move(status);
  drawn_ = true;
  setText(symbolGlyph(shown_.symbol) + "  " + qText(shown_.title));
  setToolTip(qText(shown_.help));
  setPopupMode(shown_.isMenu ? QToolButton::InstantPopup : QToolButton::DelayedPopup);
  // Taking the menu off the button does not delete it; menu_ remains a child and is attached again
  // when a status needs it.
  setMenu(shown_.isMenu ? menu_ : nullptr);
  QPalette palette = this->palette();
  // The tone is taken from a fresh palette, not from the one changed here, so repeated refreshes
  // do not build on each other.
  palette.setColor(QPalette::ButtonText, toneColor(BuildPresentation::Tone::secondary, QPalette()));
  setPalette(palette);
}

// Builds the entries for the kind of status shown. A kind with nothing to offer leaves the menu
// empty.
void BoardStatusButton::fillMenu() {
  menu_->clear();
  using Kind = BoardStatus::Kind;
  switch (shown_.kind) {
    case Kind::usbBoard:
      addIdentifySection(*menu_);
      addThroughSection(*menu_);
      break;
    case Kind::adapter: {
      auto* identify = menu_->addAction(tr("Identify Chip"), this, [this] { projectBoard_.identifyOverWiFi(); });
      identify->setObjectName("identifyChip");
      identify->setEnabled(shown_.canIdentify);
      addThroughSection(*menu_);
      break;
    }
    case Kind::whichWay:
      // Each action keeps a copy of its route, since a refresh may replace shown_ while the menu
      // is open.
      for (const auto& route : shown_.ways)
        menu_->addAction(qText(route.targetText()), this, [this, route] { projectBoard_.chooseNetworkRoute(route); });
      break;
    case Kind::networkBoard: addThroughSection(*menu_); break;
    case Kind::whichBoard: addIdentifySection(*menu_); break;
    case Kind::nothing: break;
  }
}

void BoardStatusButton::addIdentifySection(QMenu& menu) {
  // Without a detected device the whole section is left out, including the switch for automatic
  // identification.
  if (!shown_.detected) return;
  const auto device = shown_.detected->device;
  for (const auto& candidate : shown_.candidates) {
    // Board and device are copied for the same reason as the routes: the action must not depend on
    // shown_ staying as it is.
    auto* action = menu.addAction(qText(candidate.title), this, [this, board = candidate.board, device] {
      projectBoard_.chooseBoardDevice(board, device);
    });
    action->setCheckable(true);
    action->setChecked(candidate.checked);
  }
  if (!shown_.candidates.empty()) menu.addSeparator();
  auto* identify = menu.addAction(tr("Identify Chip"), this,
                                  [this, detected = *shown_.detected] { projectBoard_.identifyChip(detected, false); });
  identify->setObjectName("identifyChip");
  identify->setEnabled(shown_.canIdentify);
  auto* automatic = menu.addAction(tr("Identify New Boards Automatically"));
  automatic->setObjectName("identifyAutomatically");
  automatic->setCheckable(true);
  // Checked before toggled is connected, so that filling the menu does not change the setting.
  automatic->setChecked(shown_.identifiesAutomatically);
  connect(automatic, &QAction::toggled, this, [this](bool on) {
    // The setting is written before autoIdentifyBoards is called, and the call follows for
    // switching off as well as on.
    projectBoard_.setIdentifyBoardsAutomatically(on);
    projectBoard_.autoIdentifyBoards();
  });
}

void BoardStatusButton::addThroughSection(QMenu& menu) {
  // With no ways to list, neither the separator nor the title is added.
  if (shown_.through.empty()) return;
  menu.addSeparator();
  menu.addSection(tr("Program Through"));
  for (const auto& way : shown_.through) {
    auto* action =
        menu.addAction(qText(way.title), this, [this, route = way.route] { projectBoard_.chooseNetworkRoute(route); });
    action->setCheckable(true);
    action->setChecked(way.checked);
  }
}

}  // namespace quarnel
