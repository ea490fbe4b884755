/*
 * Asks the user for a board's password or an adapter's token, with one dialog for each request the
 * model holds. The constructor and each change of the model's passwordRequest lead to present(),
 * which compares the request's id with that of the dialog on screen and then keeps, closes or
 * opens a dialog. The dialog's finished signal carries the result back through answerPassword(). A
 * dialog closed by present() itself is marked "withdrawn" first, so that it gives no answer.
 */
#include "build/NetworkPasswordSheet.hpp"

#include "build/BuildLook.hpp"

#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quarnel {

NetworkPasswordSheet::NetworkPasswordSheet(std::shared_ptr<WorkspaceContext> model, QWidget* window)
    : QObject(window), model_(std::move(model)), window_(window) {
  subscriptions_.push_back(model_->passwordRequest.observe([this] { present(); }));
  // A request may be set before this object exists, so it is looked for once here. A second call
  // for the same request changes nothing, because present() returns while its dialog is up.
  present();
}

QString NetworkPasswordSheet::title(const NetworkPasswordRequest& request) {
  return request.isAdapterToken ? tr("Token for %1").arg(qText(request.board))
                                : tr("Upload password for %1").arg(qText(request.board));
}

QString NetworkPasswordSheet::message(const NetworkPasswordRequest& request) {
  // A refusal returns its own sentence alone; the host, the paired device and the HTTP note below
  // belong to a first question.
  if (request.wasRefused)
    return request.isAdapterToken ? tr("The adapter refused the token. Enter the ADAPTER_TOKEN from its secrets.h.")
                                  : tr("The board refused the password. Enter the upload_password from its ESPHome "
                                       "secrets.");
  const QString asked = (request.isAdapterToken ? tr("The Wi-Fi JTAG adapter (%1) opens its JTAG ports only with its "
                                                     "token: the ADAPTER_TOKEN from its secrets.h.")
                                                : tr("The board (%1) takes new designs only with its upload password: the "
                                                     "upload_password from its ESPHome secrets."))
                            .arg(qText(request.host));
  // Stays empty without a paired device. Both values go into one arg() call, so a device name that
  // itself contains "%2" is not filled in again.
  const QString moved =
      request.pairedDevice
          ? " " + tr("The kept one was given to %1; this %2 answers from another address, so enter it only if it's yours.")
                      .arg(qText(*request.pairedDevice), request.isAdapterToken ? tr("adapter") : tr("board"))
          : QString();
  return asked + moved + " " + tr("It travels unencrypted over plain HTTP: use it only on a network you trust.");
}

void NetworkPasswordSheet::present() {
  const auto& request = model_->passwordRequest.get();
  // The dialog carries its request's id as a property, so the same request notified twice keeps
  // the dialog and what was typed, while a request with another id replaces it.
  if (current_ && (!request || current_->property("requestID").toString() != qText(request->id.lowerText()))) {
    // The question was answered or withdrawn elsewhere: the sheet goes
    // without answering again.
    current_->setProperty("withdrawn", true);
    // close() runs the finished handler before it returns, so the mark must already be set;
    // otherwise the handler would send "no password" to whatever request is current now.
    current_->close();
    current_ = nullptr;
  }
  if (!request || current_) return;
  // A new sheet for each question: an empty field and the switch on.
  auto* dialog = new QDialog(window_);
  dialog->setObjectName("networkPasswordSheet");
  dialog->setWindowModality(Qt::WindowModal);
  dialog->setWindowTitle(title(*request));
  dialog->setProperty("requestID", qText(request->id.lowerText()));
  dialog->setFixedWidth(420);
  auto* layout = new QVBoxLayout(dialog);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->setSpacing(14);
  auto* header = new QHBoxLayout;
  header->setSpacing(12);
  auto* symbol = tintedLabel(new QLabel(symbolGlyph("wifi"), dialog), BuildPresentation::Tone::accent);
  QFont big = symbol->font();
  big.setPointSizeF(big.pointSizeF() * 2.4);
  symbol->setFont(big);
  header->addWidget(symbol, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(4);
  auto* heading = headlineLabel(title(*request), dialog);
  heading->setWordWrap(true);
  texts->addWidget(heading);
  auto* text = secondaryLabel(message(*request), dialog);
  text->setObjectName("description");
  text->setWordWrap(true);
  texts->addWidget(text);
  header->addLayout(texts, 1);
  layout->addLayout(header);
  auto* field = new QLineEdit;
  field->setObjectName("password");
  field->setEchoMode(QLineEdit::Password);
  field->setPlaceholderText(request->isAdapterToken ? tr("Token") : tr("Password"));
  layout->addWidget(field);
  auto* remember = new QCheckBox(tr("Remember in the keyring"));
  remember->setObjectName("remember");
  remember->setChecked(true);
  layout->addWidget(remember);
  auto* buttons = new QDialogButtonBox;
  auto* submit = buttons->addButton(request->isAdapterToken ? tr("Program") : tr("Upload"), QDialogButtonBox::AcceptRole);
  submit->setObjectName("submit");
  // Return in the field presses the default button, and does nothing while that button is
  // disabled.
  submit->setDefault(true);
  // An empty secret is never sent nor stored: spaces alone are a secret.
  submit->setEnabled(false);
  // textChanged comes only with an edit, hence the explicit disabling above for the empty field at
  // the start.
  connect(field, &QLineEdit::textChanged, submit, [submit](const QString& text) { submit->setEnabled(!text.isEmpty()); });
  buttons->addButton(QDialogButtonBox::Cancel);
  layout->addWidget(buttons);
  // Tests the field again, so acceptance does not rest on the button's state alone.
  connect(buttons, &QDialogButtonBox::accepted, dialog, [dialog, field] {
    if (!field->text().isEmpty()) dialog->accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
  current_ = dialog;
  password_ = field;
  remember_ = remember;
  submit_ = submit;
  // Every way the sheet goes (a button, Escape, closing) answers once.
  connect(dialog, &QDialog::finished, this, [this, dialog, field, remember](int result) {
    // The handler runs inside the dialog's own signal and still reads its field and check box
    // below, so deletion has to wait for the event loop.
    dialog->deleteLater();
    if (dialog->property("withdrawn").toBool()) return;
    // Cleared before answering: if the answer changes the request at once, present() must not find
    // this finished dialog and take it for one still on screen.
    if (current_ == dialog) current_ = nullptr;
    if (result == QDialog::Accepted && !field->text().isEmpty())
      model_->answerPassword(NetworkPasswordAnswer{.password = field->text().toStdString(),
                                                   .remember = remember->isChecked()});
    else
      model_->answerPassword(std::nullopt);
  });
  // open() returns at once, unlike exec(), so the result arrives only through the finished
  // handler.
  dialog->open();
}

}  // namespace quarnel
