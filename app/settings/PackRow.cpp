/*
 * Draws one pack from a stored row and the model's expansion and operations. Clicks go to the
 * model and don't touch the widgets. When the model reports a change, follow compares it with what
 * was last drawn, and draw rebuilds the whole row if they differ. The pack's id ties the row to
 * its operation and to the expansion.
 */
#include "settings/PackRow.hpp"
#include "support/LinkColour.hpp"

#include "settings/SettingsForm.hpp"
#include "support/QtText.hpp"
#include "support/URLText.hpp"

#include <QDesktopServices>
#include <QFontDatabase>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace quarnel {

namespace {

QLabel* secondaryCaption(const QString& text, QWidget* parent) {
  return SettingsForm::caption(text, SettingsForm::Tone::secondary, parent);
}

QPushButton* rowButton(const QString& title, const char* name, QWidget* parent) {
  auto* button = new QPushButton(title, parent);
  button->setObjectName(name);
  return button;
}

}  // namespace

PackRow::PackRow(PackagesModel& model, PackagesModel::Row row, QWidget* parent)
    : QWidget(parent), model_(model), row_(std::move(row)) {
  setObjectName(QString("packRow:%1").arg(fromUtf8(row_.id)));
  layout_ = new QVBoxLayout(this);
  layout_->setContentsMargins(12, 8, 12, 8);
  layout_->setSpacing(6);
  subscriptions_.push_back(model_.expanded.observe([this] { follow(); }));
  subscriptions_.push_back(model_.operations.observe([this] { follow(); }));
  draw();
}

// A pack without an entry in the operations counts as nullopt, so an operation that starts,
// changes or ends all show up as a difference. If the expansion moves from pack A to pack B, only
// those two rows redraw; a row for C finds both comparisons equal and keeps its widgets.
void PackRow::follow() {
  const auto& operations = model_.operations.get();
  const auto found = operations.find(row_.id);
  const auto operation = found == operations.end() ? std::nullopt : std::optional(found->second);
  if (operation != shownOperation_ || (model_.expanded.get() == row_.id) != shownExpanded_) draw();
}

// With 1.2 current and 1.3 offered as an update this gives "1.2 → 1.3"; with only 1.3 offered it
// gives "1.3", and with neither an empty string. The update case reads the offered version
// unchecked, so hasUpdate may be true only for a row that has a release.
QString PackRow::versionText(const PackagesModel::Row& row) {
  const auto current = row.currentVersion();
  const auto offered = row.release ? std::optional(row.release->version.version) : std::nullopt;
  if (!current) return offered ? fromUtf8(*offered) : QString();
  if (row.hasUpdate()) return fromUtf8(*current) + QStringLiteral(" \u2192 ") + fromUtf8(*offered);
  return fromUtf8(*current);
}

void PackRow::draw() {
  // A redraw can start inside the click of a button in this very row, so the old widgets must not
  // be destroyed on the spot.
  SettingsForm::clearLater(layout_);
  const auto& operations = model_.operations.get();
  const auto found = operations.find(row_.id);
  // These two record what is on screen. They must be set on each draw, because follow measures the
  // next change against them.
  shownOperation_ = found == operations.end() ? std::nullopt : std::optional(found->second);
  shownExpanded_ = model_.expanded.get() == row_.id;
  std::vector<QWidget*> parts{header()};
  // Only a failed operation gets a line of its own; a running one appears in the header, through
  // actions.
  if (shownOperation_)
    if (const auto* failed = std::get_if<PackagesModel::Failed>(&*shownOperation_))
      parts.push_back(failureLine(failed->message));
  if (shownExpanded_) parts.push_back(details());
  for (auto* part : parts) {
    layout_->addWidget(part);
    // Shows the part within this call; a layout shows a child added to a visible parent only on a
    // later turn of the event loop.
    part->show();
  }
}

