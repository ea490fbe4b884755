/*
 * Shows the board's picture from a capture adapter, with pages for the states in which there is
 * none, and the controls for adapter, size, keyboard and mouse, calibration and comparison. The
 * state lives in the capture and input models: handlers change it there, observers ask later_ for
 * a refresh(), and that picks the page and refills the controls. A timer polls the adapter list
 * and restarts the capture when needed. Menu rows are turned into adapters and sizes through
 * adapters_ and sizes_, which have to match what the menus show. The models must outlive the view,
 * whose destructor still stops the capture through them.
 */
#include "hdmi/HDMIInputView.hpp"

#include "build/BuildLook.hpp"
#include "hdmi/CapturePreview.hpp"
#include "hdmi/HDMIAudioBar.hpp"
#include "pane/EditorPane.hpp"
#include "pane/PlaceholderView.hpp"
#include "support/QtText.hpp"
#include "support/StatusColours.hpp"
#include "support/WrappingRow.hpp"
#include "workspace/HDMICaptureModel.hpp"
#include "workspace/HIDInputModel.hpp"
#include "workspace/WorkspaceCapabilities.hpp"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QLocale>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace quarnel {

namespace {

using InputActivity = HDMIInputActivity;

QFrame* hdmiDivider(QWidget* parent) {
  auto* line = new QFrame(parent);
  line->setFrameShape(QFrame::HLine);
  line->setFrameShadow(QFrame::Sunken);
  return line;
}

// Changes only the text colour and keeps the rest of the label's palette. The tint stays until
// another palette is set, so callers that reuse a label have to undo it.
QLabel* hdmiTinted(QLabel* label, StatusColours::Tone tone) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, StatusColours::of(tone, label->palette()));
  label->setPalette(palette);
  return label;
}

QString hdmiSizeTitle(const CaptureSize& size) { return fromUtf8(size.text()); }

// Refills a menu only when its entries changed, so an open menu stays open.
void refillMenu(QComboBox* box, const QStringList& items) {
  // Compares texts only. Two adapters with equal names but other ids leave the box as it is, which
  // still works because a choice is looked up by row in adapters_. After a refill the caller has
  // to set the current row again.
  QStringList shown;
  for (int i = 0; i < box->count(); ++i) shown.push_back(box->itemText(i));
  if (shown == items) return;
  box->clear();
  box->addItems(items);
}

}  // namespace

// A warning with a close button. Closing only emits closed: the view then clears the model's
// notice, and the next refresh hides the row.
NoticeRow::NoticeRow(QWidget* parent) : QWidget(parent) {
  setObjectName("hdmiNotice");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 8, 16, 8);
  row->setSpacing(8);
  auto* icon = new QLabel(this);
  const int side = fontMetrics().height();
  icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(side, side));
  // Aligned to the top, as the close button is, so both stay beside the first line when a long
  // text wraps.
  row->addWidget(icon, 0, Qt::AlignTop);
  text_ = new QLabel(this);
  text_->setObjectName("hdmiNoticeText");
  text_->setWordWrap(true);
  text_->setTextInteractionFlags(Qt::TextSelectableByMouse);
  row->addWidget(text_, 1);
  auto* close = new QToolButton(this);
  close->setObjectName("hdmiNoticeClose");
  close->setAutoRaise(true);
  close->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
  close->setToolTip(tr("Close this message"));
  row->addWidget(close, 0, Qt::AlignTop);
  connect(close, &QToolButton::clicked, this, &NoticeRow::closed);
}

void NoticeRow::setText(const QString& text) { text_->setText(text); }
QString NoticeRow::text() const { return text_->text(); }

