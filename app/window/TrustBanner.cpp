/*
 * Shows the settings that keep a project restricted and offers to trust it or keep it so. The
 * model's untrusted settings drive it: each change, like each button that folds or unfolds the
 * banner, ends in one function that sets every part's visibility and text from the model and the
 * folded flag. That function also rebuilds the settings' HTML together with the list of paths its
 * links refer to, so the two must change together. With no untrusted settings the banner is
 * hidden.
 */
#include "window/TrustBanner.hpp"
#include "support/LinkColour.hpp"

#include "support/StatusColours.hpp"
#include "support/VisibleText.hpp"

#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quarnel {

namespace {

// The settings' box grows with them up to this many lines; more scroll.
constexpr int settingsLines = 10;

// Text from the project passes through here before it enters the HTML, so that its angle brackets
// and ampersands show as characters and can't form markup or links.
QString escaped(const std::string& text) { return QString::fromStdString(text).toHtmlEscaped(); }

// Each setting: what holds it, how it changed since it was trusted, its
// values in full and what it makes a program do, a file it names with a
// link that opens it (`opened` collects their paths, the links' numbers).
QString settingsHtml(const std::vector<ProjectTrust::Setting>& settings, std::vector<std::string>& opened) {
  const QString mono = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
  QString html;
  for (const auto& setting : settings) {
    QString label = escaped(setting.label);
    // The path is first put into visible form and escaped for HTML last, so the result of the
    // first step is escaped as well.
    if (setting.file) label += QStringLiteral(" in ") + escaped(VisibleText::escaped(*setting.file));
    QStringList notes;
    if (setting.change) notes << QStringLiteral("\u27F3 ") + escaped(setting.change->text());
    if (setting.holdsHidden())
      notes << QStringLiteral("\u26A0 It holds an invisible or direction-changing character, written here as its code "
                              "(such as \\u202E).");
    if (const auto mixed = setting.mixedScripts()) notes << QStringLiteral("\u26A0 ") + escaped(*mixed);
    if (const auto problem = setting.problem()) notes << QStringLiteral("\u26A0 ") + escaped(*problem);
    QStringList lines;
    for (const auto& line : setting.lines()) lines << escaped(line);
    QStringList effects;
    for (const auto& effect : setting.effects) {
      QString item = escaped(effect.text);
      if (effect.file) {
        // The link carries the path's position, not the path, which then needs no URL encoding.
        // The first file becomes open:0, the next open:1, counting on across settings because they
        // share one list.
        opened.push_back(*effect.file);
        item += QStringLiteral(" \u2014 <a href=\"open:%1\">Open</a>").arg(opened.size() - 1);
      }
      effects << QStringLiteral("<li>%1</li>").arg(item);
    }
    // The direction is fixed so that right-to-left text in a setting doesn't turn the layout of
    // its block.
    html += QStringLiteral("<div dir=\"ltr\" style=\"margin:0 0 6px 0\"><b>%1</b>").arg(label);
    for (const auto& note : notes) html += QStringLiteral("<br><i>%1</i>").arg(note);
    // Both values go in through one arg call, which substitutes in a single pass: a setting whose
    // value contains %1 or %2 keeps it as written. The pre-wrap style keeps runs of spaces.
    html += QStringLiteral("<br><span style=\"font-family:'%1'; white-space:pre-wrap\">%2</span>")
                .arg(mono, lines.join(QStringLiteral("<br>")));
    if (!effects.isEmpty())
      html += QStringLiteral("<ul style=\"margin:2px 0 8px 0; -qt-list-indent:1\">%1</ul>").arg(effects.join(QString()));
    html += QStringLiteral("</div>");
  }
  return html;
}

}  // namespace

