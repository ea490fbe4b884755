#include "build/NetworkPasswordSheet.hpp"

#include "build/BuildLook.hpp"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quarnel {

NetworkPasswordSheet::NetworkPasswordSheet(std::shared_ptr<WorkspaceModel> model, QWidget* window)
    : QObject(window), model_(std::move(model)), window_(window) {
  subscriptions_.push_back(model_->passwordRequest.observe([this] { present(); }));
  present();
}

QString NetworkPasswordSheet::title(const NetworkPasswordRequest& request) {
  return request.isAdapterToken ? tr("Access Token for \u201C%1\u201D").arg(qText(request.board))
                                : tr("Upload Password for \u201C%1\u201D").arg(qText(request.board));
}

QString NetworkPasswordSheet::message(const NetworkPasswordRequest& request) {
  QString text = request.isAdapterToken
                     ? tr("The Wi-Fi JTAG adapter at %1 asks for its access token before it takes JTAG traffic.")
                     : tr("The board at %1 asks for its upload password before it takes a bitstream.");
  text = text.arg(qText(request.host));
  if (request.wasRefused)
    text += "\n" + (request.isAdapterToken ? tr("The last token was refused.") : tr("The last password was refused."));
  return text;
}

void NetworkPasswordSheet::present() {
  const auto& request = model_->passwordRequest.get();
  if (current_ && (!request || current_->property("requestID").toString() != qText(request->id.lowerText()))) {
    // The question was answered or withdrawn elsewhere: the sheet goes
    // without answering again.
    current_->setProperty("withdrawn", true);
    current_->close();
    current_ = nullptr;
  }
  if (!request || current_) return;
  auto* dialog = new QDialog(window_);
  dialog->setObjectName("networkPasswordSheet");
  dialog->setWindowModality(Qt::WindowModal);
  dialog->setWindowTitle(title(*request));
  dialog->setProperty("requestID", qText(request->id.lowerText()));
  auto* layout = new QVBoxLayout(dialog);
  auto* heading = new QLabel(title(*request));
  QFont bold = heading->font();
  bold.setBold(true);
  heading->setFont(bold);
  layout->addWidget(heading);
  auto* text = new QLabel(message(*request));
  text->setWordWrap(true);
  layout->addWidget(text);
  auto* field = new QLineEdit;
  field->setObjectName("password");
  field->setEchoMode(QLineEdit::Password);
  field->setPlaceholderText(request->isAdapterToken ? tr("Token") : tr("Password"));
  layout->addWidget(field);
  auto* remember = new QCheckBox(tr("Remember in the keyring"));
  remember->setObjectName("remember");
  remember->setChecked(true);
  layout->addWidget(remember);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  buttons->button(QDialogButtonBox::Ok)->setText(tr("Program"));
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  current_ = dialog;
  password_ = field;
  remember_ = remember;
  // Every way the sheet goes (a button, Escape, closing) answers once.
  connect(dialog, &QDialog::finished, this, [this, dialog, field, remember](int result) {
    dialog->deleteLater();
    if (dialog->property("withdrawn").toBool()) return;
    if (current_ == dialog) current_ = nullptr;
    if (result == QDialog::Accepted)
      model_->answerPassword(NetworkPasswordAnswer{.password = field->text().toStdString(),
                                                   .remember = remember->isChecked()});
    else
      model_->answerPassword(std::nullopt);
  });
  dialog->open();
}

}  // namespace quarnel