// Only the header is made of widgets. The picture is painted by paintEvent() into the room that
// the stretch below the divider leaves free.
ComparisonView::ComparisonView(QWidget* parent) : QWidget(parent) {
  setObjectName("hdmiComparison");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  header_ = new QWidget(this);
  header_->setAutoFillBackground(true);
  auto* row = new QHBoxLayout(header_);
  row->setContentsMargins(16, 8, 16, 8);
  row->setSpacing(10);
  symbol_ = new QLabel(header_);
  row->addWidget(symbol_);
  auto* summary = new QVBoxLayout;
  summary->setSpacing(2);
  headline_ = new QLabel(header_);
  headline_->setObjectName("hdmiComparisonHeadline");
  QFont medium = headline_->font();
  medium.setWeight(QFont::Medium);
  headline_->setFont(medium);
  detail_ = new QLabel(header_);
  detail_->setObjectName("hdmiComparisonDetail");
  note_ = new QLabel(header_);
  note_->setObjectName("hdmiComparisonNote");
  note_->setWordWrap(true);
  for (QLabel* line : {headline_, detail_, note_}) summary->addWidget(line);
  row->addLayout(summary, 1);
  auto* back = new QPushButton(tr("Back to the Live Picture"), header_);
  back->setObjectName("hdmiComparisonBack");
  row->addWidget(back);
  column->addWidget(header_);
  column->addWidget(hdmiDivider(this));
  column->addStretch(1);
  connect(back, &QPushButton::clicked, this, &ComparisonView::back);
}

// The verdict depends on differing alone; areas left out because they move don't count against a
// match.
QString ComparisonView::headline(const FrameComparison& result) {
  if (result.differing.empty()) return tr("The board's picture matches the simulation.");
  return tr("%1 areas differ from the simulation (outlined in red).").arg(result.differing.size());
}

// The noise level is written with one decimal and the decimal sign of the default locale.
QString ComparisonView::detail(const FrameComparison& result) {
  return tr("%1 areas of 32 × 32 compared, %2 left out because they move (grey). Noise level %3.")
      .arg(result.compared)
      .arg(result.animated.size())
      .arg(QLocale().toString(result.medianError, 'f', 1));
}

QString ComparisonView::note(const FrameComparison& result) {
  // Tested before the differences, because a colour calibration that doesn't fit makes them
  // meaningless. A median error of 9 with five differing areas gives this note, one of exactly 8
  // gives the next.
  if (result.medianError > 8)
    return tr("The noise level is far too high for this adapter: its colour calibration doesn't fit. Calibrate Colours "
              "again with a picture that's right.");
  if (!result.differing.empty())
    return tr("A counter, a clock or other state the simulation starts from zero differs too: it shows how long the board "
              "has run, not a fault.");
  // An empty text makes showComparison() hide the note's line.
  return {};
}

// Fills the header and loads the picture from its file. refreshMainArea() calls this on each
// refresh while a comparison is set, so it has to give the same view when repeated.
void ComparisonView::showComparison(const HDMIComparison& comparison) {
  const auto& result = comparison.result;
  const int side = fontMetrics().height() * 3 / 2;
  symbol_->setPixmap(
      style()->standardIcon(result.differing.empty() ? QStyle::SP_DialogApplyButton : QStyle::SP_MessageBoxWarning)
          .pixmap(side, side));
  headline_->setText(headline(result));
  detail_->setText(detail(result));
  const QString text = note(result);
  note_->setText(text);
  note_->setVisible(!text.isEmpty());
  hdmiTinted(note_, result.medianError > 8 ? StatusColours::Tone::caution : StatusColours::Tone::progress);
  // Gives the note the plain colour of the detail line again, so that the caution tint of an
  // earlier, noisier result doesn't stay. Above 8 the tint from the line before is kept.
  if (result.medianError <= 8) note_->setPalette(detail_->palette());
  // A file that can't be read gives a null image, and paintEvent() then leaves the area black.
  picture_ = QImage(QString::fromStdString(comparison.picture.string()));
  // The picture isn't in a child widget, so nothing else would make the view repaint for it.
  update();
}

void ComparisonView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  // The area below the header and 2 pixels for the divider. A header 60 high in a view 500 high
  // gives an area from y 62 that is 438 high.
  const QRect area(0, header_->height() + 2, width(), height() - header_->height() - 2);
  painter.fillRect(area, Qt::black);
  if (picture_.isNull()) return;
  const QRectF shown = CapturePreview::pictureRect(QSizeF(area.size()), QSizeF(picture_.size()));
  // pictureRect() gets sizes only and places the picture from 0, 0; the shift moves it below the
  // header.
  painter.drawImage(shown.translated(area.topLeft()), picture_);
}

