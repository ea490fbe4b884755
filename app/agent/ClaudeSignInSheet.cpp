/*
 * Builds a dialog with two pages, one for waiting on the browser and one for a failure, and
 * switches between them as the setup's sign-in state changes. The buttons only ask the setup to
 * cancel, start again or take a code; none of them hides the dialog. The state comes back through
 * follow, which picks the page, and through present, which the owning view calls to create or
 * remove the sheet. Both pages and their widgets must exist before follow first runs at the end of
 * the constructor.
 */
#include "agent/ClaudeSignInSheet.hpp"
#include "support/LinkColour.hpp"
#include "support/StatusColours.hpp"

#include "agent/AgentColours.hpp"
#include "agent/AgentSymbols.hpp"
#include "support/QtText.hpp"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace quarnel {

namespace {

QLabel* wrapping(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setWordWrap(true);
  return label;
}

}  // namespace

ClaudeSignInSheet::ClaudeSignInSheet(AgentSetup& setup, std::string origin, QWidget* parent)
    : QDialog(parent), setup_(setup), origin_(std::move(origin)) {
  setObjectName("claudeSignInSheet");
  setWindowModality(Qt::WindowModal);
  setFixedWidth(440);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->setSpacing(14);
  auto* title = new QLabel(tr("Sign In to Claude"), this);
  QFont headline = title->font();
  headline.setBold(true);
  title->setFont(headline);
  setWindowTitle(title->text());
  layout->addWidget(title);
  pages_ = new QStackedWidget(this);
  layout->addWidget(pages_);

  waiting_ = new QWidget(pages_);
  auto* waiting = new QVBoxLayout(waiting_);
  waiting->setContentsMargins(0, 0, 0, 0);
  waiting->setSpacing(14);
  auto* busyRow = new QHBoxLayout;
  busyRow->setSpacing(12);
  auto* spinner = new QProgressBar(waiting_);
  // A range of 0 to 0 turns the progress bar into a busy indicator without a value.
  spinner->setRange(0, 0);
  spinner->setFixedSize(28, 6);
  spinner->setTextVisible(false);
  busyRow->addWidget(spinner, 0, Qt::AlignVCenter);
  busyRow->addWidget(wrapping(tr("Your browser opened Claude\u2019s sign-in page. Allow access there; this window "
                                 "closes by itself when you\u2019re signed in."),
                              waiting_),
                     1);
  waiting->addLayout(busyRow);
  link_ = new QLabel(waiting_);
  link_->setTextFormat(Qt::RichText);
  link_->setOpenExternalLinks(true);
  waiting->addWidget(link_);
  auto* codeColumn = new QVBoxLayout;
  codeColumn->setSpacing(6);
  auto* codeHint = wrapping(tr("If the page shows a code instead, paste it here:"), waiting_);
  AgentColours::showSecondary(codeHint);
  codeColumn->addWidget(codeHint);
  auto* codeRow = new QHBoxLayout;
  code_ = new QLineEdit(waiting_);
  code_->setPlaceholderText(tr("Code"));
  continue_ = new QPushButton(tr("Continue"), waiting_);
  // Push buttons in a dialog are auto-default unless told otherwise, and Return in the code field
  // could then press one as well as submit. Cancel is kept out of this for the same reason.
  continue_->setAutoDefault(false);
  codeRow->addWidget(code_, 1);
  codeRow->addWidget(continue_);
  codeColumn->addLayout(codeRow);
  waiting->addLayout(codeColumn);
  auto* cancelRow = new QHBoxLayout;
  cancelRow->addStretch(1);
  cancel_ = new QPushButton(tr("Cancel"), waiting_);
  cancel_->setAutoDefault(false);
  cancelRow->addWidget(cancel_);
  waiting->addLayout(cancelRow);
  pages_->addWidget(waiting_);

  failed_ = new QWidget(pages_);
  auto* failedColumn = new QVBoxLayout(failed_);
  failedColumn->setContentsMargins(0, 0, 0, 0);
  failedColumn->setSpacing(14);
  auto* failureRow = new QHBoxLayout;
  auto* warning = new QLabel(failed_);
  AgentSymbols::showPixmap(warning, "exclamationmark.triangle.fill", AgentColours::orangeOf, 16);
  failureRow->addWidget(warning, 0, Qt::AlignTop);
  failure_ = wrapping({}, failed_);
  StatusColours::tint(failure_, StatusColours::Tone::warning);
  failureRow->addWidget(failure_, 1);
  failedColumn->addLayout(failureRow);
  auto* failedButtons = new QHBoxLayout;
  failedButtons->addStretch(1);
  close_ = new QPushButton(tr("Close"), failed_);
  close_->setAutoDefault(false);
  tryAgain_ = new QPushButton(tr("Try Again"), failed_);
  failedButtons->addWidget(close_);
  failedButtons->addWidget(tryAgain_);
  failedColumn->addLayout(failedButtons);
  pages_->addWidget(failed_);

  connect(code_, &QLineEdit::textChanged, this,
          [this](const QString& text) { continue_->setEnabled(!text.trimmed().isEmpty()); });
  // Return in the field submits whether or not Continue is enabled.
  connect(code_, &QLineEdit::returnPressed, this, &ClaudeSignInSheet::submit);
  connect(continue_, &QPushButton::clicked, this, &ClaudeSignInSheet::submit);
  connect(cancel_, &QPushButton::clicked, this, [this] { setup_.cancelSignIn(); });
  connect(close_, &QPushButton::clicked, this, [this] { setup_.cancelSignIn(); });
  // The same origin is passed again, so isShown still matches the view that owns this sheet.
  connect(tryAgain_, &QPushButton::clicked, this, [this] { setup_.startSignIn(origin_); });
  // An empty field has sent no textChanged yet, so the button's first state is set by hand.
  continue_->setEnabled(false);
  subscriptions_.push_back(setup_.signIn.observe([this] { follow(); }));
  follow();
}

