/*
 * Lets the user choose the kicad-cli program and keeps its path in the settings store. The stored
 * path is the only state: the buttons write or remove it and then call refresh, which reads the
 * store again and sets the text and the buttons to match.
 */
#include "settings/KiCadCLIRow.hpp"

#include "schematic/KiCadCLI.hpp"
#include "settings/SettingsForm.hpp"
#include "settings/ToolRow.hpp"
#include "support/SettingsStore.hpp"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quarnel {

KiCadCLIRow::KiCadCLIRow(SettingsStore* settings, QWidget* parent) : QWidget(parent), settings_(settings) {
  setObjectName("toolRow-kicad-cli");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 2, 0, 2);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* title = new QLabel(QStringLiteral("kicad-cli"), this);
  title->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  texts->addWidget(title);
  source_ = SettingsForm::caption({}, SettingsForm::Tone::secondary, this);
  source_->setWordWrap(true);
  texts->addWidget(source_);
  row->addLayout(texts, 1);
  useDefault_ = new QPushButton(tr("Use Default"), this);
  choose_ = new QPushButton(tr("Choose\u2026"), this);
  row->addWidget(useDefault_);
  row->addWidget(choose_);
  // Both handlers use settings_ without a check. They rely on refresh, which hides both buttons
  // when there is no store.
  connect(choose_, &QPushButton::clicked, this, [this] {
    const auto current = settings_->get<std::string>(std::string(KiCadCLI::settingsKey)).value_or("");
    // Closing the panel without a choice gives none and leaves the stored path as it was.
    if (const auto chosen = ToolRow::chooseExecutable(this, QStringLiteral("kicad-cli"), current)) {
      settings_->set(std::string(KiCadCLI::settingsKey), chosen->string());
      refresh();
    }
  });
  connect(useDefault_, &QPushButton::clicked, this, [this] {
    settings_->remove(std::string(KiCadCLI::settingsKey));
    refresh();
  });
  refresh();
}

void KiCadCLIRow::refresh() {
  const auto chosen = settings_ ? settings_->get<std::string>(std::string(KiCadCLI::settingsKey)) : std::nullopt;
  // An empty stored path counts as no choice, just like a missing one: the row shows the default
  // text and hides Use Default.
  const bool isChosen = chosen && !chosen->empty();
  source_->setText(isChosen ? tr("Chosen: %1").arg(QString::fromStdString(*chosen))
                            : tr("For KiCad schematics: the kicad-cli of KiCad 7 or newer on your PATH or in the "
                                 "system's program folders. Debian 12's KiCad 6 has none."));
  choose_->setVisible(settings_ != nullptr);
  useDefault_->setVisible(isChosen);
}

}  // namespace quarnel
