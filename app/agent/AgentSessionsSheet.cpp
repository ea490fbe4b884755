/*
 * Lists the stored sessions that match the search and lets the user open, rename or delete them.
 * The rows are thrown away and built again whenever the search text or the model's sessions,
 * current session or status changes. Actions go to the model and don't touch the rows; the list
 * follows through the observers. The rename and delete dialogs are static and take the model and a
 * session, so they work without a sheet.
 */
#include "agent/AgentSessionsSheet.hpp"

#include "agent/AgentColours.hpp"
#include "agent/AgentSymbols.hpp"
#include "support/AlertWidth.hpp"

#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace quarnel {

AgentSessionsSheet::AgentSessionsSheet(std::shared_ptr<AgentPanelModel> model, QWidget* parent)
    : QDialog(parent), model_(std::move(model)) {
  setObjectName("agentSessionsSheet");
  setWindowModality(Qt::WindowModal);
  setWindowTitle(tr("Agent Sessions"));
  setFixedWidth(520);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(12);
  auto* title = new QLabel(tr("Agent Sessions"), this);
  QFont headline = title->font();
  headline.setBold(true);
  title->setFont(headline);
  column->addWidget(title);
  search_ = new QLineEdit(this);
  search_->setPlaceholderText(tr("Title or message"));
  search_->setAccessibleName(tr("Search"));
  search_->setClearButtonEnabled(true);
  connect(search_, &QLineEdit::textChanged, this, &AgentSessionsSheet::rebuild);
  column->addWidget(search_);

  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  scroll->setMinimumHeight(260);
  scroll->setMaximumHeight(420);
  // The text colour at 4% opacity tints the background in light and dark palettes alike. HexArgb
  // keeps the alpha: black text gives "#0a000000".
  QColor well = palette().color(QPalette::Text);
  well.setAlphaF(0.04f);
  list_ = new QWidget(scroll);
  list_->setObjectName("agentSessionsList");
  // The selector names the object set just above, so the background doesn't spread to the labels
  // and buttons inside.
  list_->setStyleSheet(QStringLiteral("#agentSessionsList { background: %1; border-radius: 8px; }")
                           .arg(well.name(QColor::HexArgb)));
  listColumn_ = new QVBoxLayout(list_);
  listColumn_->setContentsMargins(0, 4, 0, 4);
  listColumn_->setSpacing(2);
  // The stretch stays last and pushes the rows to the top; rebuild() inserts in front of it.
  listColumn_->addStretch(1);
  scroll->setWidget(list_);
  column->addWidget(scroll);
  noMatch_ = new QLabel(tr("No session matches."), this);
  AgentColours::showSecondary(noMatch_);
  column->addWidget(noMatch_);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  done_ = new QPushButton(tr("Done"), this);
  done_->setAutoDefault(false);
  connect(done_, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(done_);
  column->addLayout(buttons);

  // The callbacks capture this, so the subscriptions are held by the sheet itself.
  subscriptions_.push_back(model_->sessions.observe([this] { rebuild(); }));
  subscriptions_.push_back(model_->current.observe([this] { rebuild(); }));
  subscriptions_.push_back(model_->status.observe([this] { rebuild(); }));
  // Comes last, because rebuild() uses the search field, the list's layout and the no-match label.
  rebuild();
}

void AgentSessionsSheet::rebuild() {
  // Rows go later: a row's own button may be what changed the sessions.
  for (auto& row : rows_) {
    // The row widget is reached through its button. It leaves the layout at once, so the insert
    // positions below count new rows only, and is hidden because its deletion waits for the event
    // loop.
    auto* widget = row.open->parentWidget();
    listColumn_->removeWidget(widget);
    widget->hide();
    widget->deleteLater();
  }
  rows_.clear();
  const auto shown = AgentPanelModel::matchingSessions(model_->sessions.get(), search_->text().toStdString());
  const auto& current = model_->current.get();
  // Decides whether Open and More are enabled; a change of status rebuilds the rows and so updates
  // them.
  const bool idle = model_->status.get() == AgentPanelModel::Status::idle;
  for (const auto& session : shown) {
    auto* row = new QWidget(list_);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(10, 6, 10, 6);
    line->setSpacing(10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new QLabel(QString::fromStdString(AgentPanelModel::shownTitle(session)), row);
    QFont titleFont = title->font();
    // Without a current session no title is emphasised.
    titleFont.setWeight(current && current->id == session.id ? QFont::DemiBold : QFont::Normal);
    title->setFont(titleFont);
    // QLabel would otherwise guess the format and could render a title with tags in it as rich
    // text.
    title->setTextFormat(Qt::PlainText);
    texts->addWidget(title);
    auto* detail = new QLabel(QStringLiteral("%1  \u00B7  %2")
                                  .arg(QString::fromStdString(localDateTimeText(session.updated)), messageCount(session.turns.size())),
                              row);
    QFont caption = detail->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    detail->setFont(caption);
    AgentColours::showSecondary(detail);
    texts->addWidget(detail);
    line->addLayout(texts, 1);
    auto* open = new QPushButton(tr("Open"), row);
    open->setAutoDefault(false);
    open->setEnabled(idle);
    // The session is captured by copy: shown ends with this function, and openSession may set off
    // a rebuild that clears rows_ while the handler is still running.
    connect(open, &QPushButton::clicked, this, [this, session] {
      model_->openSession(session);
      accept();
    });
    line->addWidget(open);
    auto* more = new QToolButton(row);
    more->setAutoRaise(true);
    AgentSymbols::showIcon(more, "ellipsis.circle", AgentColours::secondaryOf);
    more->setAccessibleName(tr("More"));
    more->setToolTip(tr("More"));
    more->setPopupMode(QToolButton::InstantPopup);
    more->setStyleSheet("QToolButton::menu-indicator { image: none; }");
    more->setEnabled(idle);
    // The menu belongs to the button and goes with the row, while the dialogs it opens get the
    // sheet as parent and so outlive a rebuild.
    auto* menu = new QMenu(more);
    menu->addAction(tr("Rename\u2026"), this, [this, session] { showRename(model_, session, this); });
    menu->addAction(tr("Delete\u2026"), this, [this, session] { showDelete(model_, session, this); });
    more->setMenu(menu);
    line->addWidget(more);
    // rows_ hasn't grown yet, so its size is the new row's position: 0 for the first, 1 for the
    // second, each time before the stretch.
    listColumn_->insertWidget(int(rows_.size()), row);
    rows_.push_back({session, title, detail, open, more});
  }
  noMatch_->setVisible(shown.empty());
}

// Singular or plural is chosen from the count itself, not its formatted text. In an English locale
// 1 gives "1 message", 0 gives "0 messages" and 1234 gives "1,234 messages".
QString AgentSessionsSheet::messageCount(std::size_t count) {
  const auto number = QLocale().toString(qulonglong(count));
  return count == 1 ? tr("%1 message").arg(number) : tr("%1 messages").arg(number);
}

QInputDialog* AgentSessionsSheet::showRename(std::shared_ptr<AgentPanelModel> model, SessionStore::Session session,
                                             QWidget* parent) {
  auto* dialog = new QInputDialog(parent);
  dialog->setWindowTitle(tr("Rename Session"));
  dialog->setLabelText(tr("Title"));
  // The field gets the stored title, not the shownTitle() text that the row displays.
  dialog->setTextValue(QString::fromStdString(session.title));
  dialog->setOkButtonText(tr("Rename"));
  dialog->setWindowModality(Qt::WindowModal);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  // textValueSelected comes only when the user accepts, so cancelling changes nothing. The lambda
  // holds its own share of the model, which keeps it alive as long as the dialog.
  QObject::connect(dialog, &QInputDialog::textValueSelected, dialog,
                   [model = std::move(model), session](const QString& title) {
                     model->renameSession(session, title.toStdString());
                   });
  // open() returns at once, so the caller gets a dialog that is still showing. It deletes itself
  // on closing, and the pointer must not be used after that.
  dialog->open();
  return dialog;
}

QMessageBox* AgentSessionsSheet::showDelete(std::shared_ptr<AgentPanelModel> model, SessionStore::Session session,
                                            QWidget* parent) {
  // The question is the alert's text, so that it shows where window titles don't.
  auto* alert = new QMessageBox(QMessageBox::Warning, tr("Delete this session?"), tr("Delete this session?"),
                                QMessageBox::Cancel, parent);
  alert->setInformativeText(tr("\u201C%1\u201D and its conversation are removed from this project. Files Claude "
                               "changed stay as they are.")
                                .arg(QString::fromStdString(AgentPanelModel::shownTitle(session))));
  // The button is kept to tell it from Cancel in the handler: a click on any other button leaves
  // the session alone.
  auto* remove = alert->addButton(tr("Delete Session"), QMessageBox::DestructiveRole);
  setReadableWidth(*alert);
  alert->setWindowModality(Qt::WindowModal);
  alert->setAttribute(Qt::WA_DeleteOnClose);
  QObject::connect(alert, &QMessageBox::buttonClicked, alert,
                   [model = std::move(model), session, remove](QAbstractButton* clicked) {
                     if (clicked == remove) model->deleteSession(session);
                   });
  alert->open();
  return alert;
}

}  // namespace quarnel
