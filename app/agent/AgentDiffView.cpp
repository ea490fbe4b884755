/*
 * Renders an edit in two widgets that are filled once, when they are made: a text browser showing
 * the lines as HTML from AgentRowLook, and a label with the two counts in the success and failure
 * colours.
 */
#include "agent/AgentDiffView.hpp"

#include "support/StatusColours.hpp"

#include "agent/AgentRowLook.hpp"

#include <QFontDatabase>

namespace quarnel {

AgentDiffView::AgentDiffView(const std::vector<EditPreview::Line>& lines, QWidget* parent) : QTextBrowser(parent) {
  setObjectName("agentDiff");
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setLineWrapMode(QTextEdit::WidgetWidth);
  // A click on a link must not make the browser load it in place of the diff.
  setOpenLinks(false);
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  font.setPointSizeF(QFont().pointSizeF() * 0.85);
  document()->setDefaultFont(font);
  document()->setDocumentMargin(8);
  setStyleSheet("QTextBrowser { background: rgba(128,128,128,0.08); border-radius: 10px; }");
  setHtml(AgentRowLook::diffHTML(lines, palette()));
}

AgentDiffCounts::AgentDiffCounts(std::int64_t added, std::int64_t removed, QWidget* parent) : QLabel(parent) {
  setObjectName("agentDiffCounts");
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  setFont(font);
  // Each arg() fills the lowest number left, so the order must match: 3 added and 1 removed read
  // +3 −1.
  setText(QStringLiteral("<span style=\"color:%1\">+%2</span>&nbsp;<span style=\"color:%3\">\u2212%4</span>")
              .arg(StatusColours::of(StatusColours::Tone::success, palette()).name())
              .arg(added)
              .arg(StatusColours::of(StatusColours::Tone::failure, palette()).name())
              .arg(removed));
}

}  // namespace quarnel
