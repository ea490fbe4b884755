/*
 * Shows the model's draft, attachments and agent state in a message box, and turns what the user
 * does there into calls on the model. Data runs in a circle: a widget's signal writes to the
 * model, the model's observers call refresh(), showDraft() or showAttachments(), and these put the
 * model's values back into the widgets. Two guards, showingDraft_ and a signal blocker on the plan
 * switch, keep that write-back from being taken for user input. The entries of Services are
 * optional, and each is tested before it is called.
 */
#include "agent/AgentComposer.hpp"

#include "agent/AgentColours.hpp"
#include "agent/AgentPanelRules.hpp"
#include "agent/AgentSymbols.hpp"
#include "support/PaletteFollower.hpp"
#include "support/QtText.hpp"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

namespace quarnel {

namespace {

using Status = AgentPanelModel::Status;


// A round button drawing a symbol on a filled circle.
class RoundButton final : public QToolButton {
 public:
  RoundButton(std::string symbol, QWidget* parent) : QToolButton(parent), symbol_(std::move(symbol)) {
    setFixedSize(28, 28);
    setCursor(Qt::PointingHandCursor);
  }
  // Both colours are set from outside by refresh(), which then calls update(), since assigning a
  // field repaints nothing.
  QColor fill;
  QColor ink;

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawEllipse(rect().adjusted(0, 0, -1, -1));
    // A 14 pixel symbol with 7 pixels on each side fills the button's fixed 28, so the three
    // numbers change together.
    painter.drawPixmap(QRect(7, 7, 14, 14), AgentSymbols::pixmap(symbol_, ink, 14));
  }

 private:
  std::string symbol_;
};

std::optional<std::string> clipboardData(const QMimeData* data, const char* type) {
  if (!data || !data->hasFormat(type)) return std::nullopt;
  const auto bytes = data->data(type);
  // The length is passed along because image data contains zero bytes, at which a plain C string
  // would end.
  return std::string(bytes.constData(), std::size_t(bytes.size()));
}

}  // namespace