QWidget* PackRow::header() {
  auto* line = new QWidget(this);
  auto* layout = new QHBoxLayout(line);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(8);
  const bool isExpanded = model_.expanded.get() == row_.id;

  auto* expand = new QToolButton(line);
  expand->setObjectName("expand");
  expand->setAutoRaise(true);
  expand->setArrowType(isExpanded ? Qt::DownArrow : Qt::RightArrow);
  expand->setFixedWidth(16);
  expand->setAccessibleName(isExpanded ? tr("Collapse") : tr("Expand"));
  connect(expand, &QToolButton::clicked, this, [this] {
    // The model holds one expanded id at most, so opening this row closes whichever row was open,
    // and a click on the open one leaves none.
    model_.expanded.set(model_.expanded.get() == row_.id ? std::nullopt : std::optional(row_.id));
  });
  layout->addWidget(expand, 0, Qt::AlignTop);

  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  auto* names = new QHBoxLayout;
  names->setSpacing(6);
  auto* name = new QLabel(fromUtf8(row_.name), line);
  QFont bold = name->font();
  bold.setWeight(QFont::DemiBold);
  name->setFont(bold);
  names->addWidget(name);
  auto* version = secondaryCaption(versionText(row_), line);
  version->setObjectName("version");
  version->setWordWrap(false);
  names->addWidget(version);
  // The badge goes once a copy of the pack is installed over the built-in one.
  if (row_.builtIn && !row_.installed) names->addWidget(secondaryCaption(tr("Built In"), line));
  if (row_.type.rawValue == "library") names->addWidget(secondaryCaption(tr("Cores"), line));
  // A row that comes from no index gets no badge, as there is no trust to judge.
  if (row_.index && !row_.index->trust.isVerified()) {
    auto* badge = SettingsForm::caption(tr("Unverified"), SettingsForm::Tone::warning, line);
    badge->setObjectName("unverified");
    names->addWidget(badge);
  }
  names->addStretch(1);
  titles->addLayout(names);

  // A copy, so that adding the cores after the boards leaves row_ as it is.
  std::vector<std::string> tags = row_.boards;
  tags.insert(tags.end(), row_.cores.begin(), row_.cores.end());
  if (!tags.empty()) {
    QStringList texts;
    for (const auto& tag : tags) texts << fromUtf8(tag);
    auto* tagLine = secondaryCaption(texts.join(", "), line);
    tagLine->setObjectName("tags");
    // One line while collapsed: the full list waits in the expanded row.
    tagLine->setWordWrap(isExpanded);
    // Without wrapping, a label asks for the width of its whole text. The small minimum lets a
    // long list be cut off instead of widening the row.
    if (!isExpanded) tagLine->setMinimumWidth(1);
    titles->addWidget(tagLine);
  }
  layout->addLayout(titles, 1);
  layout->addWidget(actions(), 0, Qt::AlignTop);
  return line;
}

