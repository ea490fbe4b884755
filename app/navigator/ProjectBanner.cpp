/*
 * Shows one of a few states drawn from four observed values of the model: the folder tree, the
 * project, its error and its note. Any change of them runs showState, which sets every part anew,
 * so the order in which they change doesn't matter. The button only sets a flag in the model.
 */
#include "navigator/ProjectBanner.hpp"

#include "navigator/NavigatorSymbols.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quarnel {

ProjectBanner::ProjectBanner(WorkspaceContext& model, QWidget* parent) : QWidget(parent), model_(model) {
  setObjectName("projectBanner");
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::AlternateBase);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(10, 10, 10, 10);
  layout->setSpacing(6);
  auto* line = new QHBoxLayout;
  icon_ = new QLabel(this);
  icon_->setPixmap(navigatorSymbol("exclamationmark.triangle").pixmap(16, 16));
  text_ = new QLabel(this);
  text_->setWordWrap(true);
  text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  line->addWidget(icon_, 0, Qt::AlignTop);
  line->addWidget(text_, 1);
  setUp_ = new QPushButton(tr("Set Up as Project…"), this);
  layout->addLayout(line);
  layout->addWidget(setUp_, 0, Qt::AlignLeft);
  connect(setUp_, &QPushButton::clicked, this, [this] { model_.isProjectSetupPresented.set(true); });
  subscriptions_.push_back(model_.tree.observe([this] { showState(); }));
  subscriptions_.push_back(model_.projectError.observe([this] { showState(); }));
  subscriptions_.push_back(model_.project.observe([this] { showState(); }));
  subscriptions_.push_back(model_.projectNote.observe([this] { showState(); }));
  showState();
}

// isHidden tells whether the banner itself was hidden, so the text is also given while the window
// around it isn't shown yet.
QString ProjectBanner::text() const { return isHidden() ? QString() : text_->text(); }

void ProjectBanner::showState() {
  // Nothing to say before the folder has been read, nor for a project
  // unless it was chosen among several.
  const auto& note = model_.projectNote.get();
  if (model_.project.get()) {
    setVisible(note.has_value());
    // Set explicitly, because the state without project or error hides the icon.
    icon_->setVisible(true);
    text_->setText(note ? QString::fromStdString(*note) : QString());
    setUp_->setVisible(false);
    return;
  }
  // Without a project, an error is shown with the icon and no button; without an error, the offer
  // is shown with the button and no icon.
  setVisible(model_.tree.get().has_value());
  const auto& error = model_.projectError.get();
  icon_->setVisible(error.has_value());
  text_->setText(error ? QString::fromStdString(*error) : tr("This folder isn't a project yet."));
  setUp_->setVisible(!error);
}

}  // namespace quarnel
