#pragma once
// A plain text view of the window's console, standing in the Console tab
// until the styled console view takes its place. It follows the console's
// generation, appending what is new.

#include "workspace/WorkspaceModel.hpp"

#include <QPlainTextEdit>

#include <memory>
#include <string>

namespace quarnel {

class PlainConsole final : public QPlainTextEdit {
  Q_OBJECT
 public:
  PlainConsole(std::shared_ptr<WorkspaceModel> model, QWidget* parent = nullptr);
  /// Brings the view up to the console now.
  void synchronize();

 private:
  std::shared_ptr<WorkspaceModel> model_;
  std::uint64_t shownGeneration_ = 0;
  std::string shown_;
};

}  // namespace quarnel
