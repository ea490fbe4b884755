/*
 * Builds the sheet that puts one tool call to the user, in two stages. The constructor lays out a
 * loading line, the reason field and the buttons, so the call can be answered before its content
 * is there. showContent() then puts a header on top, swaps the loading line for a body that suits
 * the kind of content, and decides which optional buttons show. The buttons only hand the
 * request's id to the model; they don't hide the sheet themselves.
 */
#include "agent/AgentApprovalSheet.hpp"

#include "support/StatusColours.hpp"

#include "agent/AgentColours.hpp"
#include "agent/AgentDiffView.hpp"
#include "agent/AgentPanelRules.hpp"
#include "agent/AgentSymbols.hpp"
#include "agent/AgentToolLabel.hpp"
#include "support/QtText.hpp"

#include <QCloseEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quarnel {

namespace {

// A read-only monospaced box as high as its text, up to `limit`.
QPlainTextEdit* textBox(const std::string& text, int limit, bool body, QWidget* parent) {
  auto* box = new QPlainTextEdit(fromUtf8(text), parent);
  box->setReadOnly(true);
  box->setFrameShape(QFrame::NoFrame);
  box->setStyleSheet("QPlainTextEdit { background: rgba(128,128,128,0.08); border-radius: 10px; padding: 6px; }");
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  if (!body) font.setPointSizeF(font.pointSizeF() * 0.95);
  box->setFont(font);
  // The height counts line breaks, not wrapped lines: a long line that wraps makes the box scroll,
  // not grow. With a line spacing of 17, "a\nb" gives 2 * 17 + 24 = 58 pixels, while twelve lines
  // would need 228 and stop at a limit of 220. Empty text still gets one line, and a trailing line
  // break counts as one more.
  const int lines = std::max<int>(1, int(std::count(text.begin(), text.end(), '\n')) + 1);
  box->setFixedHeight(std::min(limit, lines * box->fontMetrics().lineSpacing() + 24));
  return box;
}

}  // namespace

AgentApprovalSheet::AgentApprovalSheet(std::shared_ptr<AgentPanelModel> model, AgentPanelModel::Approval approval,
                                       QWidget* parent)
    : QDialog(parent), model_(std::move(model)), approval_(std::move(approval)) {
  setObjectName("agentApprovalSheet");
  // Blocks the parent window only. Modality has to be set before the sheet is shown, as Qt ignores
  // a change on a visible window.
  setWindowModality(Qt::WindowModal);
  setWindowFlag(Qt::WindowCloseButtonHint, false);
  setFixedWidth(640);
  setMaximumHeight(640);
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(20, 20, 20, 20);
  layout_->setSpacing(14);
  auto* loading = new QLabel(tr("Reading the change\u2026"), this);
  // body_ holds the loading line from the start, so showContent() has a widget whose place in the
  // layout it can take.
  body_ = loading;
  layout_->addWidget(loading);

  reason_ = new QLineEdit(this);
  reason_->setObjectName("agentDenyReason");
  reason_->setPlaceholderText(fromUtf8(std::string(AgentApprovalContent::reasonPlaceholder)));
  layout_->addWidget(reason_);

  auto* buttons = new QHBoxLayout;
  deny_ = new QPushButton(tr("Deny"), this);
  allow_ = new QPushButton(tr("Allow"), this);
  // Return presses Allow. The other buttons give up autoDefault, because a focused button that has
  // it would become the default in Allow's place.
  allow_->setDefault(true);
  allow_->setAutoDefault(true);
  deny_->setAutoDefault(false);
  session_ = new QPushButton(this);
  session_->setAutoDefault(false);
  // Hidden explicitly, since a child that isn't would appear together with the sheet. Its title is
  // empty until showContent() sets one.
  session_->hide();
  buttons->addWidget(deny_);
  buttons->addStretch(1);
  buttons->addWidget(session_);
  buttons->addWidget(allow_);
  layout_->addLayout(buttons);
  auto* sessionRow = new QHBoxLayout;
  everything_ = new QPushButton(fromUtf8(std::string(AgentApprovalContent::everythingTitle)), this);
  everything_->setObjectName("agentAllowEverything");
  everything_->setAutoDefault(false);
  everything_->setFlat(true);
  AgentSymbols::showIcon(everything_, "checkmark.shield", AgentColours::secondaryOf);
  everything_->setToolTip(fromUtf8(std::string(AgentApprovalContent::everythingHelp)));
  everything_->hide();
  sessionRow->addStretch(1);
  sessionRow->addWidget(everything_);
  layout_->addLayout(sessionRow);

  // The handlers capture a copy of the id, so each answer names the request this sheet was made
  // for. The reason is read at the click, not here, and goes out with a refusal alone.
  const auto id = approval_.requestID;
  connect(deny_, &QPushButton::clicked, this, [this, id] { model_->deny(id, reason_->text().toStdString()); });
  connect(allow_, &QPushButton::clicked, this, [this, id] { model_->approve(id, false); });
  connect(session_, &QPushButton::clicked, this, [this, id] { model_->approve(id, true); });
  connect(everything_, &QPushButton::clicked, this, [this, id] { model_->allowEverything(id); });
}