// The setup is held by reference, unlike the shared model, so it must outlive the composer.
AgentComposer::AgentComposer(std::shared_ptr<AgentPanelModel> model, AgentSetup& setup, Services services,
                             QWidget* parent)
    : QFrame(parent), model_(std::move(model)), setup_(setup), services_(std::move(services)) {
  setObjectName("agentComposer");
  setAcceptDrops(true);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(12, 8, 12, 6);
  auto* card = new QFrame(this);
  card->setObjectName("agentComposerCard");
  card->setStyleSheet(QStringLiteral("#agentComposerCard { background: palette(base); border: 1px solid palette(mid); "
                                     "border-radius: 16px; }"));
  outer->addWidget(card);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  chipsArea_ = new QScrollArea(card);
  chipsArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  chipsArea_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  chipsArea_->setFrameShape(QFrame::NoFrame);
  chipsArea_->setWidgetResizable(true);
  chipsArea_->setFixedHeight(46);
  chipsArea_->setStyleSheet("background: transparent;");
  chips_ = new QWidget(chipsArea_);
  chipsLayout_ = new QHBoxLayout(chips_);
  chipsLayout_->setContentsMargins(10, 10, 10, 0);
  chipsLayout_->setSpacing(6);
  chipsArea_->setWidget(chips_);
  column->addWidget(chipsArea_);

  field_ = new QPlainTextEdit(card);
  field_->setObjectName("agentDraft");
  field_->setFrameShape(QFrame::NoFrame);
  field_->setStyleSheet("background: transparent;");
  // Tab moves on to the next widget instead of typing a tab into the message.
  field_->setTabChangesFocus(true);
  const int line = field_->fontMetrics().lineSpacing();
  // The field is between three and twelve lines high, and never lower than 60 pixels. A line
  // spacing of 17 gives 63 to 216; with 15 the minimum would be 57, so 60 applies.
  field_->setMinimumHeight(std::max(60, 3 * line + 12));
  field_->setMaximumHeight(12 * line + 12);
  field_->installEventFilter(this);
  auto* fieldRow = new QHBoxLayout;
  fieldRow->setContentsMargins(14, 12, 14, 0);
  fieldRow->addWidget(field_);
  column->addLayout(fieldRow);

  auto* toolbar = new QHBoxLayout;
  toolbar->setContentsMargins(10, 8, 10, 8);
  toolbar->setSpacing(10);
  plan_ = new QToolButton(card);
  plan_->setObjectName("agentPlanToggle");
  plan_->setCheckable(true);
  plan_->setText(tr("Plan First"));
  plan_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  plan_->setAutoRaise(true);
  plan_->setToolTip(tr("Claude proposes a plan and waits for your OK before it changes files"));
  connect(plan_, &QToolButton::toggled, this, [this](bool on) { model_->isPlanMode.set(on); });
  attach_ = new QToolButton(card);
  attach_->setObjectName("agentAttach");
  attach_->setAutoRaise(true);
  AgentSymbols::showIcon(attach_, "paperclip", AgentColours::secondaryOf);
  attach_->setPopupMode(QToolButton::InstantPopup);
  attach_->setStyleSheet("QToolButton::menu-indicator { image: none; }");
  attach_->setToolTip(tr("Attach an image or a file for Claude, or drop it on the message field"));
  attachMenu_ = new QMenu(attach_);
  attachMenu_->addAction(tr("Attach Files\u2026"), this, [this] {
    // Without a chooser the menu entry does nothing, and a cancelled choice leaves the attachments
    // as they are.
    if (!services_.chooseFiles) return;
    const auto files = services_.chooseFiles(this);
    if (files.isEmpty()) return;
    std::vector<std::filesystem::path> paths;
    for (const auto& file : files) paths.emplace_back(file.toStdString());
    model_->attach(std::move(paths));
  });
  pasteImage_ = attachMenu_->addAction(tr("Paste Image"), this, [this] {
    // The clipboard is read again at the click, as it may have changed since the menu opened. A
    // format that isn't there goes to the model as nullopt.
    const auto* data = QApplication::clipboard()->mimeData();
    model_->pasteImage(clipboardData(data, "image/png"), clipboardData(data, "image/tiff"));
  });
  // The entry is enabled or disabled each time the menu opens, so nothing has to watch the
  // clipboard in between.
  connect(attachMenu_, &QMenu::aboutToShow, this, [this] {
    const auto* data = QApplication::clipboard()->mimeData();
    pasteImage_->setEnabled(data && (data->hasFormat("image/png") || data->hasFormat("image/tiff")));
  });
  attach_->setMenu(attachMenu_);

  auto* send = new RoundButton("arrow.up", card);
  send->setObjectName("agentSend");
  send->setToolTip(tr("Send (Ctrl+Return)"));
  // Kept as a plain QToolButton, but refresh() casts send_ and stop_ back to RoundButton, so both
  // must stay that type.
  send_ = send;
  connect(send_, &QToolButton::clicked, this, &AgentComposer::sendDraft);
  auto* stop = new RoundButton("stop.fill", card);
  stop->setObjectName("agentStop");
  stop_ = stop;
  connect(stop_, &QToolButton::clicked, this, &AgentComposer::requestStop);
  toolbar->addWidget(plan_);
  toolbar->addWidget(attach_);
  toolbar->addStretch(1);
  // Beside the send button: why a typed message can't go out yet.
  sendBlocked_ = new QLabel(card);
  sendBlocked_->setObjectName("agentSendBlocked");
  QFont small = sendBlocked_->font();
  small.setPointSizeF(small.pointSizeF() - 1);
  sendBlocked_->setFont(small);
  sendBlocked_->setForegroundRole(QPalette::PlaceholderText);
  // Two lines rather than cut off in a narrow panel.
  sendBlocked_->setWordWrap(true);
  sendBlocked_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  toolbar->addWidget(sendBlocked_, 3);
  toolbar->addWidget(stop_);
  toolbar->addWidget(send_);
  column->addLayout(toolbar);

  // The shortcuts act only while their button shows.
  sendShortcut_ = new QAction(this);
  sendShortcut_->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Return), QKeySequence(Qt::CTRL | Qt::Key_Enter)});
  // Send works while the focus is in the composer or a widget inside it, usually the field. Stop,
  // below, works from anywhere in the window.
  sendShortcut_->setShortcutContext(Qt::WidgetWithChildrenShortcut);
  connect(sendShortcut_, &QAction::triggered, this, [this] {
    // An action's shortcut knows nothing of the button, so both states are checked here. Stop
    // needs only the first check, as refresh() hides it but never disables it.
    if (send_->isVisible() && send_->isEnabled()) sendDraft();
  });
  addAction(sendShortcut_);
  stopShortcut_ = new QAction(this);
  stopShortcut_->setShortcut(QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Period));
  stopShortcut_->setShortcutContext(Qt::WindowShortcut);
  connect(stopShortcut_, &QAction::triggered, this, [this] {
    if (stop_->isVisible()) requestStop();
  });
  addAction(stopShortcut_);

  connect(field_, &QPlainTextEdit::textChanged, this, [this] {
    // showDraft() changes the field too, and that text came from the model, so it isn't written
    // back.
    if (showingDraft_) return;
    model_->draft.set(field_->toPlainText().toStdString());
  });
  // A typed character comes back here through the model. showDraft() then finds the field already
  // equal and leaves it and the caret alone, while refresh() works out anew whether Send is
  // enabled.
  subscriptions_.push_back(model_->draft.observe([this] {
    showDraft();
    refresh();
  }));
  subscriptions_.push_back(model_->attachments.observe([this] {
    showAttachments();
    refresh();
  }));
  subscriptions_.push_back(model_->status.observe([this] { refresh(); }));
  subscriptions_.push_back(model_->isPlanMode.observe([this] { refresh(); }));
  // The transcript changes with every streamed token; only its first turn
  // changes what the composer shows (the prompt's title).
  subscriptions_.push_back(model_->transcript.observe([this] {
    // hasTurns_ holds what refresh() saw last, so this passes when the first turn arrives and
    // again if the turns are emptied, but not for the tokens in between.
    if (hasTurns_ != !model_->transcript->turns.empty()) refresh();
  }));
  subscriptions_.push_back(setup_.readiness.observe([this] { refresh(); }));
  showDraft();
  showAttachments();
  // The plan toggle's and the round buttons' colours come from the palette.
  PaletteFollower::follow(this, [this] { refresh(); });
}

