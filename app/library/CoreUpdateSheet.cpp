/*
 * Lays out an update plan for one core as a window-modal dialog and hands the user's answer to a
 * callback. The constructor does all the building in one pass, from headline and warning notes to
 * file diffs and buttons; nothing is redrawn later, so the sheet keeps showing the plan it was
 * given. While building, it also appends the headline, note and file row texts to notes_ and
 * fileRows_, which the accessors return. Both buttons, Escape and closing end in
 * QDialog::finished, where answered_ lets the callback run once.
 */
#include "library/CoreUpdateSheet.hpp"

#include "agent/AgentDiffView.hpp"
#include "build/BuildLook.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quarnel {

namespace {

QString joined(const std::vector<std::string>& items) {
  QStringList texts;
  for (const auto& item : items) texts << qText(item);
  return texts.join(", ");
}

}  // namespace

// The three values go in with a single arg() call, so a percent sign inside an id or version isn't
// taken for a placeholder. Id "fifo" going from 1.0 to 1.2 reads: Update “fifo” 1.0 → 1.2.
QString CoreUpdateSheet::headline(const CoreAdding::UpdatePlan& plan) {
  return tr("Update \u201C%1\u201D %2 \u2192 %3")
      .arg(qText(plan.core.id()), qText(plan.from.version), qText(plan.core.manifest.version));
}

