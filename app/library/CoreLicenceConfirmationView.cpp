#include "library/CoreLicenceConfirmationView.hpp"

#include "build/BuildLook.hpp"
#include "library/LicenceBadge.hpp"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quarnel {

QString CoreLicenceConfirmationView::headline(const CoreLicenceRequest& request) {
  if (request.requester)
    return tr("%1 wants to add \u201C%2\u201D, which has licence conditions")
        .arg(qText(*request.requester), qText(request.core));
  return tr("\u201C%1\u201D has licence conditions").arg(qText(request.core));
}

CoreLicenceConfirmationView::CoreLicenceConfirmationView(const CoreLicenceRequest& request,
                                                         std::function<void(bool)> answer, QWidget* parent)
    : QDialog(parent), id_(request.id), answer_(std::move(answer)) {
  setObjectName("coreLicenceConfirmation");
  setWindowModality(Qt::WindowModal);
  setWindowTitle(headline(request));
  setFixedWidth(480);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(20, 20, 20, 20);
  layout->setSpacing(14);

  layout->addLayout(questionHeader(
      "doc.badge.ellipsis", BuildPresentation::Tone::orange, headline(request),
      tr("The project's licence list records the licence. Read it before you ship anything built with the core."),
      this));

  auto* entries = new QVBoxLayout;
  entries->setSpacing(8);
  for (const auto& licence : request.licences) {
    auto* entry = new QVBoxLayout;
    entry->setSpacing(2);
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    auto* name = new QLabel(qText(licence.name), this);
    name->setObjectName("licenceName");
    name->setTextFormat(Qt::PlainText);
    QFont medium = name->font();
    medium.setWeight(QFont::Medium);
    name->setFont(medium);
    line->addWidget(name);
    const auto spdx = SPDXLicence::kindOf(licence.spdx.value_or(""));
    line->addWidget(new LicenceBadge(spdx, this));
    line->addStretch();
    entry->addLayout(line);
    auto* conditions = secondaryLabel(LicenceBadge::conditionsText(spdx.kind), this);
    conditions->setObjectName("conditions");
    conditions->setWordWrap(true);
    entry->addWidget(conditions);
    entries->addLayout(entry);
  }
  layout->addLayout(entries);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  cancel_ = new QPushButton(tr("Cancel"), this);
  cancel_->setObjectName("cancel");
  accept_ = new QPushButton(tr("Add Anyway"), this);
  accept_->setObjectName("addAnyway");
  for (auto* button : {cancel_, accept_}) {
    button->setAutoDefault(false);
    button->setDefault(false);
  }
  buttons->addWidget(cancel_);
  buttons->addWidget(accept_);
  layout->addLayout(buttons);
  connect(cancel_, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
  connect(accept_, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
  connect(this, &QDialog::finished, this, [this](int result) {
    if (std::exchange(answered_, true)) return;
    if (answer_) answer_(result == QDialog::Accepted);
  });
}

void CoreLicenceConfirmationView::withdraw() {
  answered_ = true;
  close();
}

void CoreLicenceConfirmationView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) return event->accept();
  QDialog::keyPressEvent(event);
}

}  // namespace quarnel