// subscriptions_ is declared last and therefore destroyed first, while model_ and services_, which
// the observers use, still exist.
AgentComposer::~AgentComposer() = default;

bool AgentComposer::isReady() const { return std::holds_alternative<AgentSetup::Ready>(setup_.readiness.get()); }

// Leaves out whether the agent is busy; refresh() hides Send in that case.
bool AgentComposer::canSend() const {
  return AgentPanelRules::canSend(isReady(), model_->draft.get(), model_->attachments->size());
}

// Works out each state afresh from the model and the setup and keeps only hasTurns_ between calls,
// so any observer can call it, in any order and as often as needed.
void AgentComposer::refresh() {
  const bool ready = isReady();
  const auto status = model_->status.get();
  const bool busy = status != Status::idle;
  // The draft stays editable whatever the agent's state: what is typed is
  // kept, and the line beside Send says why it can't go out yet.
  const auto blocked = AgentSetup::sendBlockedReason(setup_.readiness.get());
  sendBlocked_->setText(blocked ? fromUtf8(*blocked) : QString());
  sendBlocked_->setVisible(blocked.has_value() && !busy);
  hasTurns_ = !model_->transcript->turns.empty();
  field_->setPlaceholderText(fromUtf8(std::string(AgentPanelRules::promptTitle(hasTurns_))));
  plan_->setEnabled(!busy);
  {
    // setChecked() would emit toggled and set the model's plan mode from inside its own observer.
    // The block ends with the braces, so the user's next click is heard again. The icon below
    // reads isChecked(), so it has to come after this.
    const QSignalBlocker block(plan_);
    plan_->setChecked(model_->isPlanMode.get());
  }
  plan_->setIcon(AgentSymbols::icon("list.bullet.clipboard",
                                    plan_->isChecked() ? palette().color(QPalette::Highlight) : AgentColours::secondary(*this)));
  // The same condition that acceptDrop() applies, so the menu and a drop take files at the same
  // times.
  attach_->setEnabled(ready && !busy);
  send_->setVisible(!busy);
  stop_->setVisible(busy);
  const bool sendable = canSend();
  send_->setEnabled(sendable);
  auto* send = static_cast<RoundButton*>(send_);
  QColor grey = AgentColours::secondary(*this);
  // setAlphaF() replaces the alpha and doesn't multiply it: the secondary colour's 0.62 becomes
  // 0.15. The symbol on top keeps 0.62 and stays visible on the faint circle.
  grey.setAlphaF(0.15f);
  send->fill = sendable ? palette().color(QPalette::Highlight) : grey;
  send->ink = sendable ? QColor(Qt::white) : AgentColours::secondary(*this);
  auto* stop = static_cast<RoundButton*>(stop_);
  QColor primary = palette().color(QPalette::Text);
  // While stopping, the button only looks fainter. It stays enabled, since a second press is how
  // the user ends the agent at once.
  primary.setAlphaF(status == Status::stopping ? 0.35f : 0.8f);
  stop->fill = primary;
  stop->ink = palette().color(QPalette::Base);
  stop_->setToolTip(status == Status::stopping ? tr("Stop the agent now")
                                               : tr("Stop the agent (press again to end it at once)"));
  send_->update();
  stop_->update();
}

