/*
 * Lists the index sources of the packages model and lets the user add and remove their own. An add
 * goes from the form through addIndex to the model, and its outcome goes to the reportAdd
 * callback; the error line changes only when showAddError is called. Neither adding nor removing
 * touches the list directly: the section observes the user's sources and the load results, and
 * drawSources builds all rows anew when either changes.
 */
#include "settings/IndexSourcesSection.hpp"

#include "settings/SettingsForm.hpp"
#include "support/QtText.hpp"
#include "support/StatusColours.hpp"
#include "support/TextLines.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quarnel {

// The model must outlive this section. reportAdd is called without a check after each add, so it
// must hold a function.
IndexSourcesSection::IndexSourcesSection(PackagesModel& model,
                                         std::function<void(const std::optional<std::string>&)> reportAdd,
                                         QWidget* parent)
    : QWidget(parent), model_(model), reportAdd_(std::move(reportAdd)) {
  setObjectName("indexSources");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(12, 12, 12, 12);
  layout->setSpacing(8);
  auto* title = new QLabel(tr("Indexes"), this);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  layout->addWidget(title);
  sources_ = new QVBoxLayout;
  sources_->setSpacing(6);
  layout->addLayout(sources_);

  auto* form = new QHBoxLayout;
  form->setSpacing(6);
  url_ = new QLineEdit(this);
  url_->setObjectName("indexURL");
  url_->setAccessibleName(tr("Index URL"));
  url_->setPlaceholderText("https://packs.example.org/index.json");
  key_ = new QLineEdit(this);
  key_->setObjectName("publicKey");
  key_->setAccessibleName(tr("Public Key"));
  key_->setPlaceholderText(tr("Public key (optional)"));
  key_->setFixedWidth(200);
  add_ = new QPushButton(tr("Add"), this);
  add_->setObjectName("addIndex");
  // Off from the start because the field is empty and textChanged hasn't fired yet. Later the
  // handler below follows the trimmed text, so a URL of blanks alone leaves it off.
  add_->setEnabled(false);
  form->addWidget(url_, 1);
  form->addWidget(key_);
  form->addWidget(add_);
  layout->addLayout(form);
  addError_ = SettingsForm::caption({}, SettingsForm::Tone::failure, this);
  addError_->setObjectName("addError");
  addError_->hide();
  layout->addWidget(addError_);

  connect(url_, &QLineEdit::textChanged, this,
          [this](const QString& text) { add_->setEnabled(!trimmedBlanks(text.toStdString()).empty()); });
  // Return in either field takes the same path as the button and works even while the button is
  // disabled, which is why addIndex checks for an empty URL itself.
  connect(url_, &QLineEdit::returnPressed, this, &IndexSourcesSection::addIndex);
  connect(key_, &QLineEdit::returnPressed, this, &IndexSourcesSection::addIndex);
  connect(add_, &QPushButton::clicked, this, &IndexSourcesSection::addIndex);

  // The user's sources decide which rows exist, the results decide their badges and failure lines,
  // so both cause a redraw.
  subscriptions_.push_back(model_.userSources.observe([this] { drawSources(); }));
  subscriptions_.push_back(model_.results.observe([this] { drawSources(); }));
  drawSources();
}

void IndexSourcesSection::addIndex() {
  if (trimmedBlanks(url_->text().toStdString()).empty()) return;
  // The trimming above only tests for emptiness; the model gets both texts as typed, and an empty
  // string when no key was entered.
  const auto refusal = model_.addSource(url_->text().toStdString(), key_->text().toStdString());
  // After a refusal the typed text stays for correction. Clearing the URL fires textChanged, which
  // turns Add off again.
  if (!refusal) {
    url_->clear();
    key_->clear();
  }
  // Called on success too, with no refusal, so that the receiver can take down the message of an
  // earlier one.
  reportAdd_(refusal);
}

// No error empties and hides the line, so an old refusal doesn't stay under the form.
void IndexSourcesSection::showAddError(const std::optional<std::string>& error) {
  addError_->setText(error ? sentenceText(*error) : QString());
  addError_->setVisible(error.has_value());
}