// A running operation takes the whole area: progress and Cancel, then an early return, so nothing
// can be installed or removed meanwhile from this row. Otherwise Update and Install exclude each
// other while Remove depends only on an installed copy, so an installed pack with an update shows
// both Update and Remove.
QWidget* PackRow::actions() {
  auto* area = new QWidget(this);
  auto* layout = new QHBoxLayout(area);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  const auto& operations = model_.operations.get();
  const auto found = operations.find(row_.id);
  if (found != operations.end())
    if (const auto* running = std::get_if<PackagesModel::Running>(&found->second)) {
      auto* progress = new QProgressBar(area);
      progress->setObjectName("progress");
      progress->setTextVisible(false);
      progress->setFixedSize(80, 10);
      const auto* download = std::get_if<PackInstaller::Phase::Downloading>(&running->phase.value);
      // The total must be above zero for the division below. Other phases, and a download of
      // unknown size, get the busy bar.
      if (download && download->total > 0) {
        // Per mille: the byte counts overflow a progress bar's int.
        progress->setRange(0, 1000);
        // 3,000,000 of 4,000,000 bytes gives 750. The cast drops the fraction, so the bar is full
        // only when all bytes are in.
        progress->setValue(int(1000.0 * double(download->received) / double(download->total)));
      } else {
        // An empty range makes QProgressBar show a moving busy indicator instead of a share.
        progress->setRange(0, 0);
      }
      layout->addWidget(progress);
      auto* cancel = rowButton(tr("Cancel"), "cancel", area);
      connect(cancel, &QPushButton::clicked, this, [this] { model_.cancel(row_.id); });
      layout->addWidget(cancel);
      return area;
    }
  // Update and Install make the same call. The origin is the one PackagesSettingsView gives its
  // UnverifiedInstallQuestion.
  const auto install = [this] { model_.install(row_, PackagesModel::InstallOrigin::settings, false); };
  if (row_.hasUpdate()) {
    auto* update = rowButton(tr("Update"), "update", area);
    connect(update, &QPushButton::clicked, this, install);
    layout->addWidget(update);
  } else if (!row_.currentVersion() && row_.release) {
    auto* button = rowButton(tr("Install"), "install", area);
    connect(button, &QPushButton::clicked, this, install);
    layout->addWidget(button);
  }
  if (row_.installed) {
    auto* remove = rowButton(tr("Remove"), "remove", area);
    connect(remove, &QPushButton::clicked, this, [this] { model_.remove(row_.id); });
    layout->addWidget(remove);
  }
  return area;
}

QWidget* PackRow::failureLine(const std::string& message) {
  auto* line = new QWidget(this);
  auto* layout = new QHBoxLayout(line);
  layout->setContentsMargins(20, 0, 0, 0);
  layout->setSpacing(6);
  auto* text = SettingsForm::caption(QStringLiteral("\u26a0 ") + fromUtf8(message), SettingsForm::Tone::failure, line);
  text->setObjectName("failure");
  layout->addWidget(text, 1);
  auto* dismiss = rowButton(tr("Dismiss"), "dismiss", line);
  dismiss->setFlat(true);
  connect(dismiss, &QPushButton::clicked, this, [this] { model_.dismiss(row_.id); });
  layout->addWidget(dismiss, 0, Qt::AlignTop);
  return line;
}

QWidget* PackRow::details() {
  auto* box = new QWidget(this);
  box->setObjectName("details");
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(20, 0, 0, 0);
  layout->setSpacing(4);
  if (row_.description) {
    auto* description = new QLabel(fromUtf8(*row_.description), box);
    description->setWordWrap(true);
    layout->addWidget(description);
  }
  auto* grid = new QFormLayout;
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(3);
  grid->setLabelAlignment(Qt::AlignLeft);
  // Captures the locals by reference, so it may be used only within this call.
  const auto add = [&](const QString& label, QLabel* value) {
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addRow(secondaryCaption(label, box), value);
  };
  auto* id = new QLabel(fromUtf8(row_.id), box);
  id->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  add(tr("ID"), id);
  if (row_.maintainer) add(tr("Maintainer"), new QLabel(fromUtf8(*row_.maintainer), box));
  if (row_.index) add(tr("Index"), new QLabel(fromUtf8(urlHostOrText(row_.index->source.url)), box));
  if (row_.release && row_.release->version.notes) {
    auto* notes = new QLabel(fromUtf8(*row_.release->version.notes), box);
    notes->setWordWrap(true);
    add(tr("Notes"), notes);
  }
  layout->addLayout(grid);
  if (row_.documentation) {
    auto* link = new QLabel(box);
    link->setObjectName("documentation");
    link->setTextFormat(Qt::RichText);
    // Escaping keeps a quote in the address from ending the href early. Both values go into one
    // arg call because a second call would take a "%2F" in the address for the marker %2.
    LinkColour::setText(link, QString("<a href=\"%1\">%2</a>").arg(fromUtf8(*row_.documentation).toHtmlEscaped(), tr("Documentation")));
    link->setOpenExternalLinks(true);
    layout->addWidget(link);
  }
  return box;
}

}  // namespace quarnel