// Builds the column from top to bottom: board note, page stack, progress row, notice, sound strip,
// controls. Handlers and observers are connected once the widgets exist, and refresh() then gives
// them their first contents.
HDMIInputView::HDMIInputView(WorkspaceContext& model, HDMICaptureModel& hdmiCapture, HIDInputModel& hidInputModel,
                             QWidget* parent)
    : QWidget(parent),
      model_(model),
      hdmiCapture_(hdmiCapture),
      hidInputModel_(hidInputModel),
      later_(std::make_unique<DeferredCall>(this, [this] { refresh(); })) {
  setObjectName("hdmiInput");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // Stands outside the page stack, so the note can show above any of the pages.
  boardNote_ = new QLabel(this);
  boardNote_->setObjectName("hdmiBoardNote");
  boardNote_->setWordWrap(true);
  boardNote_->setContentsMargins(16, 8, 16, 8);
  boardNote_->setForegroundRole(QPalette::PlaceholderText);
  column->addWidget(boardNote_);
  main_ = new QStackedWidget(this);
  comparison_ = new ComparisonView(main_);
  main_->addWidget(comparison_);
  const QStyle* style = this->style();
  noAdapter_ = new PlaceholderView(style->standardIcon(QStyle::SP_ComputerIcon), tr("No HDMI Capture Adapter"),
                                   tr("Connect a USB HDMI capture adapter to this computer and the board's HDMI output to "
                                      "the adapter."),
                                   main_);
  noAdapter_->setObjectName("hdmiNoAdapter");
  main_->addWidget(noAdapter_);
  failed_ = new QWidget(main_);
  failed_->setObjectName("hdmiFailed");
  {
    auto* layout = new QVBoxLayout(failed_);
    layout->addStretch(1);
    auto* title = new QLabel(tr("Can't Read the Adapter"), failed_);
    QFont big = title->font();
    big.setPointSizeF(big.pointSizeF() * 1.4);
    big.setBold(true);
    title->setFont(big);
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    failedText_ = new QLabel(failed_);
    failedText_->setObjectName("hdmiFailedText");
    failedText_->setWordWrap(true);
    failedText_->setAlignment(Qt::AlignCenter);
    layout->addWidget(failedText_);
    auto* again = new QPushButton(tr("Try Again"), failed_);
    again->setObjectName("hdmiTryAgain");
    layout->addWidget(again, 0, Qt::AlignCenter);
    layout->addStretch(1);
    // Starts the capture again as it is set; the page changes when the model's state does.
    connect(again, &QPushButton::clicked, this, [this] { hdmiCapture_.restartHDMICapture(); });
  }
  main_->addWidget(failed_);
  opening_ = new QWidget(main_);
  {
    auto* layout = new QVBoxLayout(opening_);
    layout->addStretch(1);
    auto* busy = new QProgressBar(opening_);
    // An empty range makes the bar show activity without an amount, as the time this takes isn't
    // known.
    busy->setRange(0, 0);
    busy->setMaximumWidth(160);
    layout->addWidget(busy, 0, Qt::AlignCenter);
    auto* text = new QLabel(tr("Opening the adapter…"), opening_);
    text->setAlignment(Qt::AlignCenter);
    layout->addWidget(text);
    layout->addStretch(1);
  }
  main_->addWidget(opening_);
  live_ = new QWidget(main_);
  live_->setObjectName("hdmiLive");
  {
    auto* layout = new QGridLayout(live_);
    layout->setContentsMargins(0, 0, 0, 0);
    badge_ = new QLabel(tr("No Signal, or a Uniform Picture"), live_);
    badge_->setObjectName("hdmiNoSignal");
    badge_->setMargin(10);
    badge_->setAutoFillBackground(true);
    badge_->hide();
    // The badge shares cell 0, 0 with the preview that refreshMainArea() adds later, so it lies
    // over the picture.
    layout->addWidget(badge_, 0, 0, Qt::AlignCenter);
  }
  main_->addWidget(live_);
  column->addWidget(main_, 1);

  progress_ = new QWidget(this);
  {
    auto* outer = new QVBoxLayout(progress_);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    outer->addWidget(hdmiDivider(progress_));
    auto* row = new QHBoxLayout;
    row->setContentsMargins(16, 6, 16, 6);
    row->setSpacing(8);
    auto* busy = new QProgressBar(progress_);
    busy->setRange(0, 0);
    busy->setFixedWidth(60);
    row->addWidget(busy);
    progressText_ = new QLabel(progress_);
    progressText_->setObjectName("hdmiProgress");
    row->addWidget(progressText_, 1);
    auto* stop = new QPushButton(tr("Stop"), progress_);
    stop->setObjectName("hdmiStop");
    row->addWidget(stop);
    outer->addLayout(row);
    connect(stop, &QPushButton::clicked, this, [this] { hdmiCapture_.cancelHDMIComparison(); });
  }
  column->addWidget(progress_);
  notice_ = new NoticeRow(this);
  column->addWidget(notice_);
  // Clears the notice in the model. Hiding only the row would bring it back with the next refresh.
  connect(notice_, &NoticeRow::closed, this, [this] { hdmiCapture_.hdmiInput.notice.set(std::nullopt); });
  audio_ = new HDMIAudioBar(hdmiCapture_, this);
  column->addWidget(audio_);
  column->addWidget(hdmiDivider(this));

  // The adapter's controls and the actions, in two groups that share a line
  // when the window is wide enough and take one each when it isn't.
  auto* controls = new QWidget(this);
  controls->setObjectName("hdmiControls");
  auto* lines = new WrappingRow(controls);
  lines->setContentsMargins(16, 8, 16, 8);
  lines->setSpacing(8);
  // Makes one group: the new box goes into the caller's pointer and its row layout is returned, so
  // that bar can fill left first and right after it.
  const auto group = [controls](QWidget*& box) {
    box = new QWidget(controls);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    return row;
  };
  QWidget *left = nullptr, *right = nullptr;
  auto* bar = group(left);
  // The view is only the first parent of these controls. Adding them to the row's layout moves
  // them into the group's box, which WrappingRow then places as a whole.
  adapter_ = new QComboBox(this);
  adapter_->setObjectName("hdmiAdapter");
  adapter_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  adapter_->setMinimumWidth(100);
  bar->addWidget(new QLabel(tr("Adapter"), this));
  bar->addWidget(adapter_);
  size_ = new QComboBox(this);
  size_->setObjectName("hdmiSize");
  size_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  bar->addWidget(size_);
  status_ = new QLabel(this);
  status_->setObjectName("hdmiStatus");
  bar->addWidget(status_);
  lines->addWidget(left);
  bar = group(right);
  keyboard_ = new QToolButton(this);
  keyboard_->setObjectName("hdmiKeyboard");
  // The doubled & shows as a single one; a lone & would mark a shortcut letter.
  keyboard_->setText(tr("Keyboard && Mouse"));
  keyboard_->setCheckable(true);
  keyboard_->setToolTip(tr("Send this computer's keyboard and mouse to the board over its serial port, for designs that "
                           "read them (the hid_serial core). Control-Escape, another window or clicking here again gives "
                           "them back."));
  bar->addWidget(keyboard_);
  mouse_ = new QComboBox(this);
  mouse_->setObjectName("hdmiMouse");
  // The order matters: row 0 is relative and row 1 absolute, both in the handler below and in
  // refreshControls().
  mouse_->addItems({tr("Moves"), tr("Position")});
  mouse_->setToolTip(tr("Moves: the mouse's movements, the pointer hidden while captured. Position: where the pointer is "
                        "in the picture, in its pixels."));
  mouse_->setAccessibleName(tr("Mouse"));
  auto* mouseTitle = new QLabel(tr("Mouse"), this);
  mouseTitle->setObjectName("hdmiMouseTitle");
  mouseTitle->setBuddy(mouse_);
  auto* mouseChoice = new QHBoxLayout;  // the title close to its picker: the row is tight
  mouseChoice->setSpacing(2);
  mouseChoice->addWidget(mouseTitle);
  mouseChoice->addWidget(mouse_);
  bar->addLayout(mouseChoice);
  calibrate_ = new QPushButton(tr("Calibrate Colours…"), this);
  calibrate_->setObjectName("hdmiCalibrate");
  calibrate_->setToolTip(tr("Teach Quarnel how this adapter changes colours, from a picture known to be right"));
  bar->addWidget(calibrate_);
  compare_ = new QPushButton(tr("Compare With Simulation"), this);
  compare_->setObjectName("hdmiCompare");
  compare_->setToolTip(tr("Compare the board's picture with the frames the design sends in simulation"));
  bar->addWidget(compare_);
  takeFrame_ = new QPushButton(tr("Take Frame"), this);
  takeFrame_->setObjectName("hdmiTakeFrame");
  takeFrame_->setToolTip(tr("Save the next frame as a PNG in build/.reports/hdmi/ and open it"));
  bar->addWidget(takeFrame_);
  lines->addWidget(right);
  column->addWidget(controls);

  // Asked by calibrate() before it starts. Cancel or closing the question gives false, and an
  // empty function means no question at all.
  confirmCalibration = [this] {
    return QMessageBox::question(
               this, tr("Calibrate the adapter's colours with this picture?"),
               tr("Quarnel simulates this project's picture and learns how the adapter changes colours from the board's "
                  "picture. Do this only while the board runs this project's design and the picture looks right — once "
                  "per adapter, with a picture of many colours (the colour bars or the image template)."),
               QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Yes) == QMessageBox::Yes;
  };
  // The menus use activated, which comes from the user only. currentIndexChanged would also fire
  // while refreshControls() fills them, and each refresh could restart the capture.
  connect(adapter_, &QComboBox::activated, this, [this](int index) { chooseAdapter(index); });
  connect(size_, &QComboBox::activated, this, [this](int index) { chooseSize(index); });
  connect(keyboard_, &QToolButton::clicked, this, [this](bool on) { toggleKeyboard(on); });
  connect(mouse_, &QComboBox::activated, this, [this](int index) {
    hidInputModel_.hidInput->setMouseMode(index == 1 ? HIDInputActivity::MouseMode::absolute
                                                             : HIDInputActivity::MouseMode::relative);
  });
  connect(calibrate_, &QPushButton::clicked, this, [this] { calibrate(); });
  connect(compare_, &QPushButton::clicked, this, [this] { compare(); });
  connect(takeFrame_, &QPushButton::clicked, this, [this] { takeFrame(); });
  connect(comparison_, &ComparisonView::back, this, [this] { hdmiCapture_.hdmiInput.comparison.set(std::nullopt); });

  auto& input = hdmiCapture_.hdmiInput;
  // Each value that refresh() reads and that can change by itself has to be observed here, or the
  // view shows it late. The callbacks use later_, so they must not outlive it.
  const auto later = [this] { later_->request(); };
  subscriptions_.push_back(input.state.observe(later));
  subscriptions_.push_back(model_.project.observe(later));
  subscriptions_.push_back(input.session.observe(later));
  subscriptions_.push_back(input.signalIsUniform.observe(later));
  subscriptions_.push_back(input.frameSize.observe(later));
  subscriptions_.push_back(input.notice.observe(later));
  subscriptions_.push_back(input.comparing.observe(later));
  subscriptions_.push_back(input.comparison.observe(later));
  subscriptions_.push_back(input.deviceID.observe(later));
  subscriptions_.push_back(input.size.observe(later));
  subscriptions_.push_back(hidInputModel_.hidInput->isCaptured.observe(later));
  subscriptions_.push_back(hidInputModel_.hidInput->paused.observe(later));
  subscriptions_.push_back(hidInputModel_.hidInput->mouseMode.observe(later));
  // The adapter list has no signal of its own here: it is looked at once a
  // second, and a change restarts the capture when it reads another adapter.
  adapterWatch_ = new QTimer(this);
  adapterWatch_->setInterval(1000);
  connect(adapterWatch_, &QTimer::timeout, this, [this] { followAdapters(); });
  adapterWatch_->start();
  refresh();
  // The first look at the adapters, which normally starts the capture, waits for the event loop.
  // The constructor has then returned and the view already shows a page.
  QTimer::singleShot(0, this, [this] { followAdapters(); });
}