// The parameters are moved into plan_ and answer_, so the body must read the members; plan itself
// is moved from by then.
CoreUpdateSheet::CoreUpdateSheet(CoreAdding::UpdatePlan plan, std::function<void(bool)> answer, QWidget* parent)
    : QDialog(parent), plan_(std::move(plan)), answer_(std::move(answer)) {
  setObjectName("coreUpdateSheet");
  setWindowTitle(headline(plan_));
  setWindowModality(Qt::WindowModal);
  setFixedSize(640, 520);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 20, 20, 20);
  column->setSpacing(12);

  auto* title = headlineLabel(headline(plan_), this);
  title->setObjectName("headline");
  title->setTextFormat(Qt::PlainText);
  column->addWidget(title);
  notes_ << title->text();
  // Adds one symbol-and-text row under the headline and records the same text in notes_. Calls
  // therefore have to stay in display order for notes() to match the sheet.
  const auto note = [&](const std::string& symbol, BuildPresentation::Tone tone, const QString& text) {
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    row->addWidget(symbolLabel(symbol, tone, this), 0, Qt::AlignTop);
    auto* label = new QLabel(text, this);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (tone == BuildPresentation::Tone::secondary) label->setForegroundRole(QPalette::PlaceholderText);
    else tintedLabel(label, tone);
    row->addWidget(label, 1);
    column->addLayout(row);
    notes_ << text;
  };
  // localEdits has three states: no value means the edits couldn't be determined, an empty list
  // means there are none and gives no note, and a filled list is named in the warning.
  if (!plan_.localEdits)
    note("questionmark.circle", BuildPresentation::Tone::secondary,
         tr("The version you added is no longer installed, so Quarnel can't tell whether you changed the files. "
            "Check the diff."));
  else if (!plan_.localEdits->empty())
    note("exclamationmark.triangle.fill", BuildPresentation::Tone::orange,
         tr("You changed %1 since adding the core. Updating replaces these changes.").arg(joined(*plan_.localEdits)));
  // What the user may have changed is kept: the sheet says where.
  if (const auto trashed = plan_.trashed(); !trashed.empty())
    note("trash", BuildPresentation::Tone::secondary,
         tr("Before they are replaced or removed, %1 go to the Trash.").arg(joined(trashed)));
  if (!plan_.unreadable.empty())
    note("exclamationmark.triangle", BuildPresentation::Tone::orange,
         tr("%1 couldn't be read and stay as they are.").arg(joined(plan_.unreadable)));
  if (!plan_.missingDependencies.empty())
    note("exclamationmark.octagon", BuildPresentation::Tone::red,
         tr("The new version needs %1. Add it with Project \u25B8 Add Core\u2026 first.")
             .arg(joined(plan_.missingDependencies)));

  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  auto* files = new QWidget;
  auto* list = new QVBoxLayout(files);
  list->setContentsMargins(0, 0, 0, 0);
  list->setSpacing(12);
  if (plan_.changes.empty()) {
    auto* same = secondaryLabel(tr("The files are the same; only the recorded version changes."), files);
    same->setObjectName("sameFiles");
    list->addWidget(same);
  }
  for (const auto& change : plan_.changes) {
    auto* block = new QVBoxLayout;
    block->setSpacing(4);
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    auto* path = new QLabel(qText(change.path), files);
    path->setTextFormat(Qt::PlainText);
    QFont mono = fixedFont();
    mono.setPointSizeF(path->font().pointSizeF() * 0.92);
    mono.setWeight(QFont::Medium);
    path->setFont(mono);
    header->addWidget(path);
    QString row = qText(change.path);
    // Puts a small label behind the path and extends row by the same word, so a file without an
    // old text ends up in fileRows_ as "src/a.v new".
    const auto tag = [&](const QString& text, BuildPresentation::Tone tone) {
      auto* label = tintedLabel(new QLabel(text, files), tone);
      QFont caption = label->font();
      caption.setPointSizeF(caption.pointSizeF() * 0.85);
      label->setFont(caption);
      header->addWidget(label);
      row += " " + text;
    };
    if (!change.old) tag(tr("new"), BuildPresentation::Tone::green);
    if (!change.newText) tag(tr("removed"), BuildPresentation::Tone::red);
    header->addStretch();
    block->addLayout(header);
    // A side that doesn't exist is passed as empty text; the last argument tells a new file apart
    // from one that existed but was empty.
    const EditPreview preview{change.path, change.old.value_or(""), change.newText.value_or(""), !change.old};
    auto* diff = new AgentDiffView(preview.lines(3), files);
    diff->setObjectName("diff " + qText(change.path));
    // The diff shows whole; the sheet scrolls.
    diff->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The width has to be set before the height is read, because wrapping decides how many lines
    // the document takes. 560 fits the fixed 640 less two margins of 20, with 40 left for the
    // scroll bar and frames.
    diff->document()->setTextWidth(560);
    diff->setFixedHeight(int(diff->document()->size().height()) + 4);
    block->addWidget(diff);
    list->addLayout(block);
    fileRows_ << row;
  }
  list->addStretch();
  scroll->setWidget(files);
  column->addWidget(scroll, 1);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  cancel_ = new QPushButton(tr("Cancel"), this);
  cancel_->setObjectName("cancel");
  update_ = new QPushButton(tr("Update"), this);
  update_->setObjectName("update");
  for (auto* button : {cancel_, update_}) {
    // With neither button default nor auto-default, Enter doesn't trigger an update by way of a
    // default button.
    button->setAutoDefault(false);
    button->setDefault(false);
    buttons->addWidget(button);
  }
  // A missing dependency blocks the update altogether; the other notes only inform.
  update_->setEnabled(plan_.missingDependencies.empty());
  column->addLayout(buttons);
  connect(cancel_, &QPushButton::clicked, this, [this] { done(QDialog::Rejected); });
  connect(update_, &QPushButton::clicked, this, [this] { done(QDialog::Accepted); });
  // Any result but Accepted counts as no. The flag is set before the callback runs, so a second
  // finished signal, even one raised from inside the callback, returns early.
  connect(this, &QDialog::finished, this, [this](int result) {
    if (std::exchange(answered_, true)) return;
    if (answer_) answer_(result == QDialog::Accepted);
  });
}

QStringList CoreUpdateSheet::notes() const { return notes_; }
QStringList CoreUpdateSheet::fileRows() const { return fileRows_; }

}  // namespace quarnel
