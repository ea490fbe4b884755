#include "agent/AgentDiffView.hpp"

#include "agent/AgentRowLook.hpp"

#include <QFontDatabase>

namespace quarnel {

AgentDiffView::AgentDiffView(const std::vector<EditPreview::Line>& lines, QWidget* parent) : QTextBrowser(parent) {
  setObjectName("agentDiff");
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setLineWrapMode(QTextEdit::WidgetWidth);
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
  setText(QStringLiteral("<span style=\"color:#2ea043\">+%1</span>&nbsp;<span style=\"color:#e03e36\">\u2212%2</span>")
              .arg(added)
              .arg(removed));
}

}  // namespace quarnel
