/*
 * Shows one request's upstream changes and redraws them from the shared models, keeping no copy of
 * the result. The constructor builds the fixed frame, observes both models and then loads without
 * force; from there showState() empties the scrolling body and fills it anew at each relevant
 * notification. Builds are drawn by buildEntry(), whose Components button opens a popover that
 * loads and observes its own details. Web pages are opened through the replaceable openURL
 * function.
 */
#include "settings/ToolchainChangesSheet.hpp"

#include "devices/DeviceDatabase.hpp"
#include "settings/SettingsForm.hpp"
#include "support/Date.hpp"
#include "support/RelativeDateText.hpp"

#include <QDesktopServices>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

namespace quarnel {

// A plain function object rather than a method, so that replacing it redirects the commit, release
// and compare buttons alike. They look it up when clicked, so a replacement also works for a sheet
// already open.
std::function<void(const QString&)> ToolchainChangesSheet::openURL = [](const QString& url) {
  QDesktopServices::openUrl(QUrl(url));
};

QString ToolchainChangesSheet::familyLabel(const std::string& family) {
  if (const auto& database = DeviceDatabase::shared())
    if (const auto* descriptor = database->familyWithID(family)) return QString::fromStdString(descriptor->displayName);
  return QString::fromStdString(family);
}

QString ToolchainChangesSheet::releaseURL(const std::string& build) {
  return "https://github.com/YosysHQ/oss-cad-suite-build/releases/tag/" + QString::fromStdString(build);
}

// open() returns at once instead of waiting for the user, so the caller gets a live sheet. Because
// of WA_DeleteOnClose that pointer dangles after closing; a caller that keeps it needs a guard
// such as QPointer.
ToolchainChangesSheet* ToolchainChangesSheet::present(QWidget* parent, const ToolchainChangesModel::Request& request,
                                                      ToolchainChangesModel& changes, ToolchainModel& toolchains) {
  auto* sheet = new ToolchainChangesSheet(request, changes, toolchains, parent ? parent->window() : nullptr);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  sheet->setWindowModality(Qt::WindowModal);
  sheet->open();
  return sheet;
}

ToolchainChangesSheet::ToolchainChangesSheet(ToolchainChangesModel::Request request, ToolchainChangesModel& changes,
                                             ToolchainModel& toolchains, QWidget* parent)
    : QDialog(parent), request_(std::move(request)), changes_(changes), toolchains_(toolchains) {
  setObjectName("toolchainChangesSheet");
  setWindowTitle(tr("Toolchain Changes Upstream"));
  setMinimumSize(620, 420);
  resize(680, 560);
  auto* layout = new QVBoxLayout(this);
  auto* title = new QLabel(tr("Toolchain Changes Upstream"), this);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  headline_ = SettingsForm::caption({}, SettingsForm::Tone::secondary, this);
  deviceLine_ = SettingsForm::caption({}, SettingsForm::Tone::warning, this);
  layout->addWidget(title);
  layout->addWidget(headline_);
  layout->addWidget(deviceLine_);
  auto* scroll = new QScrollArea(this);
  scroll->setWidgetResizable(true);
  body_ = new QWidget;
  bodyLayout_ = new QVBoxLayout(body_);
  scroll->setWidget(body_);
  layout->addWidget(scroll, 1);
  auto* footer = new QHBoxLayout;
  footer->addWidget(SettingsForm::caption(QString::fromStdString(changes_.host()), SettingsForm::Tone::secondary, this));
  footer->addStretch(1);
  checkNow_ = new QPushButton(tr("Check Now"), this);
  // True forces the load, unlike the one made on opening, which passes false.
  connect(checkNow_, &QPushButton::clicked, this, [this] { changes_.load(request_, true); });
  auto* done = new QPushButton(tr("Done"), this);
  done->setDefault(true);
  connect(done, &QPushButton::clicked, this, &QDialog::accept);
  footer->addWidget(checkNow_);
  footer->addWidget(done);
  layout->addLayout(footer);

  // Both observers are in place before load(), so a change it makes at once is not missed. The
  // direct showState() call after it draws the first state even if load() notifies nobody.
  changesObservation_ = changes_.observe([this](ToolchainChangesModel::Field) { showState(); });
  toolchainsObservation_ = toolchains_.observe([this](ToolchainModel::Field field) {
    // These two fields decide whether the update button is there and whether it can be clicked;
    // other toolchain changes don't alter the sheet.
    if (field == ToolchainModel::Field::state || field == ToolchainModel::Field::installed) showState();
  });
  changes_.load(request_, false);
  showState();
}

// The header has no parent yet: the caller must add it to a layout, which then gives it one. A
// button passed in moves into the header and is destroyed with it; null leaves the place empty.
QWidget* ToolchainChangesSheet::section(const QString& title, const QString& subtitle, QPushButton* button) {
  auto* header = new QWidget;
  auto* line = new QHBoxLayout(header);
  line->setContentsMargins(0, 8, 0, 2);
  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* titleLabel = new QLabel(title, header);
  QFont bold = titleLabel->font();
  bold.setBold(true);
  titleLabel->setFont(bold);
  texts->addWidget(titleLabel);
  if (!subtitle.isEmpty()) texts->addWidget(SettingsForm::caption(subtitle, SettingsForm::Tone::secondary, header));
  line->addLayout(texts, 1);
  if (button) line->addWidget(button, 0, Qt::AlignTop);
  return header;
}

// Like section(), returns a widget without a parent for the caller to place. The click handlers
// copy the build and URL they need instead of referring to the entry, because the entry belongs to
// the model's state, which a later load may replace while the buttons still exist.
QWidget* ToolchainChangesSheet::buildEntry(const ToolchainChangelog::Entry& entry) {
  auto* box = new QWidget;
  box->setObjectName("build-" + QString::fromStdString(entry.build));
  auto* layout = new QVBoxLayout(box);
  layout->setSpacing(6);
  layout->setContentsMargins(0, 4, 0, 4);
  auto* head = new QHBoxLayout;
  auto* name = new QLabel(QString::fromStdString(entry.build), box);
  QFont bold = name->font();
  bold.setBold(true);
  name->setFont(bold);
  head->addWidget(name);
  if (entry.approximate) {
    auto* badge = SettingsForm::caption(tr("Approximate"), SettingsForm::Tone::secondary, box);
    badge->setObjectName("approximate");
    badge->setToolTip(tr("The feed estimated which commits this build contains."));
    head->addWidget(badge);
  }
  head->addStretch(1);
  auto* components = new QPushButton(tr("Components…"), box);
  components->setFlat(true);
  connect(components, &QPushButton::clicked, this,
          [this, build = entry.build, components] { showComponents(build, components); });
  head->addWidget(components);
  auto* release = new QPushButton(tr("Release"), box);
  release->setFlat(true);
  connect(release, &QPushButton::clicked, this, [build = entry.build] { openURL(releaseURL(build)); });
  head->addWidget(release);
  layout->addLayout(head);
  const auto now = std::chrono::system_clock::now();
  for (const auto& item : entry.items) {
    const auto& commit = item.commit;
    QString text = "[" + QString::fromStdString(commit.repo) + "]  ";
    if (item.affectsDevice) text += "★ ";
    // A hash of 40 characters is cut to its first 8; a shorter one is shown whole, since substr()
    // clips the length.
    text += QString::fromStdString(commit.subject) + "  " + QString::fromStdString(commit.sha.substr(0, 8));
    // A date without a time part has no T and gets no relative age, and neither does one that
    // can't be parsed. The commit is listed all the same.
    if (commit.date.find('T') != std::string::npos)
      if (const auto date = parseISO8601(commit.date)) text += "  " + QString::fromStdString(relativeDateText(*date, now));
    auto* row = new QPushButton(text, box);
    row->setObjectName("commit-" + QString::fromStdString(commit.sha));
    row->setFlat(true);
    row->setStyleSheet("text-align: left;");
    // A commit without a URL stays readable as a disabled row, and no click handler is connected
    // to it.
    row->setEnabled(commit.url.has_value());
    row->setToolTip(commit.url ? QString::fromStdString(*commit.url) : QString());
    // Puts into words for screen readers what the star tells by sight.
    if (item.affectsDevice) row->setAccessibleDescription(tr("Names your device or board"));
    if (commit.url) connect(row, &QPushButton::clicked, this, [url = *commit.url] { openURL(QString::fromStdString(url)); });
    layout->addWidget(row);
  }
  return box;
}

// Opens at once with a busy bar and fills its grid when the build's details are there, which may
// be now or after a later notification. As a popup it closes on a click outside, and it then
// deletes itself.
void ToolchainChangesSheet::showComponents(const std::string& build, QWidget* anchor) {
  auto* popover = new QDialog(this, Qt::Popup);
  popover->setObjectName("buildComponents");
  popover->setAttribute(Qt::WA_DeleteOnClose);
  popover->setMinimumWidth(320);
  auto* layout = new QVBoxLayout(popover);
  auto* name = new QLabel(QString::fromStdString(build), popover);
  QFont bold = name->font();
  bold.setBold(true);
  name->setFont(bold);
  layout->addWidget(name);
  auto* grid = new QGridLayout;
  layout->addLayout(grid);
  auto* waiting = SettingsForm::busyBar(popover);
  layout->addWidget(waiting);
  const auto fill = [this, build, grid, waiting, popover] {
    const auto* detail = changes_.detail(build, request_.arch);
    // Detail notifications don't say which build they concern, so this can run before our details
    // exist or after the grid was filled. The first test waits, the second keeps the rows from
    // being added twice.
    if (!detail || grid->count() > 0) return;
    waiting->hide();
    int row = 0;
    for (const auto& source : detail->sources) {
      grid->addWidget(new QLabel(QString::fromStdString(source.name), popover), row, 0);
      // A source without a revision gets a dash, which keeps the columns aligned.
      grid->addWidget(SettingsForm::caption(source.rev ? QString::fromStdString(source.rev->substr(0, 8)) : "—",
                                            SettingsForm::Tone::secondary, popover),
                      row, 1);
      if (source.compareURL) {
        auto* compare = new QPushButton(tr("Compare on GitHub"), popover);
        compare->setFlat(true);
        connect(compare, &QPushButton::clicked, popover, [url = *source.compareURL] { openURL(QString::fromStdString(url)); });
        grid->addWidget(compare, row, 2);
      } else if (source.method == "carried") {
        auto* kept = SettingsForm::caption(tr("Previous build kept"), SettingsForm::Tone::secondary, popover);
        kept->setToolTip(QString::fromStdString(source.note.value_or("")));
        grid->addWidget(kept, row, 2);
      }
      ++row;
    }
  };
  // The token must live as long as the popover, because fill() uses its widgets. The shared
  // pointer lets the empty handler below hold it: when the popover is destroyed its connections
  // go, and the token with them.
  auto token = std::make_shared<Observers<ToolchainChangesModel::Field>::Token>(
      changes_.observe([fill](ToolchainChangesModel::Field field) {
        if (field == ToolchainChangesModel::Field::details) fill();
      }));
  connect(popover, &QObject::destroyed, this, [token] {});
  // Loading comes after observing so that no notification is lost, and the direct fill() covers
  // details the model already has.
  changes_.loadDetail(build, request_.arch);
  fill();
  // Places the popover's top left corner at the button's bottom left: with a button 24 high, the
  // point (0, 24) in its coordinates, mapped to the screen.
  popover->move(anchor->mapToGlobal(QPoint(0, anchor->height())));
  popover->show();
}

// Rebuilds the body from the model's current state. The update button's click calls install(),
// whose state change can lead back here while that click is still being handled, so the old
// widgets can't be deleted on the spot.
void ToolchainChangesSheet::showState() {
  SettingsForm::clearLater(bodyLayout_);
  // The old button was in the body just cleared. Null also tells section() below to leave the
  // button out when there is no update.
  update_ = nullptr;
  const auto* state = changes_.state(request_);
  // Disabled only while loading; with no state yet, or after a failure, the user can still start a
  // check.
  checkNow_->setEnabled(!state || !std::holds_alternative<ToolchainChangesModel::Loading>(*state));
  const auto* loaded = state ? std::get_if<ToolchainChangesModel::Loaded>(state) : nullptr;
  const QString label = familyLabel(request_.family);
  // Set before the early returns below, so a line shown for an earlier result disappears when a
  // new load starts or fails.
  deviceLine_->setVisible(loaded && loaded->changes.deviceItemCount() > 0);
  // Three cases end here: no state yet and loading both show the busy bar, and only a failed load
  // shows the message. The return skips the closing stretch, which leaves the single widget
  // centred in the body.
  if (!loaded) {
    headline_->setText(tr("What changed in OSS CAD Suite's components since your toolchain."));
    if (state && std::holds_alternative<ToolchainChangesModel::Unavailable>(*state)) {
      auto* failure = SettingsForm::caption(
          tr("The list of changes couldn't be loaded. Check your internet connection and try again."),
          SettingsForm::Tone::secondary, body_);
      failure->setAlignment(Qt::AlignCenter);
      bodyLayout_->addWidget(failure, 1);
    } else {
      bodyLayout_->addWidget(SettingsForm::busyBar(body_), 1, Qt::AlignCenter);
    }
    return;
  }
  const auto& changes = loaded->changes;
  headline_->setText(QString::fromStdString(ToolchainChangesModel::headline(changes, label.toStdString())));
  deviceLine_->setText(tr("★ %1 of them name your device or board.").arg(changes.deviceItemCount()));
  if (changes.notOffered.empty() && changes.withOffered.empty()) {
    auto* nothing = SettingsForm::caption(tr("Nothing changed for %1 since your toolchain.").arg(label),
                                          SettingsForm::Tone::secondary, body_);
    nothing->setAlignment(Qt::AlignCenter);
    bodyLayout_->addWidget(nothing, 1);
    return;
  }
  if (!changes.notOffered.empty()) {
    bodyLayout_->addWidget(section(tr("Not Yet Offered by Quarnel"),
                                   tr("Quarnel offers a toolchain after testing it with every starter board."), nullptr));
    for (const auto& entry : changes.notOffered) bodyLayout_->addWidget(buildEntry(entry));
  }
  // The heading dereferences the offered version, so a non-empty list alone isn't enough.
  if (!changes.withOffered.empty() && changes.offered) {
    if (toolchains_.availableUpdate()) {
      update_ = new QPushButton(tr("Update Toolchain"));
      update_->setObjectName("updateToolchain");
      // Follows the model's state: the observer for the state field calls showState() again when
      // an installation starts or ends.
      update_->setEnabled(!std::holds_alternative<ToolchainInstallRun::Running>(toolchains_.state()));
      // The sheet closes once install() returns, without reporting how the installation goes.
      connect(update_, &QPushButton::clicked, this, [this] {
        toolchains_.install();
        accept();
      });
    }
    bodyLayout_->addWidget(
        section(tr("Offered by Quarnel (%1)").arg(QString::fromStdString(*changes.offered)), {}, update_));
    for (const auto& entry : changes.withOffered) bodyLayout_->addWidget(buildEntry(entry));
  }
  if (changes.olderNotListed)
    bodyLayout_->addWidget(SettingsForm::caption(tr("Older changes aren't listed: the feed keeps a year of builds."),
                                                 SettingsForm::Tone::secondary, body_));
  // Takes up the spare height, so that a short list stays at the top instead of spreading out.
  bodyLayout_->addStretch(1);
}

}  // namespace quarnel