// A failed run counts as shown too, since only the idle state hides the sheet. Comparing the
// origin keeps a second view from opening its own sheet for the same run.
bool ClaudeSignInSheet::isShown(const AgentSetup& setup, const std::string& origin) {
  return !std::holds_alternative<AgentSetup::SignInIdle>(setup.signIn.get()) && setup.signInOrigin.get() == origin;
}

void ClaudeSignInSheet::present(QPointer<ClaudeSignInSheet>& sheet, AgentSetup& setup, const std::string& origin,
                                QWidget* window) {
  const bool shown = isShown(setup, origin);
  // Nothing to do when the sheet is already as wanted, so repeated calls neither stack sheets nor
  // replace an open one.
  if (shown == bool(sheet)) return;
  if (!shown) {
    sheet->hide();
    // The call may come from a click inside the sheet itself, by way of cancelSignIn, so the
    // deletion waits for the event loop. The pointer is cleared by hand because it would otherwise
    // stay set until then and block the next opening.
    sheet->deleteLater();
    sheet = nullptr;
    return;
  }
  sheet = new ClaudeSignInSheet(setup, origin, window);
  sheet->open();
}

bool ClaudeSignInSheet::showsFailure() const { return pages_->currentWidget() == failed_; }

void ClaudeSignInSheet::follow() {
  const auto& state = setup_.signIn.get();
  if (const auto* failed = std::get_if<AgentSetup::SignInFailed>(&state)) {
    failure_->setText(sentenceText(failed->message));
    pages_->setCurrentWidget(failed_);
    // Try Again takes Return only while the failure page is up; the waiting page gives that up
    // again below.
    tryAgain_->setDefault(true);
    return;
  }
  tryAgain_->setDefault(false);
  pages_->setCurrentWidget(waiting_);
  const auto* waiting = std::get_if<AgentSetup::SignInWaiting>(&state);
  // Without an address, as in any state other than waiting, the link is hidden and its old text is
  // left alone.
  const bool hasAddress = waiting && waiting->url;
  link_->setVisible(hasAddress);
  // Both values go into one arg call, which replaces the markers in a single pass. With chained
  // calls, a %2F inside the address would be taken for the marker %2.
  if (hasAddress)
    LinkColour::setText(link_, QStringLiteral("<a href=\"%1\">%2</a>")
                                   .arg(fromUtf8(*waiting->url).toHtmlEscaped(), tr("Open the Sign-In Page Again")));
}

void ClaudeSignInSheet::submit() {
  const auto code = code_->text().toStdString();
  // The code is copied first, as clearing empties the field; it also sends textChanged, which
  // disables Continue until something new is typed.
  code_->clear();
  // The sheet's action returns at once; the run's state tells the outcome.
  QTimer::singleShot(0, this, [this, code] { setup_.submitSignInCode(code); });
}

// Escape arrives here. The base method is not called, so the dialog stays up until present sees
// the idle state and removes it.
void ClaudeSignInSheet::reject() { setup_.cancelSignIn(); }

void ClaudeSignInSheet::closeEvent(QCloseEvent* event) {
  // Ignoring the event keeps the window open for the same reason: the state, not the window,
  // decides when the sheet goes.
  event->ignore();
  setup_.cancelSignIn();
}

}  // namespace quarnel