// Builds the fixed parts once, connects the buttons and the model's observers, and sets the first
// state by hand at the end. The settings' box is left out here, and its place in the layout is
// noted instead.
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
                          "you trust where it came from."),
                       this);
  detail_->setWordWrap(true);
  layout->addWidget(detail_);
  coverage_ = new QLabel(QString::fromUtf8(ProjectTrust::coverage.data(), qsizetype(ProjectTrust::coverage.size())), this);
  coverage_->setObjectName("trustCoverage");
  coverage_->setWordWrap(true);
  layout->addWidget(coverage_);

  // The settings' box, made when the banner first shows (settingsView).
  settingsAt_ = layout->count();

  auto* buttons = new QHBoxLayout;
  trust_ = new QPushButton(tr("Trust Project"), this);
  keep_ = new QPushButton(tr("Keep Restricted"), this);
  // A general text; showState replaces it with the problem of a particular setting when there is
  // one.
  untrustable_ = new QLabel(tr("A file these settings name can't be read as it is, so Quarnel can't trust them until "
                               "it can."),
                            this);
  untrustable_->setWordWrap(true);
  buttons->addWidget(trust_);
  buttons->addWidget(keep_);
  buttons->addWidget(untrustable_, 1);
  buttons->addStretch(0);
  layout->addLayout(buttons);

  // Nothing is hidden here: the banner goes when the model reports that no untrusted settings are
  // left.
  connect(trust_, &QPushButton::clicked, this, [this] { model_.trustProject(); });
  connect(keep_, &QPushButton::clicked, this, [this] {
    // The model records the choice, while the flag and the redraw are set here, so folding doesn't
    // depend on an observer being called.
    model_.keepRestricted();
    folded_ = true;
    showState();
  });
  connect(review_, &QPushButton::clicked, this, [this] {
    folded_ = false;
    showState();
  });
  // New settings to judge show it in full again, unless the user kept
  // exactly these restricted before; a refusal that points here always does.
  subscriptions_.push_back(model_.untrustedSettings.observe([this] {
    folded_ = model_.isKeptRestricted();
    showState();
  }));
  subscriptions_.push_back(model_.trustAsked.observe([this] {
    folded_ = false;
    showState();
  }));
  folded_ = model_.isKeptRestricted();
  showState();
}

QString TrustBanner::text() const {
  // isHidden() tells whether the banner itself was hidden; isVisible() would also be false while
  // its window is not yet shown.
  if (isHidden()) return {};
  return headline_->text() + "\n" + (coverage_->isHidden() ? QString() : coverage_->text() + "\n") +
         (settings_ ? settings_->toPlainText() : QString());
}

// Made the first time there are settings to show: a text browser and its
// document hold a quarter of a MiB, and most projects never show one.
QTextBrowser* TrustBanner::settingsView() {
  if (settings_) return settings_;
  settings_ = new QTextBrowser(this);
  settings_->setObjectName("trustSettings");
  // Otherwise the browser would try to load the open: address itself and replace the settings
  // shown.
  settings_->setOpenLinks(false);
  connect(settings_, &QTextBrowser::anchorClicked, this, [this](const QUrl& link) {
    // For open:1 the path is "1", which gives index 1. Another scheme, a path that is no number or
    // an index past the end does nothing.
    bool ok = false;
    const auto index = link.path().toULongLong(&ok);
    if (link.scheme() == QStringLiteral("open") && ok && index < opened_.size()) model_.openNamedFile(opened_[index]);
  });
  settings_->setLineWrapMode(QTextEdit::WidgetWidth);
  settings_->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  // Vertically fixed, so that the height comes from fitSettings and not from the layout.
  settings_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // Laid out again at each change of width or text: the box follows.
  connect(settings_->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
          [this] { fitSettings(); });
  // The headline row, the detail and the coverage take positions 0 to 2, so the box goes in at 3
  // and the buttons move down to 4.
  static_cast<QBoxLayout*>(layout())->insertWidget(settingsAt_, settings_);
  return settings_;
}

// Takes the height of the text up to the cap. With a line spacing of 16 the cap is 160: content of
// 83.4 is rounded up to 84, so no part of the last line is cut, while content of 300 gets 160 and
// scrolls. The frame is added on both sides.
void TrustBanner::fitSettings() {
  const int frame = 2 * settings_->frameWidth();
  const int lines = QFontMetrics(QFontDatabase::systemFont(QFontDatabase::FixedFont)).lineSpacing() * settingsLines;
  const int content = int(std::ceil(settings_->document()->size().height()));
  settings_->setFixedHeight(frame + std::min(content, lines));
}

void TrustBanner::showState() {
  const auto& settings = model_.untrustedSettings.get();
  setVisible(!settings.empty());
  // Leaving here keeps the text browser from being made for a project with nothing to show.
  if (settings.empty()) return;
  // settingsHtml only appends, so without this the paths of earlier fills would pile up.
  opened_.clear();
  // The call to settingsView() makes the box if needed, so settings_ can be used without a test
  // from here on.
  LinkColour::setHtml(settingsView(), settingsHtml(settings, opened_));
  const bool trustable = ProjectTrust::canTrust(settings);
  trust_->setEnabled(trustable);
  // Why not, in the words of the first setting that can't be trusted.
  for (const auto& setting : settings)
    if (const auto problem = setting.problem()) {
      untrustable_->setText(QString::fromStdString(*problem));
      break;
    }
  // Folded, the banner keeps just its headline and the review button, which unfolds it; unfolded,
  // that button gives way to the details and the choices.
  detail_->setVisible(!folded_);
  coverage_->setVisible(!folded_);
  settings_->setVisible(!folded_);
  trust_->setVisible(!folded_);
  keep_->setVisible(!folded_);
  // Shown only when trusting is impossible, to explain the disabled button beside it.
  untrustable_->setVisible(!folded_ && !trustable);
  review_->setVisible(folded_);
}

}  // namespace quarnel
