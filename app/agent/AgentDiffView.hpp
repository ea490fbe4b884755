#pragma once
// An edit's lines as a compact numbered diff with gap rows, and the counts
// of added and removed lines beside it.

#include "agent/EditPreview.hpp"

#include <QLabel>
#include <QTextBrowser>

namespace quarnel {

class AgentDiffView final : public QTextBrowser {
  Q_OBJECT
 public:
  AgentDiffView(const std::vector<EditPreview::Line>& lines, QWidget* parent = nullptr);
};

class AgentDiffCounts final : public QLabel {
  Q_OBJECT
 public:
  AgentDiffCounts(std::int64_t added, std::int64_t removed, QWidget* parent = nullptr);
};

}  // namespace quarnel