// Whether a key checks the source's index: the seal of a source that
// loaded (or hasn't been loaded yet).
QLabel* IndexSourcesSection::trustBadge(const IndexSource& source, QWidget* parent) const {
  // No signature is checked here: one trusted key is enough for the check mark, and an empty list
  // gives the warning.
  const bool verified = !source.trustedKeys(model_.builtIn()).empty();
  auto* badge = new QLabel(verified ? QStringLiteral("\u2714") : QStringLiteral("\u26a0"), parent);
  badge->setObjectName(verified ? "verified" : "unverified");
  badge->setToolTip(verified ? tr("Verified with its public key") : tr("Unverified: no public key"));
  StatusColours::tint(badge, verified ? StatusColours::Tone::success : StatusColours::Tone::warning);
  return badge;
}

// A source whose last load failed shows that in place of the seal: a
// green mark there read as if all were well.
QLabel* IndexSourcesSection::failureBadge(bool showsCopy, QWidget* parent) {
  auto* badge = new QLabel(showsCopy ? QStringLiteral("\u26a0") : QStringLiteral("\u2716"), parent);
  badge->setObjectName(showsCopy ? "failedShowingCopy" : "failed");
  badge->setToolTip(showsCopy ? tr("The last download failed; the copy read before is used")
                              : tr("The index couldn't be read"));
  StatusColours::tint(badge, showsCopy ? StatusColours::Tone::warning : StatusColours::Tone::failure);
  return badge;
}

void IndexSourcesSection::drawSources() {
  // The click on a row's remove button can end up here through the model, so that row has to
  // outlast its own handler.
  SettingsForm::clearLater(sources_);
  // Both kinds go into one local list, built-in sources first, which sets the order of the rows.
  std::vector<IndexSource> all = model_.builtInSources();
  all.insert(all.end(), model_.userSources->begin(), model_.userSources->end());
  const auto failures = model_.sourceFailures();
  for (const auto& source : all) {
    const bool builtIn = source.isBuiltIn(model_.builtIn());
    auto* entry = new QWidget(this);
    entry->setObjectName("source:" + QString::fromStdString(source.url));
    auto* rows = new QVBoxLayout(entry);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    auto* line = new QHBoxLayout;
    line->setSpacing(6);
    // Failure and result are both matched by URL, so entries with the same URL would show the
    // same, first match.
    const auto failure = std::ranges::find_if(failures, [&](const auto& pair) { return pair.first.url == source.url; });
    const auto result = std::ranges::find(model_.results.get(), source.url,
                                          [](const IndexSourceLoader::Result& r) { return r.source.url; });
    // Failures come from the results: a failed source has its result.
    const bool failed = failure != failures.end() && result != model_.results.get().end();
    // The result is read only when failed is true, which includes that it was found. A failed load
    // with an index from before gives the warning sign and tone; one without an index gives the
    // cross and the failure tone.
    const bool showsCopy = failed && result->index;
    line->addWidget(failed ? failureBadge(showsCopy, entry) : trustBadge(source, entry));
    auto* address = SettingsForm::middleElided(QString::fromStdString(source.url), entry);
    address->setObjectName("address");
    address->setTextInteractionFlags(Qt::TextSelectableByMouse);
    line->addWidget(address, 1);
    if (builtIn) {
      line->addWidget(SettingsForm::caption(tr("Official"), SettingsForm::Tone::secondary, entry));
    } else {
      auto* remove = new QToolButton(entry);
      remove->setObjectName("removeSource");
      remove->setAutoRaise(true);
      remove->setText(QStringLiteral("\u2212"));
      remove->setAccessibleName(tr("Remove"));
      remove->setToolTip(tr("Remove this index"));
      // The URL is copied because the list it comes from ends with this call.
      connect(remove, &QToolButton::clicked, this, [this, url = source.url] { model_.removeSource(url); });
      line->addWidget(remove);
    }
    rows->addLayout(line);
    // Both failure and result are valid in this block, since failed requires that each was found.
    if (failed) {
      // What went wrong, and how old the packs offered from it may be.
      auto* text = SettingsForm::caption(QString::fromStdString(failure->second),
                                         showsCopy ? SettingsForm::Tone::warning : SettingsForm::Tone::failure, entry);
      text->setObjectName("sourceFailure");
      text->setContentsMargins(22, 0, 0, 0);
      rows->addWidget(text);
      auto* read = SettingsForm::caption(QString::fromStdString(PackagesModel::lastReadText(*result)),
                                         SettingsForm::Tone::secondary, entry);
      read->setObjectName("sourceLastRead");
      read->setContentsMargins(22, 0, 0, 0);
      rows->addWidget(read);
    }
    sources_->addWidget(entry);
    // A child added to a parent already on screen starts hidden, as happens on each redraw after
    // the first display, so it is shown explicitly.
    entry->show();
  }
}

}  // namespace quarnel
