/*
 * Lays out the agent panel and keeps it in step with two sources, the panel model and the shared
 * AgentSetup. The constructor builds all the widgets, then subscribes one show function to each
 * value it depends on, and at last calls those functions once for the first state. Buttons and
 * menu entries change the model or the setup, and the display follows through the observers.
 * Approvals, questions and reverts appear as window-modal sheets, of which showSheets() keeps at
 * most one open, matched by a key to what is waiting.
 */
#include "agent/AgentPanelView.hpp"

#include "agent/AgentApprovalSheet.hpp"
#include "agent/AgentColours.hpp"
#include "agent/AgentInstallView.hpp"
#include "agent/AgentPanelRules.hpp"
#include "agent/AgentQuestionSheet.hpp"
#include "agent/AgentRevertSheet.hpp"
#include "agent/AgentSessionsSheet.hpp"
#include "agent/AgentStatusLine.hpp"
#include "agent/AgentSymbols.hpp"
#include "support/PaletteFollower.hpp"
#include "support/StatusColours.hpp"
#include "support/RelativeDateText.hpp"
#include "agent/AgentTranscriptView.hpp"
#include "agent/ClaudeSignInSheet.hpp"
#include "support/QtText.hpp"

#include <fmt/format.h>

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace quarnel {

AgentPanelView::AgentPanelView(std::shared_ptr<AgentPanelModel> model, AgentSetup& setup, Services services,
                               QWidget* parent)
    : QWidget(parent), model_(std::move(model)), setup_(setup), services_(std::move(services)) {
  setObjectName("agentPanelView");
  setBackgroundRole(QPalette::Base);
  setAutoFillBackground(true);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QWidget(this);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(10, 6, 10, 6);
  headerRow->setSpacing(8);
  sessionButton_ = new QToolButton(header);
  sessionButton_->setObjectName("agentSessionMenu");
  sessionButton_->setAutoRaise(true);
  sessionButton_->setPopupMode(QToolButton::InstantPopup);
  sessionButton_->setToolTip(tr("Start a new session, continue an earlier one, or rename or delete it"));
  sessionButton_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  auto* menu = new QMenu(sessionButton_);
  // The menu stays empty until it is about to open and is rebuilt each time, so titles and
  // relative times are current without an observer on the session list.
  connect(menu, &QMenu::aboutToShow, this, &AgentPanelView::buildSessionMenu);
  sessionButton_->setMenu(menu);
  headerRow->addWidget(sessionButton_);
  headerRow->addStretch(1);
  column->addWidget(header);
  auto* divider = new QFrame(this);
  divider->setFrameShape(QFrame::HLine);
  divider->setFrameShadow(QFrame::Plain);
  divider->setStyleSheet(QStringLiteral("color: palette(mid)"));
  column->addWidget(divider);

  stack_ = new QStackedWidget(this);
  notReady_ = new QWidget(stack_);
  notReady_->setObjectName("agentNotReady");
  auto* notReadyColumn = new QVBoxLayout(notReady_);
  notReadyColumn->setSpacing(12);
  notReadyColumn->addStretch(1);
  auto* sparkles = new QLabel(notReady_);
  AgentSymbols::showPixmap(sparkles, "sparkles", AgentColours::secondaryOf, 40);
  sparkles->setAlignment(Qt::AlignCenter);
  notReadyColumn->addWidget(sparkles);
  notReadyMessage_ = new QLabel(notReady_);
  notReadyMessage_->setWordWrap(true);
  notReadyMessage_->setAlignment(Qt::AlignCenter);
  AgentColours::showSecondary(notReadyMessage_);
  notReadyColumn->addWidget(notReadyMessage_);
  install_ = new AgentInstallView(setup_, notReady_);
  install_->setMaximumWidth(320);
  auto* installRow = new QHBoxLayout;
  installRow->addStretch(1);
  // The 1:100:1 stretch gives the view nearly all the width up to its maximum of 320; beyond that
  // the two spacers share the rest, which keeps it centred.
  installRow->addWidget(install_, 100);
  installRow->addStretch(1);
  notReadyColumn->addLayout(installRow);
  // The install view has already run its first pass by now, unheard; the showReadiness() call at
  // the end of the constructor takes account of it.
  connect(install_, &AgentInstallView::contentChanged, this, &AgentPanelView::showReadiness);
  signIn_ = new QPushButton(tr("Sign In…"), notReady_);
  // The origin marks the sign-in as this panel's. The setup is shared, so showSignIn() passes the
  // same string when it presents the sheet.
  connect(signIn_, &QPushButton::clicked, this, [this] { setup_.startSignIn(origin()); });
  checkAgain_ = new QPushButton(tr("Check Again"), notReady_);
  connect(checkAgain_, &QPushButton::clicked, this, [this] { setup_.refresh(); });
  auto* buttonRow = new QHBoxLayout;
  buttonRow->addStretch(1);
  buttonRow->addWidget(signIn_);
  buttonRow->addWidget(checkAgain_);
  buttonRow->addStretch(1);
  notReadyColumn->addLayout(buttonRow);
  auto* settings = new QToolButton(notReady_);
  settings->setText(tr("Agent Settings\u2026"));
  settings->setAutoRaise(true);
  settings->setStyleSheet("QToolButton { color: palette(link); border: none; }");
  connect(settings, &QToolButton::clicked, this, [this] {
    if (services_.openSettings) services_.openSettings();
  });
  auto* settingsRow = new QHBoxLayout;
  settingsRow->addStretch(1);
  settingsRow->addWidget(settings);
  settingsRow->addStretch(1);
  notReadyColumn->addLayout(settingsRow);
  notReadyColumn->addStretch(1);
  // A short panel (a low window, the withheld settings' line) scrolls it
  // rather than lay its lines over each other.
  notReadyPage_ = new QScrollArea(stack_);
  notReadyPage_->setFrameShape(QFrame::NoFrame);
  notReadyPage_->setWidgetResizable(true);
  notReadyPage_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  notReadyPage_->setWidget(notReady_);
  stack_->addWidget(notReadyPage_);
  transcript_ = new AgentTranscriptView(model_, services_.clock, services_.toolsEnabled, stack_);
  connect(transcript_, &AgentTranscriptView::openWaveform, this, &AgentPanelView::openWaveform);
  stack_->addWidget(transcript_);
  column->addWidget(stack_, 1);

  withheld_ = new QLabel(this);
  withheld_->setObjectName("agentWithheldSettings");
  withheld_->setWordWrap(true);
  withheld_->setContentsMargins(10, 6, 10, 6);
  StatusColours::tint(withheld_, StatusColours::Tone::caution);
  column->addWidget(withheld_);

  notice_ = new QWidget(this);
  notice_->setObjectName("agentNotice");
  notice_->setAutoFillBackground(true);
  // Tints the strip with the text colour at 8% opacity. The tint is worked out from Text and
  // written to Window, so running this again after a palette change doesn't fade the colour
  // further.
  PaletteFollower::follow(notice_, [notice = notice_] {
    QPalette palette = notice->palette();
    QColor quaternary = palette.color(QPalette::Text);
    quaternary.setAlphaF(0.08f);
    palette.setColor(QPalette::Window, quaternary);
    notice->setPalette(palette);
  });
  auto* noticeRow = new QHBoxLayout(notice_);
  noticeRow->setContentsMargins(8, 8, 8, 8);
  noticeRow->setSpacing(6);
  auto* warning = new QLabel(notice_);
  warning->setPixmap(AgentSymbols::pixmap("exclamationmark.triangle.fill", QColor(0xe6, 0xb4, 0x00), 16));
  noticeRow->addWidget(warning, 0, Qt::AlignTop);
  noticeText_ = new QLabel(notice_);
  noticeText_->setWordWrap(true);
  noticeText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  noticeRow->addWidget(noticeText_, 1);
  dismiss_ = new QToolButton(notice_);
  dismiss_->setAutoRaise(true);
  AgentSymbols::showIcon(dismiss_, "xmark", AgentColours::secondaryOf);
  dismiss_->setAccessibleName(tr("Dismiss"));
  connect(dismiss_, &QToolButton::clicked, this, [this] { model_->notice.set(std::nullopt); });
  noticeRow->addWidget(dismiss_, 0, Qt::AlignTop);
  column->addWidget(notice_);

  composer_ = new AgentComposer(model_, setup_, services_.composer, this);
  column->addWidget(composer_);
  statusLine_ = new AgentStatusLine(model_, services_.clock, this);
  column->addWidget(statusLine_);

  // Subscribed after the last widget is made, since the callbacks write to the widgets. Install
  // progress has no entry here: it arrives through the install view's contentChanged.
  subscriptions_.push_back(setup_.readiness.observe([this] { showReadiness(); }));
  subscriptions_.push_back(setup_.isChecking.observe([this] { showReadiness(); }));
  subscriptions_.push_back(setup_.signIn.observe([this] { showSignIn(); }));
  subscriptions_.push_back(setup_.signInOrigin.observe([this] { showSignIn(); }));
  subscriptions_.push_back(model_->notice.observe([this] { showNotice(); }));
  subscriptions_.push_back(model_->withheldSettings.observe([this] { showWithheldSettings(); }));
  subscriptions_.push_back(model_->transcript.observe([this] { showSheets(); }));
  subscriptions_.push_back(model_->pendingRevert.observe([this] { showSheets(); }));
  // Runs on a change of session and of status, because it sets both the title and whether the menu
  // can be opened. While the status isn't idle the button is disabled, so the session can't be
  // switched, renamed or deleted from it. No session, or one with an empty title, reads as a new
  // session.
  const auto showSession = [this] {
    const auto& current = model_->current.get();
    const auto title = current && !current->title.empty() ? fromUtf8(current->title) : tr("New Session");
    sessionButton_->setText(title);
    sessionButton_->setEnabled(model_->status.get() == AgentPanelModel::Status::idle);
  };
  subscriptions_.push_back(model_->current.observe(showSession));
  subscriptions_.push_back(model_->status.observe(showSession));
  showSession();
  showReadiness();
  showNotice();
  showWithheldSettings();
  showSheets();
  showSignIn();
}

// The sheets are children of window(), not of the panel, so the panel's own child cleanup doesn't
// reach them when it goes before the window. Deleting a null pointer does nothing, so no check is
// needed when no sign-in sheet is up.
AgentPanelView::~AgentPanelView() {
  closeSheet();
  delete signInSheet_;
}

ClaudeSignInSheet* AgentPanelView::signInSheet() const { return signInSheet_; }

// Built from the model's address, so panels with different live models have different origins, and
// one panel gives the same string for as long as it exists.
std::string AgentPanelView::origin() const { return fmt::format("panel:{}", static_cast<const void*>(model_.get())); }

void AgentPanelView::showSignIn() { ClaudeSignInSheet::present(signInSheet_, setup_, origin(), window()); }

// The first check waits until the panel is shown, so a panel that stays hidden doesn't start one.
// Once the setup has checked, showing the panel again doesn't repeat it; Check Again does.
void AgentPanelView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!setup_.hasChecked.get()) setup_.refresh();
}