void AgentComposer::showDraft() {
  const QString draft = fromUtf8(model_->draft.get());
  // Setting equal text again would move the caret and clear the undo history at each keystroke.
  if (field_->toPlainText() == draft) return;
  showingDraft_ = true;
  field_->setPlainText(draft);
  // setPlainText() leaves the caret at the start. textCursor() returns a copy, so the moved cursor
  // has to be set again to take effect.
  auto cursor = field_->textCursor();
  cursor.movePosition(QTextCursor::End);
  field_->setTextCursor(cursor);
  showingDraft_ = false;
}

void AgentComposer::showAttachments() {
  // Rebuilds the whole row. The stretch at its end is an item without a widget, for which widget()
  // gives null and the first delete does nothing.
  while (auto* item = chipsLayout_->takeAt(0)) {
    delete item->widget();
    delete item;
  }
  const auto& attachments = model_->attachments.get();
  chipsArea_->setVisible(!attachments.empty());
  for (const auto& attachment : attachments) {
    auto* chip = new QFrame(chips_);
    chip->setObjectName("agentChip");
    chip->setStyleSheet("#agentChip { background: rgba(128,128,128,0.18); border-radius: 12px; }");
    auto* row = new QHBoxLayout(chip);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(6);
    // Optional: an attachment without a path shows its name as the tool tip, counts as no folder
    // and gets no button for adding it to the project.
    const auto url = attachment.url;
    chip->setToolTip(url ? fromUtf8(url->string()) : fromUtf8(attachment.name));
    auto* thumbnail = new QLabel(chip);
    QPixmap picture;
    if (const auto* image = std::get_if<AgentAttachment::Image>(&attachment.kind)) {
      QImage decoded;
      // Data that can't be decoded leaves the picture null, and the chip falls back to a symbol
      // below. Scaling by expanding makes the shorter side 28, so a 400 by 200 image becomes 56 by
      // 28.
      if (decoded.loadFromData(reinterpret_cast<const uchar*>(image->data.data()), int(image->data.size())))
        picture = QPixmap::fromImage(decoded.scaled(28, 28, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation));
    }
    const bool isFolder = url && QFileInfo(fromUtf8(url->string())).isDir();
    if (picture.isNull()) AgentSymbols::showPixmap(thumbnail, isFolder ? "folder" : "doc.text", AgentColours::secondaryOf, 16);
    else thumbnail->setPixmap(picture);
    row->addWidget(thumbnail);
    auto* name = new QLabel(chip);
    const QString shown = fromUtf8(attachment.name);
    name->setText(name->fontMetrics().elidedText(shown, Qt::ElideMiddle, 140));
    row->addWidget(name);
    // The order matters: each function is tested before its call, because calling an empty
    // std::function throws. isInsideProject is asked only once a project is there.
    if (url && services_.hasProject && services_.hasProject() && services_.isInsideProject &&
        AgentPanelRules::canAddToProject(*url, isFolder, services_.isInsideProject(*url))) {
      auto* add = new QToolButton(chip);
      add->setObjectName("agentAddToProject");
      add->setText(tr("Add to Project\u2026"));
      add->setAutoRaise(true);
      // The path is copied into the handler, as url ends with this turn of the loop. The id for
      // the remove button is copied likewise.
      connect(add, &QToolButton::clicked, this, [this, path = *url] {
        if (services_.addToProject) services_.addToProject(path);
      });
      row->addWidget(add);
    }
    auto* remove = new QToolButton(chip);
    remove->setObjectName("agentRemoveAttachment");
    remove->setAutoRaise(true);
    AgentSymbols::showIcon(remove, "xmark.circle.fill", AgentColours::secondaryOf);
    remove->setAccessibleName(tr("Remove ") + shown);
    connect(remove, &QToolButton::clicked, this, [this, id = attachment.id] { model_->removeAttachment(id); });
    row->addWidget(remove);
    chipsLayout_->addWidget(chip);
  }
  // Takes up the spare width, so that the chips sit at the left in their own size.
  chipsLayout_->addStretch(1);
}