// The capture and the sound belong to the model and would go on after the view is gone. A
// recording is ended first, while its sound still runs, then the sound, then the picture.
HDMIInputView::~HDMIInputView() {
  if (hdmiCapture_.hdmiAudio.recording.get()) (void)hdmiCapture_.stopHDMIAudioRecording();
  hdmiCapture_.stopHDMIAudio();
  hdmiCapture_.hdmiInput.stop();
}

void HDMIInputView::registerMaker() {
  // Stores the maker under its kind; calling this again just replaces the entry. It has to run
  // before a pane asks for this kind of view.
  EditorPane::viewMakers()[PaneContent::Kind::hdmiInput] = [](WorkspaceModel& model, const PaneContent&,
                                                               QWidget* parent) -> QWidget* {
    return new HDMIInputView(contextOf(model), capabilityOf<HDMICaptureModel>(model),
                             capabilityOf<HIDInputModel>(model), parent);
  };
}

// Names the size that Automatic stands for with the current adapter, and leaves it out when there
// is no adapter or no size is known for it.
QString HDMIInputView::automaticSizeTitle() const {
  const auto adapter = hdmiCapture_.currentCaptureAdapter();
  const auto size = adapter ? hdmiCapture_.hdmiCaptureSize(*adapter) : std::nullopt;
  return size ? tr("Automatic (%1)").arg(hdmiSizeTitle(*size)) : tr("Automatic");
}