// An empty message means the agent is ready and brings up the transcript. The label then keeps its
// old text, which is out of sight on the other page.
void AgentPanelView::showReadiness() {
  const auto message = AgentSetup::notReadyMessage(setup_.readiness.get());
  if (message) notReadyMessage_->setText(sentenceText(*message));
  checkAgain_->setEnabled(!setup_.isChecking.get());
  const auto& readiness = setup_.readiness.get();
  signIn_->setVisible(std::holds_alternative<AgentSetup::NotSignedIn>(readiness));
  // A running install counts by itself, so its progress stays up even if the readiness changes
  // meanwhile. A failed one shows here only while the readiness is one of the three above.
  // hasContent() then keeps an empty view from taking up room.
  const bool offersInstall = std::holds_alternative<AgentSetup::UnknownVersion>(readiness) ||
                             std::holds_alternative<AgentSetup::TooOld>(readiness) ||
                             std::holds_alternative<AgentSetup::NotInstalled>(readiness) ||
                             std::holds_alternative<AgentSetup::InstallRunning>(setup_.installState.get());
  install_->setVisible(offersInstall && install_->hasContent());
  // The cast gives both branches one type, as the two page classes don't convert to each other.
  stack_->setCurrentWidget(message ? static_cast<QWidget*>(notReadyPage_) : transcript_);
}

