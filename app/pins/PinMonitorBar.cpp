/*
 * Shows the pin monitor's state as a row of widgets and turns its buttons into calls on the
 * models. The widgets are built once in the constructor; after that an observed change runs
 * refresh(), where arrange() sets the texts and picks what to show, and refresh() applies the
 * difference in visibility. The buttons leave the layout alone: they change the models, whose
 * notifications bring the bar up to date. A reason in pinMonitorUnavailable takes precedence over
 * the monitor's own status, so it has to be cleared before that status shows again.
 */
#include "pins/PinMonitorBar.hpp"

#include "agent/AgentSymbols.hpp"
#include "boards/ChipIdentification.hpp"
#include "build/BuildLook.hpp"
#include "settings/BSDLSettingsSection.hpp"
#include "support/LinkButton.hpp"
#include "support/QtText.hpp"
#include "workspace/LivePinsModel.hpp"
#include "workspace/ProjectBoardModel.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>

#include <cmath>
#include <set>

namespace quarnel {

namespace {

using MonitorKind = PinMonitorModel::Status::Kind;
using MonitorReason = PinMonitorUnavailable::Reason;


}  // namespace

// `bsdl` may be null. Fetching and importing then do nothing, and trouble with a BSDL file offers
// the settings button instead of the import.
PinMonitorBar::PinMonitorBar(WorkspaceContext& model, LivePinsModel& livePins, ProjectBoardModel& projectBoard,
                             BSDLModel* bsdl, std::function<void(const std::string&)> openSettings, QWidget* parent)
    : QWidget(parent),
      model_(model),
      livePins_(livePins),
      projectBoard_(projectBoard),
      bsdl_(bsdl),
      openSettingsTab_(std::move(openSettings)) {
  setObjectName("pinMonitorBar");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(12, 6, 12, 6);
  row->setSpacing(8);
  symbol_ = new QLabel;
  text_ = new QLabel;
  text_->setWordWrap(true);
  text_->setObjectName("pinMonitorText");
  monitor_ = new QPushButton(tr("Monitor Pins"));
  AgentSymbols::showIcon(monitor_, "waveform.path.ecg", AgentSymbols::role(QPalette::ButtonText));
  monitor_->setObjectName("monitorPins");
  stop_ = new QPushButton(tr("Stop"));
  AgentSymbols::showIcon(stop_, "stop.fill", AgentSymbols::role(QPalette::ButtonText));
  capture_ = new QToolButton;
  capture_->setText(tr("Capture"));
  capture_->setIcon(AgentSymbols::icon("record.circle", QColor(0xe0, 0x3e, 0x36)));
  capture_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  capture_->setPopupMode(QToolButton::InstantPopup);
  capture_->setToolTip(tr("Record every scan for a few seconds and open them in the waveform viewer"));
  auto* menu = new QMenu(capture_);
  for (const int seconds : {2, 5, 10, 30, 60})
    menu->addAction(tr("%1 Seconds").arg(seconds), this, [this, seconds] {
      livePins_.capturePins(seconds, std::chrono::system_clock::now());
    });
  capture_->setMenu(menu);
  progress_ = new QProgressBar;
  progress_->setFixedWidth(80);
  progress_->setTextVisible(false);
  // A thousand steps, to match the factor by which arrange() scales the captured fraction.
  progress_->setRange(0, 1000);
  capturing_ = new QLabel(tr("Capturing\u2026"));
  capturing_->setForegroundRole(QPalette::PlaceholderText);
  tryAgain_ = new QPushButton(tr("Try Again"));
  dismiss_ = linkButton(tr("Dismiss"));
  getBSDL_ = new QPushButton(tr("Get BSDL File"));
  importBSDL_ = new QPushButton(tr("Import BSDL File\u2026"));
  // Held in a member so that the file dialog can be replaced; an empty function counts as no file
  // chosen.
  chooseBSDLFile = BSDLSettingsSection::askForFile;
  openSettings_ = new QPushButton(tr("Open Settings"));
  fetching_ = new QProgressBar;
  // An empty range makes this a busy indicator, as the length of a fetch or a start isn't known.
  fetching_->setRange(0, 0);
  fetching_->setFixedWidth(60);
  statusLine_ = new QLabel;
  statusLine_->setObjectName("pinMonitorStatus");
  statusLine_->setForegroundRole(QPalette::PlaceholderText);
  statusLine_->setToolTip(tr("A pin-state monitor, not a logic analyzer: every scan reads all pins at one moment, "
                             "unrelated to the design's clock, so signals faster than about half the scan rate alias. "
                             "Pins the design doesn't use read 0 on some chips."));
  // The order here is the order on screen. refresh() goes through the same list, so a widget added
  // only here would never be hidden or shown.
  for (QWidget* widget : std::initializer_list<QWidget*>{monitor_, stop_, capture_, progress_, capturing_, symbol_, text_,
                                                        statusLine_, fetching_, getBSDL_, importBSDL_, openSettings_, tryAgain_, dismiss_})
    row->addWidget(widget);
  row->addStretch(0);
  // A wrapping label is as narrow as its longest word unless it may grow.
  row->setStretchFactor(text_, 1);

  connect(monitor_, &QPushButton::clicked, this, [this] { livePins_.startPinMonitor(); });
  connect(stop_, &QPushButton::clicked, this, [this] { livePins_.pinMonitor->stop(); });
  // Clears what stands in the way, the reason if there is one and otherwise a failed status, and
  // then starts as the Monitor Pins button does.
  connect(tryAgain_, &QPushButton::clicked, this, [this] {
    auto& pins = livePins_;
    if (pins.pinMonitorUnavailable.get()) pins.pinMonitorUnavailable.set(std::nullopt);
    else if (pins.pinMonitor->status->kind == MonitorKind::failed) pins.pinMonitor->status.set({MonitorKind::idle, ""});
    pins.startPinMonitor();
  });
  // Removes one layer at a time: if a reason covers a failed status, the first click uncovers the
  // failure and the next one returns the monitor to idle.
  connect(dismiss_, &QPushButton::clicked, this, [this] {
    auto& pins = livePins_;
    if (pins.pinMonitorUnavailable.get()) pins.pinMonitorUnavailable.set(std::nullopt);
    else if (pins.pinMonitor->status->kind == MonitorKind::failed) pins.pinMonitor->status.set({MonitorKind::idle, ""});
  });
  connect(getBSDL_, &QPushButton::clicked, this, [this] { getBSDLFile(); });
  connect(importBSDL_, &QPushButton::clicked, this, [this] { importBSDLFile(); });
  connect(openSettings_, &QPushButton::clicked, this, [this] {
    const auto& reason = livePins_.pinMonitorUnavailable.get();
    // The button shows for a missing openocd, or for BSDL trouble when the bar has no BSDL model;
    // the second case leads to the packages tab.
    if (openSettingsTab_) openSettingsTab_(reason && reason->reason == MonitorReason::noOpenOCD ? "toolchains" : "packages");
  });

  const auto later = [this] { refresh(); };
  auto& monitor = *livePins_.pinMonitor;
  subscriptions_.push_back(livePins_.pinMonitorUnavailable.observe(later));
  subscriptions_.push_back(model_.isProgramming.observe(later));
  subscriptions_.push_back(model_.project.observe(later));
  subscriptions_.push_back(model_.devicesRevision.observe(later));
  subscriptions_.push_back(monitor.status.observe(later));
  subscriptions_.push_back(monitor.state.observe(later));
  subscriptions_.push_back(monitor.captureProgress.observe(later));
  subscriptions_.push_back(monitor.dropped.observe(later));
  if (bsdl_) {
    subscriptions_.push_back(bsdl_->operations.observe(later));
    // A change of the BSDL files may have settled a complaint about them, so that reason is
    // withdrawn and others, such as a missing board, stay. refresh() is called outright because an
    // untouched reason sends no notification.
    subscriptions_.push_back(bsdl_->entries.observe([this] {
      const auto& reason = livePins_.pinMonitorUnavailable.get();
      if (reason && (reason->reason == MonitorReason::noBSDL || reason->reason == MonitorReason::unreadableBSDL))
        livePins_.pinMonitorUnavailable.set(std::nullopt);
      refresh();
    }));
  }
  refresh();
}

PinMonitorBar::~PinMonitorBar() = default;

// Gives the first thing that keeps the monitor from starting, or nothing if it can start. The
// project comes first because the chip family is read from it, and a family on the list without
// JTAG identification is turned down before any board is looked for.
std::optional<PinMonitorUnavailable> PinMonitorBar::startBlocker() const {
  const auto& project = model_.project.get();
  if (!project) return PinMonitorUnavailable{MonitorReason::noProject};
  if (ChipIdentification::familiesWithoutJTAGIdentification().contains(project->project.target.family))
    return PinMonitorUnavailable{MonitorReason::noJTAG};
  // A detected board is enough, unless a network route is remembered: then detection is skipped
  // and the Wi-Fi probe decides. It lets the monitor start, asks for a choice of route, or ends in
  // "no board".
  if (!projectBoard_.hasRememberedNetworkRoute() && projectBoard_.detectProjectBoard()) return std::nullopt;
  switch (livePins_.wiFiProbe().kind) {
    case LivePinsModel::WiFiProbe::Kind::probe: return std::nullopt;
    case LivePinsModel::WiFiProbe::Kind::choose: return PinMonitorUnavailable{MonitorReason::chooseNetworkRoute};
    case LivePinsModel::WiFiProbe::Kind::none: break;
  }
  return PinMonitorUnavailable{MonitorReason::noBoard};
}

QString PinMonitorBar::rateText(double rate) { return QLocale().toString(qint64(std::llround(rate))); }

// Half the rate, to two significant digits. A rate of 247 gives 123.5, with three digits before
// the point and a scale of 10, so "120"; a rate of 5 gives 2.5, with a scale of 0.1 and one
// decimal.
QString PinMonitorBar::aliasText(double rate) {
  const double alias = rate * 0.5;
  // The negated test catches NaN as well as zero, neither of which has a logarithm to count digits
  // from.
  if (!(alias > 0)) return QLocale().toString(0.0, 'f', 1);
  const int digits = int(std::floor(std::log10(alias))) + 1;
  const double scale = std::pow(10.0, digits - 2);
  const double rounded = std::round(alias / scale) * scale;
  return QLocale().toString(rounded, 'f', std::max(0, 2 - digits));
}

QString PinMonitorBar::statusLine() const {
  const auto& monitor = *livePins_.pinMonitor;
  const auto& state = monitor.state.get();
  // Counts the gaps between scans, not the scans: 11 scans in 2 seconds make 5 per second. Below
  // two scans, or without a duration, the rate is 0.
  const double rate = state && state->duration > 0 && state->scans >= 2 ? double(state->scans - 1) / state->duration : 0;
  const auto id = monitor.foundIDCODE.get() ? QString::fromUtf8(" \u00B7 ") + qText(idcodeText(*monitor.foundIDCODE.get()))
                                            : QString();
  const auto aliasPart = tr(" \u00B7 signals above ~%1 Hz alias").arg(aliasText(rate));
  if (monitor.isNative.get()) {
    const auto dropped = monitor.dropped.get() > 0 ? tr(" \u00B7 %1 dropped").arg(monitor.dropped.get()) : QString();
    return tr("Streaming over vxJTAG: %1 captures/s").arg(rateText(rate)) + id + dropped + aliasPart;
  }
  if (monitor.isFTDI.get()) {
    // When register lengths are published, the note comparing them takes the place of the aliasing
    // note.
    if (const auto& lengths = monitor.registerLengths.get())
      return tr("Live through the FTDI chip: %1 scans/s").arg(rateText(rate)) + id +
             tr(" \u00B7 the chip's boundary register has %1 cells, its BSDL file %2").arg(lengths->chip).arg(lengths->file);
    return tr("Live through the FTDI chip: %1 scans/s").arg(rateText(rate)) + id + aliasPart;
  }
  const auto& setup = monitor.setup.get();
  if (setup && std::holds_alternative<JTAGProbe::Driver::JTAGVPI>(setup->probe.driver.kind))
    return tr("Live over Wi-Fi: %1 scans/s").arg(rateText(rate)) + id + aliasPart;
  return tr("Live: %1 scans/s").arg(rateText(rate)) + id + aliasPart;
}

// The project's target leads to a row, and the row's id to its operation; if either is absent,
// nothing is being fetched. An operation can stay listed after it ended, with its failure, so
// being listed isn't enough.
bool PinMonitorBar::fetchingProjectBSDL() const {
  if (!bsdl_ || !model_.project.get()) return false;
  const auto row = bsdl_->rowForTarget(model_.project.get()->project.target);
  if (!row) return false;
  const auto found = bsdl_->operations->find(row->id);
  return found != bsdl_->operations->end() && found->second.downloading;
}

void PinMonitorBar::getBSDLFile() {
  if (!bsdl_ || !model_.project.get()) return;
  const auto row = bsdl_->rowForTarget(model_.project.get()->project.target);
  if (!row) return;
  bsdl_->fetch(*row);
  // The wait can outlast the bar, hence the guarded pointer. The row is copied as it was before
  // the fetch, for the comparison below.
  bsdl_->waitForFetch(row->id, [bar = QPointer(this), bsdl = bsdl_, row = *row] {
    if (!bar) return;
    std::optional<BSDLStore::Entry> entry;
    for (const auto& now : bsdl->rows())
      if (now.id == row.id) entry = now.entry;
    // A fetch has succeeded when the row's entry differs from the earlier copy; the monitor then
    // starts without another click. If the entry is the same and the operation has ended, its
    // failure is shown. With no operation listed, the bar keeps what it says.
    if (entry != row.entry) {
      bar->livePins_.pinMonitorUnavailable.set(std::nullopt);
      bar->livePins_.startPinMonitor();
      return;
    }
    const auto operation = bsdl->operations->find(row.id);
    if (operation != bsdl->operations->end() && !operation->second.downloading)
      bar->livePins_.pinMonitorUnavailable.set(
          PinMonitorUnavailable{MonitorReason::unreadableBSDL, operation->second.failure});
  });
}

// Asks for an import only where nothing can be downloaded: the target has no row, or its row lacks
// a source or a device. arrange() uses this while idle, so the import is offered before a start
// has failed for want of the file.
std::optional<PinMonitorUnavailable> PinMonitorBar::missingBSDLToImport() const {
  if (!bsdl_) return std::nullopt;
  auto needed = livePins_.missingBSDL();
  if (!needed) return std::nullopt;
  const auto row = bsdl_->rowForTarget(model_.project.get()->project.target);
  if (row && row->source && row->device) return std::nullopt;  // Get BSDL File fetches it once the monitor starts
  return needed;
}

void PinMonitorBar::importBSDLFile() {
  const auto& project = model_.project.get();
  if (!bsdl_ || !bsdl_->database || !project) return;
  const auto& target = project->project.target;
  const auto* device = bsdl_->database->deviceWithID(target.family, target.device);
  // The dialog opens only for a device the database knows. Cancelling it leaves the shown reason
  // as it is.
  const auto file = device && chooseBSDLFile ? chooseBSDLFile(this) : std::nullopt;
  if (!file) return;
  auto& pins = livePins_;
  // A returned text means that the import failed, and it becomes the new reason.
  if (auto failure = bsdl_->importFileFor(*file, *device, target.package)) {
    pins.pinMonitorUnavailable.set(PinMonitorUnavailable{MonitorReason::unreadableBSDL, std::move(failure)});
    return;
  }
  pins.pinMonitorUnavailable.set(std::nullopt);
  // A file can be imported with no board attached. Asking startBlocker() first keeps a successful
  // import from ending in a start that can't work.
  if (!startBlocker()) pins.startPinMonitor();
}

// Only the name is compared, so each symbol must keep to one colour, as the callers do; the same
// name in a second colour would leave the old picture standing.
void PinMonitorBar::showSymbol(const char* name, const QColor& colour) {
  if (shownSymbol_ == name) return;
  shownSymbol_ = name;
  symbol_->setPixmap(AgentSymbols::pixmap(name, colour, 14));
}

void PinMonitorBar::refresh() {
  // Only what changes is touched: the bar follows every publication, and
  // hiding and showing its items each time would lay it out again.
  const auto shown = arrange();
  // isVisibleTo(this) tells whether a widget would show if the bar did. isVisible() is false for
  // all of them while the bar is hidden, so each update would touch the wanted ones again.
  for (QWidget* widget : std::initializer_list<QWidget*>{monitor_, stop_, capture_, progress_, capturing_, symbol_, text_,
                                                        statusLine_, fetching_, getBSDL_, importBSDL_, openSettings_, tryAgain_, dismiss_})
    if (widget->isVisibleTo(this) != shown.contains(widget)) widget->setVisible(shown.contains(widget));
}

// Sets texts, symbol and enabled state itself but leaves visibility to the caller: a widget that
// isn't in the returned set gets hidden. Each state therefore has to name all it needs.
std::set<QWidget*> PinMonitorBar::arrange() {
  std::set<QWidget*> shown;
  const auto show = [&](QWidget* widget) { shown.insert(widget); };
  const auto setText = [](QLabel* label, const QString& text, QPalette::ColorRole role = QPalette::WindowText) {
    if (label->text() != text) label->setText(text);
    if (label->foregroundRole() != role) label->setForegroundRole(role);
  };
  const auto& monitor = *livePins_.pinMonitor;
  if (const auto& reason = livePins_.pinMonitorUnavailable.get()) {
    showSymbol("exclamationmark.triangle", QColor(0xff, 0x95, 0x00));
    show(symbol_);
    setText(text_, qText(reason->text()));
    show(text_);
    // A file that can be downloaded offers the button, or the busy indicator while it is on its
    // way. Other BSDL trouble offers the import. Reasons not named here get only Try Again and
    // Dismiss.
    if (reason->reason == MonitorReason::noBSDL && reason->canDownload) show(fetchingProjectBSDL() ? static_cast<QWidget*>(fetching_) : getBSDL_);
    else if (reason->reason == MonitorReason::noBSDL || reason->reason == MonitorReason::unreadableBSDL)
      show(bsdl_ ? importBSDL_ : openSettings_);
    else if (reason->reason == MonitorReason::noOpenOCD)
      show(openSettings_);
    show(tryAgain_);
    show(dismiss_);
    return shown;
  }
  switch (monitor.status->kind) {
    case MonitorKind::idle: {
      // Asked again at each refresh while idle, which is how a change in the connected devices
      // enables or greys the button.
      const auto blocker = startBlocker();
      monitor_->setEnabled(!model_.isProgramming.get() && !blocker);
      show(monitor_);
      // The file comes first: without it no board makes the monitor run.
      if (const auto needed = missingBSDLToImport()) {
        setText(text_, qText(needed->text()), QPalette::PlaceholderText);
        show(text_);
        show(importBSDL_);
        return shown;
      }
      setText(text_, blocker ? qText(blocker->text()) : tr("Reads the pins live over JTAG (SAMPLE: nothing is driven)."),
              QPalette::PlaceholderText);
      show(text_);
      return shown;
    }
    // Offers nothing to click; the bar moves on when the status or a reason changes.
    case MonitorKind::starting:
      show(fetching_);
      setText(text_, tr("Starting openocd\u2026"), QPalette::PlaceholderText);
      show(text_);
      return shown;
    case MonitorKind::running:
      show(stop_);
      // While a capture runs, its progress replaces the Capture button, so a second one can't be
      // begun from here.
      if (const auto& progress = monitor.captureProgress.get()) {
        // 2.5 of 5 seconds sets 500 of 1000. An overrun stays at full, and a total of 0 shows an
        // empty bar instead of dividing by zero.
        progress_->setValue(progress->total > 0 ? int(std::min(1.0, progress->elapsed / progress->total) * 1000) : 0);
        show(progress_);
        show(capturing_);
      } else {
        show(capture_);
      }
      showSymbol("circle.fill", QColor(0x34, 0xc7, 0x59));
      show(symbol_);
      // Uses its own label instead of text_, as that one carries the tip about scan rate and
      // aliasing.
      setText(statusLine_, statusLine(), QPalette::PlaceholderText);
      show(statusLine_);
      return shown;
    case MonitorKind::failed:
      showSymbol("exclamationmark.octagon", QColor(0xe0, 0x3e, 0x36));
      show(symbol_);
      setText(text_, sentenceText(monitor.status->message));
      show(text_);
      show(tryAgain_);
      show(dismiss_);
      return shown;
  }
  return shown;
}

}  // namespace quarnel