// Called once a second, so it has to be cheap and without effect while the list stays the same.
// When the ids change, it decides whether the running capture can go on.
void HDMIInputView::followAdapters() {
  auto adapters = hdmiCapture_.captureAdapters();
  std::vector<std::string> ids;
  for (const auto& adapter : adapters) ids.push_back(adapter.id);
  // followed_ lets the first call through even with no adapter connected, when both lists are
  // empty and so equal.
  if (followed_ && ids == adapterIDs_) return;
  followed_ = true;
  adapterIDs_ = std::move(ids);
  adapters_ = std::move(adapters);
  const auto& state = hdmiCapture_.hdmiInput.state.get();
  if (std::holds_alternative<InputActivity::Starting>(state) || std::holds_alternative<InputActivity::Running>(state)) {
    const auto current = hdmiCapture_.currentCaptureAdapter();
    const auto session = hdmiCapture_.hdmiInput.session.get();
    // The capture goes on if it already reads the adapter that is now current, for example when a
    // second one is plugged in but not chosen. If the adapter in use goes away, the ids differ or
    // current is empty, and the code below restarts. In other states, such as a failure, a changed
    // list is reason enough to restart.
    if ((!current && !session) || (current && session && current->id == session->device().id)) return refresh();
  }
  // The callback can come after the view has been closed, so it holds a QPointer, which turns null
  // when the widget is deleted.
  hdmiCapture_.restartHDMICapture([weak = QPointer(this)] {
    if (weak) weak->refresh();
  });
  refresh();
}