void AgentPanelView::showNotice() {
  const auto& notice = model_->notice.get();
  notice_->setVisible(notice.has_value());
  if (notice) noticeText_->setText(sentenceText(*notice));
}

void AgentPanelView::showWithheldSettings() {
  const auto& withheld = model_->withheldSettings.get();
  withheld_->setVisible(withheld.has_value());
  if (withheld) withheld_->setText(sentenceText(*withheld));
}

// The sheet is hidden at once but deleted later, because a click inside it can lead here: its
// answer changes the model, whose observer calls showSheets(), and the button is still emitting.
// hide() also works on the question sheet, which ignores close events. The pointer is cleared by
// hand because the object lives on until the event loop deletes it.
void AgentPanelView::closeSheet() {
  if (sheet_) {
    sheet_->hide();
    sheet_->deleteLater();
  }
  sheet_ = nullptr;
  sheetKey_.clear();
}

// Brings the open sheet in line with what is waiting. An approval goes before a revert; the
// revert's turn comes on a later call, once no approval is pending.
void AgentPanelView::showSheets() {
  const auto approval = model_->pendingApproval();
  std::string key;
  if (approval) key = "approval:" + approval->requestID;
  else if (model_->pendingRevert.get()) key = "revert";
  // The transcript can change many times while one request waits. With request 7 open, the key is
  // "approval:7" again and the sheet stays, along with answers half filled in. If the sheet has
  // gone while its request still waits, a new one is made.
  if (key == sheetKey_ && (key.empty() || sheet_)) return;
  closeSheet();
  if (key.empty()) return;
  QDialog* sheet = nullptr;
  if (approval) {
    std::optional<AgentQuestions> questions;
    // A question call whose input can't be parsed leaves this empty and gets the ordinary approval
    // sheet, so the request can still be decided.
    if (approval->call.name == "AskUserQuestion") questions = AgentQuestions::parse(approval->call.input);
    if (questions) {
      sheet = new AgentQuestionSheet(model_, *approval, std::move(*questions), window());
    } else {
      auto* approvalSheet = new AgentApprovalSheet(model_, *approval, window());
      // The content may come after the sheet has been closed and deleted; the QPointer is null by
      // then and the content is dropped.
      model_->loadApprovalContent(*approval, [sheet = QPointer(approvalSheet)](AgentApprovalContent content) {
        if (sheet) sheet->showContent(content);
      });
      sheet = approvalSheet;
    }
  } else {
    sheet = new AgentRevertSheet(model_, *model_->pendingRevert.get(), window());
  }
  // Both are stored before open(), so a call to showSheets() during opening finds the sheet in
  // place and doesn't make a second one. open() returns at once.
  sheet_ = sheet;
  sheetKey_ = key;
  sheet->open();
}

