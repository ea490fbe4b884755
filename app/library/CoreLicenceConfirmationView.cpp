/*
 * Lays out the licence question on top of ConfirmationSheet, which receives the request's id and
 * the answer callback. The constructor builds from top to bottom: the header, one entry per
 * licence, then the answer buttons.
 */
#include "library/CoreLicenceConfirmationView.hpp"

#include "build/BuildLook.hpp"
#include "library/LicenceBadge.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quarnel {

// The requester decides the form. Both names go into one arg call, which replaces all markers in a
// single pass, so a "%2" inside the requester's name stays as it is.
QString CoreLicenceConfirmationView::headline(const CoreLicenceRequest& request) {
  if (request.requester)
    return tr("%1 wants to add \u201C%2\u201D, which has licence conditions")
        .arg(qText(*request.requester), qText(request.core));
  return tr("\u201C%1\u201D has licence conditions").arg(qText(request.core));
}

CoreLicenceConfirmationView::CoreLicenceConfirmationView(const CoreLicenceRequest& request,
                                                         std::function<void(bool)> answer, QWidget* parent)
    : ConfirmationSheet(request.id, std::move(answer), parent) {
  setObjectName("coreLicenceConfirmation");
  setWindowTitle(headline(request));
  // With the width fixed, wrapped condition texts can only make the sheet taller.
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
  // Every entry uses the same object names, so a lookup of all labels by name yields one per
  // licence.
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

  // Comes last because the buttons are added to the same layout and belong below the entries.
  accept_ = addAnswerButtons(layout, tr("Add Anyway"), "addAnyway");
}

}  // namespace quarnel