void HDMIInputView::chooseAdapter(int index) {
  // The row is a position in adapters_, which refreshControls() fills together with the menu. The
  // range test covers an empty menu, whose index is -1.
  if (filling_ || index < 0 || std::size_t(index) >= adapters_.size()) return;
  hdmiCapture_.chooseCaptureAdapter(adapters_[std::size_t(index)].id);
  hdmiCapture_.restartHDMICapture();
}

void HDMIInputView::chooseSize(int index) {
  if (filling_ || index < 0) return;
  // Row 0 is Automatic and stored as no size, so row 1 is sizes_[0]. With three sizes row 3 gives
  // sizes_[2], and a row beyond that counts as Automatic. The size is set before the restart,
  // which takes none itself.
  hdmiCapture_.hdmiInput.size.set(index == 0 || std::size_t(index) > sizes_.size() ? std::nullopt
                                                                             : std::optional(sizes_[std::size_t(index) - 1]));
  hdmiCapture_.restartHDMICapture();
}

// Gets the state the click has already given the button. Success needs nothing more here:
// isCaptured is observed, and the refresh sets the button and the status text.
void HDMIInputView::toggleKeyboard(bool on) {
  auto& hid = *hidInputModel_.hidInput;
  if (on) {
    if (!hidInputModel_.startHIDInput()) {
      // The click has checked the button although nothing was captured, so it is set back and the
      // reason goes into the notice row.
      keyboard_->setChecked(false);
      hdmiCapture_.hdmiInput.notice.set(hid.problem.get());
    }
    return;
  }
  if (hid.isCaptured.get()) hid.release();
}

