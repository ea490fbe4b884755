#pragma once
// Driving an Agent panel as a user does, and reading what its transcript
// draws: shared by the window tests over a stand-in CLI and the real one.

#include "agent/AgentComposer.hpp"
#include "agent/AgentPanelView.hpp"
#include "agent/AgentTranscriptView.hpp"

#include <QPlainTextEdit>
#include <QTest>

namespace quarnel::test {

/// Types `prompt` into the composer and presses Return.
inline void typePrompt(AgentPanelView& view, const QString& prompt) {
  auto* field = view.composer()->field();
  field->setFocus();
  QTest::keyClicks(field, prompt);
  QTest::keyClick(field, Qt::Key_Return);
}

/// The text of every transcript row of `kind`, as drawn.
inline QString rowsText(AgentPanelView& view, AgentTranscriptRows::Row::Kind kind) {
  auto& list = *view.transcript();
  list.flush();
  QString text;
  for (int i = 0; i < int(list.rows().size()); ++i)
    if (list.rows()[i].kind == kind)
      for (const auto& block : list.look(i).blocks) text += block.html;
  return text;
}

}  // namespace quarnel::test
