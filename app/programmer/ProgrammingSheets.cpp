/*
 * Builds the sheet that asks whether a programming request may go ahead, and keeps it in step with
 * the request held by the workspace model. Each change of the request runs present(), which
 * compares its id with that of the sheet on screen, takes down a sheet that no longer matches and
 * opens one for a new request. A sheet's content is set once, in its constructor, so a change that
 * keeps the id doesn't alter what is shown.
 */
#include "programmer/ProgrammingSheets.hpp"

#include "build/BuildLook.hpp"
#include "support/RelativeDateText.hpp"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <fmt/format.h>

namespace quarnel {

QString ProgramConfirmationView::headline(const ProgramRequest& request) {
  return request.dataOnly ? tr("%1 wants to write the board's flash data").arg(qText(request.requester))
                          : tr("%1 wants to program the board").arg(qText(request.requester));
}

QString ProgramConfirmationView::message(const ProgramRequest& request) {
  return request.dataOnly ? tr("Only you can allow this. Quarnel erases the blocks the files need; the bitstream's "
                               "blocks stay as they are.")
                          : tr("Only you can allow this. Programming replaces the board's current configuration.");
}

// The network case is tested first and ignores the target: such a request reads as the board's
// card even if its target is flash.
QString ProgramConfirmationView::memoryText(const ProgramRequest& request) {
  if (request.overNetwork) return tr("The board's card (loaded at every start)");
  return request.target == ProgrammingTarget::flash ? tr("Flash (permanent)") : tr("SRAM (until power-off)");
}

// Six is a minimum width, so nothing is cut off: 16777216 becomes 0x1000000, with seven digits.
QString ProgramConfirmationView::offsetText(std::int64_t offset) { return qText(fmt::format("0x{:06X}", offset)); }

ProgramConfirmationView::ProgramConfirmationView(const ProgramRequest& request, std::function<void(bool)> answer,
                                                 QWidget* window)
    : ConfirmationSheet(request.id, std::move(answer), window) {
  setObjectName("programConfirmation");
  setWindowTitle(headline(request));
  setFixedWidth(480);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->setSpacing(14);

  layout->addLayout(questionHeader("cpu", BuildPresentation::Tone::orange, headline(request), message(request), this));

  auto* grid = new QGridLayout;
  grid->setHorizontalSpacing(12);
  grid->setVerticalSpacing(6);
  int row = 0;
  // The row number moves on only when a row is really added, so the optional rows below leave no
  // gaps.
  const auto add = [&](const QString& label, QWidget* value) {
    value->setObjectName(label);
    grid->addWidget(secondaryLabel(label, this), row, 0, Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(value, row++, 1);
  };
  // Plain text is set explicitly because a QLabel otherwise guesses, and could show a name from
  // the request as markup.
  const auto plain = [&](const QString& text) {
    auto* label = new QLabel(text, this);
    label->setWordWrap(true);
    label->setTextFormat(Qt::PlainText);
    return label;
  };
  add(tr("Board"), plain(qText(request.board + " (" + request.device + ")")));
  if (!request.dataOnly)
    add(tr("Bitstream"), plain(tr("%1, built %2")
                                   .arg(qText(request.bitstream),
                                        qText(relativeDateText(request.built, std::chrono::system_clock::now())))));
  if (!request.flashData.empty()) {
    auto* images = new QWidget(this);
    auto* column = new QVBoxLayout(images);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    for (const auto& image : request.flashData) {
      auto* line = plain(qText(image.file) + QString::fromUtf8(" \u2192 ") + offsetText(image.offset));
      QFont bold = line->font();
      bold.setBold(true);
      line->setFont(bold);
      column->addWidget(line);
    }
    add(tr("Flash Data"), images);
  }
  auto* memory = plain(memoryText(request));
  // Bold marks the memories that keep their content after power-off; SRAM stays in the regular
  // weight.
  if (request.overNetwork || request.target == ProgrammingTarget::flash) {
    QFont bold = memory->font();
    bold.setBold(true);
    memory->setFont(bold);
  }
  add(tr("Memory"), memory);
  auto* command = plain(qText(request.commandLine));
  QFont mono = fixedFont();
  mono.setPointSizeF(command->font().pointSizeF() * 0.9);
  command->setFont(mono);
  command->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
  add(tr("Command"), command);
  grid->setColumnStretch(1, 1);
  layout->addLayout(grid);

  allow_ = addAnswerButtons(layout, request.dataOnly ? tr("Write Flash Data") : tr("Program"), "allow");
  // The user is asked while an agent waits: draw their eye to the window.
  if (window) QApplication::alert(window->window(), 0);
}

ProgrammingSheets::ProgrammingSheets(std::shared_ptr<WorkspaceContext> model, QWidget* window)
    : QObject(window), model_(std::move(model)), window_(window) {
  subscriptions_.push_back(model_->programRequest.observe([this] { present(); }));
  present();
}

void ProgrammingSheets::present() {
  const auto& request = model_->programRequest.get();
  if (current_ && (!request || current_->requestID() != request->id)) {
    // Answered or withdrawn elsewhere: the sheet goes without answering again.
    current_->withdraw();
    // Deleted later because the sheet's own answer may have led here, with its code still running.
    current_->deleteLater();
    // Cleared by hand: the QPointer would empty itself only once the sheet is really destroyed,
    // and until then the check below would keep the next request from being shown.
    current_ = nullptr;
  }
  if (!request || current_) return;
  // The weak pointer keeps an open sheet from holding the model alive; an answer that comes after
  // the model is gone does nothing.
  auto* sheet = new ProgramConfirmationView(*request, [model = std::weak_ptr(model_)](bool allowed) {
    if (const auto self = model.lock()) self->answerProgram(allowed);
  }, window_);
  connect(sheet, &QDialog::finished, sheet, &QObject::deleteLater);
  current_ = sheet;
  sheet->open();
}

}  // namespace quarnel