void HDMIInputView::calibrate() {
  // Without a function to ask, the calibration starts at once.
  if (confirmCalibration && !confirmCalibration()) return;
  hdmiCapture_.startHDMICalibration();
}

void HDMIInputView::compare() { hdmiCapture_.startHDMIComparison(); }

void HDMIInputView::takeFrame() {
  // Removes the message of an earlier try, so that one seen afterwards belongs to this frame.
  hdmiCapture_.hdmiInput.notice.set(std::nullopt);
  // The frame comes later, when the view or even the model may be gone. The callback therefore
  // holds the model weakly and doesn't touch the view; an error reaches the screen through the
  // observed notice.
  hdmiCapture_.takeHDMIFrame(true, [weak = model_.weakly(&hdmiCapture_)](HDMICaptureModel::HDMIFrame frame) {
    if (const auto capture = weak.lock(); capture && !frame) capture->hdmiInput.notice.set(frame.error().message);
  });
}

void HDMIInputView::refresh() {
  refreshMainArea();
  refreshControls();
}

void HDMIInputView::refreshMainArea() {
  const auto& input = hdmiCapture_.hdmiInput;
  const auto session = input.session.get();
  // Without a session the preview has nothing to show. The pointer is cleared too, because the
  // next test and later refreshes read it.
  if (!session && preview_) {
    delete preview_;
    preview_ = nullptr;
  }
  // A preview is made for one session and can't be moved to another. The session's address, kept
  // as a property, tells whether the preview still fits, so ordinary refreshes keep it and only a
  // new session replaces it.
  if (session && (!preview_ || preview_->property("session").value<quintptr>() != quintptr(session.get()))) {
    delete preview_;
    preview_ = new CapturePreview(session, *hidInputModel_.hidInput, live_);
    preview_->setProperty("session", quintptr(session.get()));
    static_cast<QGridLayout*>(live_->layout())->addWidget(preview_, 0, 0);
    // A new child widget lies above its older siblings, so without this the preview would cover
    // the badge.
    badge_->raise();
  }
  // The order decides which page wins. A comparison stays until the user goes back, even if the
  // adapter is unplugged meanwhile. A missing adapter comes before a failure, since the failure
  // page's Try Again couldn't help there. Only then does the session decide between opening and
  // live.
  if (const auto& comparison = input.comparison.get()) {
    comparison_->showComparison(*comparison);
    main_->setCurrentWidget(comparison_);
  } else if (hdmiCapture_.captureAdapters().empty()) {
    main_->setCurrentWidget(noAdapter_);
  } else if (const auto* failed = std::get_if<InputActivity::Failed>(&input.state.get())) {
    failedText_->setText(sentenceText(failed->message));
    main_->setCurrentWidget(failed_);
  } else if (!session) {
    main_->setCurrentWidget(opening_);
  } else {
    main_->setCurrentWidget(live_);
  }
  const auto board = hdmiCapture_.boardWithoutHDMIOutput();
  // Set only for a board without an HDMI output of its own; the value is the board's name for the
  // text.
  boardNote_->setVisible(board.has_value());
  if (board)
    boardNote_->setText(tr("%1 has no HDMI output of its own: a design shows a picture here through an HDMI add-on "
                           "on its pins, such as a PMOD, connected to the adapter.")
                            .arg(fromUtf8(*board)));
  badge_->setVisible(input.signalIsUniform.get() == true);
  const auto& comparing = input.comparing.get();
  progress_->setVisible(comparing.has_value());
  if (comparing)
    progressText_->setText(*comparing == InputActivity::ComparingStep::capturing
                               ? tr("Taking two frames from the adapter…")
                               : tr("Simulating the frames the design sends (about a minute for 720p, longer for 1080p; "
                                    "reused until the sources change)…"));
  const auto& notice = input.notice.get();
  notice_->setVisible(notice.has_value());
  if (notice) notice_->setText(sentenceText(*notice));
  // The strip describes the sound of the adapter being read, so it goes away with the session.
  audio_->setVisible(bool(session));
}