void AgentComposer::insertLineBreak() {
  // The field's selection is the range replaced; the caret lands after the break.
  auto cursor = field_->textCursor();
  cursor.insertText(QStringLiteral("\n"));
  field_->setTextCursor(cursor);
}

void AgentComposer::sendDraft() { model_->sendDraft(); }

// A first and a second press make the same call; telling them apart is left to the model.
void AgentComposer::requestStop() { model_->interrupt(); }

bool AgentComposer::acceptDrop(const QStringList& paths) {
  // Takes all paths or none. On false nothing has been attached, and dropEvent() ignores the drop.
  if (!isReady() || model_->status.get() != Status::idle || paths.isEmpty()) return false;
  std::vector<std::filesystem::path> files;
  for (const auto& path : paths) files.emplace_back(path.toStdString());
  model_->attach(std::move(files));
  return true;
}

// Sees the field's keys before the field does; true swallows the key, false lets it through. Shift
// is tested first, so Ctrl+Shift+Return also breaks the line, while Return alone sends. The
// keypad's Enter arrives as a key of its own and is treated alike.
bool AgentComposer::eventFilter(QObject* watched, QEvent* event) {
  if (watched == field_ && event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      if (key->modifiers() & Qt::ShiftModifier) {
        insertLineBreak();
        return true;
      }
      if (key->modifiers() & Qt::ControlModifier) return false;  // the send shortcut
      sendDraft();
      return true;
    }
  }
  return QFrame::eventFilter(watched, event);
}

void AgentComposer::dragEnterEvent(QDragEnterEvent* event) {
  // Any link is let in at this point, web addresses included. dropEvent() keeps the local files,
  // and a drop without one gives an empty list that acceptDrop() refuses.
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void AgentComposer::dropEvent(QDropEvent* event) {
  QStringList paths;
  for (const auto& url : event->mimeData()->urls())
    if (url.isLocalFile()) paths << url.toLocalFile();
  if (acceptDrop(paths)) event->acceptProposedAction();
  else event->ignore();
}

void AgentComposer::mousePressEvent(QMouseEvent* event) {
  // A press on the space around the field also lets the user type at once.
  field_->setFocus();
  QFrame::mousePressEvent(event);
}

}  // namespace quarnel