void AgentApprovalSheet::showContent(const AgentApprovalContent& content) {
  content_ = content;
  setWindowTitle(fromUtf8(content.title));

  auto* header = new QWidget(this);
  auto* headerRow = new QHBoxLayout(header);
  headerRow->setContentsMargins(0, 0, 0, 0);
  headerRow->setSpacing(10);
  auto* symbol = new QLabel(header);
  AgentSymbols::showPixmap(symbol, AgentToolLabel::icon(approval_.call.name), AgentColours::secondaryOf, 28);
  headerRow->addWidget(symbol);
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  auto* title = new QLabel(fromUtf8(content.title), header);
  title->setObjectName("agentApprovalTitle");
  QFont headline = title->font();
  headline.setBold(true);
  title->setFont(headline);
  titles->addWidget(title);
  if (approval_.call.name != "Bash")
    if (auto detail = AgentToolLabel::summary(approval_.call, model_->root())) {
      auto* line = new QLabel(header);
      // The label is made empty first because its own font metrics are needed to shorten the text.
      // Cutting in the middle to 520 pixels keeps both ends of a long path readable.
      line->setText(line->fontMetrics().elidedText(fromUtf8(*detail), Qt::ElideMiddle, 520));
      AgentColours::showSecondary(line);
      titles->addWidget(line);
    }
  // The stretch gives the titles the spare width, which pushes the counts of a diff to the right
  // edge.
  headerRow->addLayout(titles, 1);
  if (const auto* diff = std::get_if<AgentApprovalContent::Diff>(&content.body))
    headerRow->addWidget(new AgentDiffCounts(diff->added, diff->removed, header));
  layout_->insertWidget(0, header);
  header_ = header;

  QWidget* body = nullptr;
  if (const auto* diff = std::get_if<AgentApprovalContent::Diff>(&content.body)) {
    auto* view = new AgentDiffView(diff->lines, this);
    view->setFixedHeight(int(AgentPanelRules::previewHeight(diff->lines.size())));
    // The bar is fixed on or off by the number of lines, not left to Qt: 23 lines show none, 24
    // show one. A bar that came and went would change the width the lines wrap at.
    view->setVerticalScrollBarPolicy(diff->lines.size() >= 24 ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    body = view;
  } else if (const auto* problem = std::get_if<AgentApprovalContent::Problem>(&content.body)) {
    auto* label = new QLabel(QStringLiteral("\u26A0 ") + fromUtf8(problem->text), this);
    label->setWordWrap(true);
    StatusColours::tint(label, StatusColours::Tone::warning);
    body = label;
  } else if (const auto* command = std::get_if<AgentApprovalContent::Command>(&content.body)) {
    body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(textBox(command->command, 220, true, body));
    if (command->description) {
      auto* description = new QLabel(fromUtf8(*command->description), body);
      description->setWordWrap(true);
      AgentColours::showSecondary(description);
      column->addWidget(description);
    }
  } else if (const auto* explanation = std::get_if<AgentApprovalContent::Explanation>(&content.body)) {
    body = new QWidget(this);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    auto* text = new QLabel(fromUtf8(explanation->text), body);
    text->setWordWrap(true);
    column->addWidget(text);
    if (!explanation->arguments.empty()) {
      auto* disclose = new QToolButton(body);
      disclose->setText(tr("Arguments"));
      disclose->setCheckable(true);
      disclose->setAutoRaise(true);
      disclose->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
      disclose->setArrowType(Qt::RightArrow);
      auto* arguments = textBox(explanation->arguments, 260, false, body);
      arguments->hide();
      // The arguments box is the connection's context, so the connection ends with it. Both
      // captured widgets are children of the body and go when it is replaced.
      connect(disclose, &QToolButton::toggled, arguments, [disclose, arguments](bool on) {
        arguments->setVisible(on);
        disclose->setArrowType(on ? Qt::DownArrow : Qt::RightArrow);
      });
      column->addWidget(disclose);
      column->addWidget(arguments);
    }
  } else if (const auto* arguments = std::get_if<AgentApprovalContent::Arguments>(&content.body)) {
    body = textBox(arguments->text, 260, false, this);
  }
  body->setObjectName("agentApprovalBody");
  // The swap comes before the deletion: a deleted widget leaves its layout, and the new body would
  // then find no place to take. replaceWidget() doesn't delete the old widget, so that needs the
  // separate delete below.
  delete layout_->replaceWidget(body_, body);  // the layout hands back the old item
  delete body_;
  body_ = body;

  session_->setVisible(content.sessionButtonTitle.has_value());
  if (content.sessionButtonTitle) session_->setText(fromUtf8(*content.sessionButtonTitle));
  everything_->setVisible(content.offersEverything);
  // Runs last, when the body and the visible buttons are settled. The width stays at 640, and the
  // height grows to 640 at most.
  adjustSize();
}

// Qt calls this for Escape. Going through the button sends the same refusal as a click, with
// whatever reason has been typed, and leaves out QDialog's own hiding of the sheet.
void AgentApprovalSheet::reject() { deny_->click(); }

// QDialog's own handler would call reject() and so deny the request. Ignoring the event also means
// that close() called from code returns false and leaves the sheet open.
void AgentApprovalSheet::closeEvent(QCloseEvent* event) { event->ignore(); }

}  // namespace quarnel