void HDMIInputView::refreshControls() {
  // chooseAdapter() and chooseSize() do nothing while this is set, so filling the menus can't
  // start a new capture.
  filling_ = true;
  const auto& input = hdmiCapture_.hdmiInput;
  const bool open = bool(input.session.get());
  const bool busy = input.comparing.get().has_value();
  // Read again here so that adapters_ and the menu rows come from the same list.
  adapters_ = hdmiCapture_.captureAdapters();
  const auto current = hdmiCapture_.currentCaptureAdapter();
  QStringList names;
  for (const auto& adapter : adapters_) names.push_back(fromUtf8(adapter.name));
  refillMenu(adapter_, names);
  adapter_->setEnabled(!adapters_.empty());
  // Cleared first: if the current adapter isn't in the list, the menu shows no selection instead
  // of a wrong one.
  adapter_->setCurrentIndex(-1);
  for (std::size_t i = 0; i < adapters_.size(); ++i)
    if (current && adapters_[i].id == current->id) adapter_->setCurrentIndex(int(i));
  size_->setVisible(current.has_value());
  sizes_ = current ? hdmiCapture_.captureSizes(current->id) : std::vector<CaptureSize>{};
  QStringList sizeNames{automaticSizeTitle()};
  for (const auto& size : sizes_) sizeNames.push_back(hdmiSizeTitle(size));
  refillMenu(size_, sizeNames);
  const auto chosen = input.size.get() ? std::ranges::find(sizes_, *input.size.get()) : sizes_.end();
  // One more than the position in sizes_, because Automatic takes row 0: the third size is at 2
  // and gets row 3. A chosen size that this adapter doesn't offer shows as Automatic, while the
  // model keeps it.
  size_->setCurrentIndex(chosen == sizes_.end() ? 0 : int(chosen - sizes_.begin()) + 1);
  const auto& hid = *hidInputModel_.hidInput;
  // Captured input comes before the frame size, because the user has to see how to get keyboard
  // and mouse back.
  if (hid.isCaptured.get()) {
    const bool paused = hid.paused.get();
    status_->setText(paused ? tr("Paused") : tr("Control-Escape releases"));
    hdmiTinted(status_, paused ? StatusColours::Tone::caution : StatusColours::Tone::progress);
    status_->setToolTip(paused ? tr("Keyboard and mouse paused: the board's serial port is busy (programming or a capture).")
                               : tr("Keyboard and mouse go to the board. Control-Escape releases them."));
  } else if (const auto& frame = input.frameSize.get()) {
    status_->setText(hdmiSizeTitle(*frame));
    // Takes away the tint that the label has from captured input.
    status_->setPalette(palette());
    status_->setToolTip(tr("The size frames arrive in. The adapter scales the HDMI signal to it."));
  } else {
    status_->clear();
  }
  // Follows the real state and not the last click, so the button also comes up when Control-Escape
  // releases the input.
  keyboard_->setChecked(hid.isCaptured.get());
  keyboard_->setEnabled(open);
  mouse_->setCurrentIndex(hid.mouseMode.get() == HIDInputActivity::MouseMode::absolute ? 1 : 0);
  // Calibrating and comparing wait until the step in progress has ended. Taking a frame needs only
  // an open session, so it stays possible meanwhile.
  calibrate_->setEnabled(open && !busy);
  compare_->setEnabled(open && !busy);
  takeFrame_->setEnabled(open);
  filling_ = false;
}

}  // namespace quarnel
