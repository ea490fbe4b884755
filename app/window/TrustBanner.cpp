#include "window/TrustBanner.hpp"

#include "project/ClaudeFolderSettings.hpp"
#include "support/StatusColours.hpp"

#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quarnel {

namespace {

// The settings' box grows with them up to this many lines; more scroll.
constexpr int settingsLines = 10;

QString settingsHtml(const std::vector<ProjectTrust::Setting>& settings) {
  const QString mono = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
  QString html;
  for (const auto& setting : settings) {
    QString label = QString::fromStdString(setting.label);
    if (setting.file) label += QStringLiteral(" in ") + QString::fromStdString(*setting.file);
    QStringList lines;
    for (const auto& line : setting.lines()) lines << QString::fromStdString(line).toHtmlEscaped();
    html += QStringLiteral("<p style=\"margin:0 0 4px 0\"><b>%1</b><br><span style=\"font-family:'%2'; "
                           "white-space:pre-wrap\">%3</span></p>")
                .arg(label.toHtmlEscaped(), mono, lines.join(QStringLiteral("<br>")));
  }
  return html;
}

}  // namespace

TrustBanner::TrustBanner(WorkspaceContext& model, QWidget* parent) : QWidget(parent), model_(model) {
  setObjectName("trustBanner");
  setAutoFillBackground(true);
  setBackgroundRole(QPalette::AlternateBase);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 8, 12, 8);
  layout->setSpacing(6);

  auto* top = new QHBoxLayout;
  headline_ = new QLabel(tr("\u26A0 Restricted: Quarnel builds, simulates and programs nothing for this project, "
                            "and Claude Code runs here without the project's own settings, until you trust it."),
                         this);
  headline_->setWordWrap(true);
  QFont bold = headline_->font();
  bold.setBold(true);
  headline_->setFont(bold);
  StatusColours::tint(headline_, StatusColours::Tone::caution);
  review_ = new QPushButton(tr("Review Settings\u2026"), this);
  top->addWidget(headline_, 1);
  top->addWidget(review_, 0, Qt::AlignTop);
  layout->addLayout(top);

  detail_ = new QLabel(tr("Its project file or its Claude Code settings (.claude) choose what outside programs run or "
                          "where they write, as a project cloned, downloaded or copied from someone else can. Editing, "
                          "lint, the RTL and waveform views and the reports work as usual. Trust the project only if "
                          "you trust where it came from; Quarnel asks again if these settings change outside Project "
                          "Settings."),
                       this);
  detail_->setWordWrap(true);
  layout->addWidget(detail_);

  settings_ = new QTextBrowser(this);
  settings_->setObjectName("trustSettings");
  settings_->setOpenLinks(false);
  settings_->setLineWrapMode(QTextEdit::WidgetWidth);
  settings_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  settings_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // Laid out again at each change of width or text: the box follows.
  connect(settings_->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
          [this] { fitSettings(); });
  layout->addWidget(settings_);

  auto* buttons = new QHBoxLayout;
  trust_ = new QPushButton(tr("Trust Project"), this);
  keep_ = new QPushButton(tr("Keep Restricted"), this);
  buttons->addWidget(trust_);
  buttons->addWidget(keep_);
  buttons->addStretch(1);
  layout->addLayout(buttons);

  connect(trust_, &QPushButton::clicked, this, [this] { model_.trustProject(); });
  connect(keep_, &QPushButton::clicked, this, [this] {
    folded_ = true;
    showState();
  });
  connect(review_, &QPushButton::clicked, this, [this] {
    folded_ = false;
    showState();
  });
  // New settings to judge, or a refusal that points here, show it in full again.
  const auto unfold = [this] {
    folded_ = false;
    showState();
  };
  subscriptions_.push_back(model_.untrustedSettings.observe(unfold));
  subscriptions_.push_back(model_.trustAsked.observe(unfold));
  showState();
}

QString TrustBanner::text() const {
  if (isHidden()) return {};
  return headline_->text() + "\n" + settings_->toPlainText();
}

void TrustBanner::fitSettings() {
  const int frame = 2 * settings_->frameWidth();
  const int lines = QFontMetrics(QFontDatabase::systemFont(QFontDatabase::FixedFont)).lineSpacing() * settingsLines;
  const int content = int(std::ceil(settings_->document()->size().height()));
  settings_->setFixedHeight(frame + std::min(content, lines));
}

void TrustBanner::showState() {
  const auto& settings = model_.untrustedSettings.get();
  setVisible(!settings.empty());
  if (settings.empty()) return;
  settings_->setHtml(settingsHtml(settings));
  detail_->setVisible(!folded_);
  settings_->setVisible(!folded_);
  trust_->setVisible(!folded_);
  // A trust covers only what was read: settings that say more wasn't can't be trusted.
  const bool trustable = ClaudeFolderSettings::canBeTrusted(settings);
  trust_->setEnabled(trustable);
  trust_->setToolTip(trustable ? QString() : tr("Quarnel can't trust files it didn't read whole: make them smaller first."));
  keep_->setVisible(!folded_);
  review_->setVisible(folded_);
}

}  // namespace quarnel