void AgentPanelView::buildSessionMenu() {
  auto* menu = sessionButton_->menu();
  menu->clear();
  menu->addAction(tr("New Session"), this, [this] { model_->newSession(); });
  if (const auto& current = model_->current.get()) {
    // Copied, since the action runs later, when the model's current session may be another one.
    const auto session = *current;
    menu->addAction(tr("Rename Session\u2026"), this,
                    [this, session] { AgentSessionsSheet::showRename(model_, session, window()); });
    menu->addAction(tr("Delete Session\u2026"), this,
                    [this, session] { AgentSessionsSheet::showDelete(model_, session, window()); });
  }
  const auto recent = AgentPanelModel::recentSessions(model_->sessions.get());
  // With no recent sessions the menu ends here, without the entry for the full list.
  if (recent.empty()) return;
  menu->addSeparator();
  menu->addSection(tr("Recent Sessions"));
  // Read once, so all the times in the menu are relative to the same moment.
  const auto now = services_.clock();
  // Qt menus take a single & as a shortcut mark and a tab as the start of the right-hand column,
  // so "R&D" is passed as "R&&D" followed by a tab and the time.
  for (const auto& session : recent) {
    // The time of the last change stands where a shortcut would.
    const auto text = fromUtf8(AgentPanelModel::shownTitle(session)).replace('&', "&&") + '\t' +
                      fromUtf8(relativeDateText(session.updated, now));
    menu->addAction(text, this, [this, session] { model_->openSession(session); });
  }
  menu->addSeparator();
  menu->addAction(tr("Show All Sessions\u2026"), this, &AgentPanelView::showAllSessions);
}

AgentSessionsSheet* AgentPanelView::sessionsSheet() const { return sessionsSheet_; }

void AgentPanelView::showAllSessions() {
  // The QPointer turns null when the closed sheet is deleted through WA_DeleteOnClose, so this
  // blocks a second sheet but not a later one.
  if (sessionsSheet_) return;
  auto* sheet = new AgentSessionsSheet(model_, window());
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sessionsSheet_ = sheet;
  sheet->open();
}

// The name comes from the transcript and is resolved against the project root first. A name that
// is turned down becomes the notice's text, and nothing is opened.
void AgentPanelView::openWaveform(const QString& named) {
  const auto file = AgentPanelRules::waveformFile(named.toStdString(), model_->root());
  if (!file) {
    model_->notice.set(file.error());
    return;
  }
  if (services_.openFile) services_.openFile(*file);
}

}  // namespace quarnel
