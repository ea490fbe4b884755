/*
 * Draws the sound strip from the model's hdmiAudio and hdmiInput values and sends the user's
 * clicks back to that model. A handler changes the model and leaves the widgets alone; the
 * observers then ask later_ for a refresh(), which reads everything afresh. Level changes skip
 * that path and go straight to the meter. The input menu's rows and choices_ are built together,
 * and chooseInput() relies on both having the same order, apart from the separator.
 */
#include "hdmi/HDMIAudioBar.hpp"

#include "build/BuildLook.hpp"
#include "hdmi/AudioLevelMeter.hpp"
#include "support/QtText.hpp"
#include "support/StatusColours.hpp"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

namespace quarnel {

namespace {

using AudioActivity = HDMIAudioActivity;

}  // namespace

HDMIAudioBar::HDMIAudioBar(HDMICaptureModel& model, QWidget* parent)
    : QWidget(parent), model_(model), later_(std::make_unique<DeferredCall>(this, [this] { refresh(); })) {
  setObjectName("hdmiAudioBar");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(16, 5, 16, 5);
  row->setSpacing(10);
  mute_ = new QToolButton(this);
  mute_->setObjectName("hdmiMute");
  mute_->setCheckable(true);
  mute_->setAutoRaise(true);
  row->addWidget(mute_);
  volume_ = new QSlider(Qt::Horizontal, this);
  volume_->setObjectName("hdmiVolume");
  volume_->setRange(0, 100);
  volume_->setFixedWidth(90);
  volume_->setToolTip(tr("Volume"));
  row->addWidget(volume_);
  meter_ = new AudioLevelMeter(this);
  row->addWidget(meter_);
  heard_ = new QLabel(this);
  heard_->setObjectName("hdmiHeard");
  heard_->setMinimumWidth(40);
  row->addWidget(heard_);
  status_ = new QLabel(this);
  status_->setObjectName("hdmiAudioStatus");
  status_->setWordWrap(true);
  row->addWidget(status_);
  retry_ = new QPushButton(tr("Try Again"), this);
  retry_->setObjectName("hdmiAudioRetry");
  row->addWidget(retry_);
  row->addStretch(1);
  row->addSpacing(8);
  sound_ = new QComboBox(this);
  sound_->setObjectName("hdmiSound");
  sound_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  // Long input names shrink with the window instead of widening it.
  sound_->setMinimumWidth(120);
  sound_->setToolTip(tr("Which audio input plays with the picture. Automatic: the adapter's own."));
  row->addWidget(new QLabel(tr("Sound"), this));
  row->addWidget(sound_);
  record_ = new QPushButton(tr("Record Audio"), this);
  record_->setObjectName("hdmiRecord");
  record_->setToolTip(tr("Records the adapter's sound into build/.reports/hdmi/ as a WAV file (48 kHz, 16-bit stereo)"));
  row->addWidget(record_);
  clock_ = new QLabel(this);
  clock_->setObjectName("hdmiRecordClock");
  QPalette red = clock_->palette();
  red.setColor(QPalette::WindowText, StatusColours::of(StatusColours::Tone::failure, palette()));
  clock_->setPalette(red);
  row->addWidget(clock_);
  stopRecording_ = new QPushButton(tr("Stop Recording"), this);
  stopRecording_->setObjectName("hdmiStopRecording");
  stopRecording_->setToolTip(tr("Ends the recording and names the file"));
  row->addWidget(stopRecording_);
  ticker_ = new QTimer(this);
  // Half a second, so the clock shows a new second at most about half a second late.
  ticker_->setInterval(500);
  connect(ticker_, &QTimer::timeout, this, [this] {
    if (const auto& recording = model_.hdmiAudio.recording.get())
      clock_->setText(elapsedText(std::chrono::system_clock::now() - recording->since));
  });

  // A checked button means the sound plays, so the value is turned round for the model. clicked
  // comes from the user only, not from the setChecked() in refresh().
  connect(mute_, &QToolButton::clicked, this, [this](bool checked) { model_.setHDMIAudioMuted(!checked); });
  connect(volume_, &QSlider::valueChanged, this, [this](int value) {
    // valueChanged also fires when refresh() moves the slider; without this test the rounded
    // position would be written back to the model as a new volume.
    if (!filling_) model_.setHDMIAudioVolume(value / 100.0);
  });
  connect(retry_, &QPushButton::clicked, this, [this] {
    if (const auto session = model_.hdmiInput.session.get()) model_.startHDMIAudio(session->device());
  });
  connect(sound_, &QComboBox::activated, this, [this](int index) { chooseInput(index); });
  connect(record_, &QPushButton::clicked, this, [this] { (void)model_.recordHDMIAudio(); });
  connect(stopRecording_, &QPushButton::clicked, this, [this] { (void)model_.stopHDMIAudioRecording(); });

  auto& audio = model_.hdmiAudio;
  const auto later = [this] { later_->request(); };
  subscriptions_.push_back(audio.state.observe(later));
  subscriptions_.push_back(audio.choice.observe(later));
  subscriptions_.push_back(audio.muted.observe(later));
  subscriptions_.push_back(audio.volume.observe(later));
  subscriptions_.push_back(audio.source.observe(later));
  subscriptions_.push_back(audio.recording.observe(later));
  subscriptions_.push_back(model_.hdmiInput.session.observe(later));
  // Levels touch the meter alone, so they don't rebuild the menu and labels as a refresh() would.
  subscriptions_.push_back(audio.levels.observe([this] { meter_->setLevels(model_.hdmiAudio.levels.get()); }));
  refresh();
}

// Defined here because the header only forward-declares DeferredCall, and its unique_ptr needs the
// complete type to delete it.
HDMIAudioBar::~HDMIAudioBar() = default;

QString HDMIAudioBar::automaticTitle(const std::optional<AudioInputDevice>& input) {
  return input ? tr("Automatic (%1)").arg(fromUtf8(input->name)) : tr("Automatic");
}

QString HDMIAudioBar::elapsedText(std::chrono::system_clock::duration elapsed) {
  // The wall clock can be set back during a recording, so a negative span counts as 0. Minutes
  // aren't split into hours: 3725 seconds give 62:05.
  const auto seconds = std::max<std::int64_t>(0, std::chrono::duration_cast<std::chrono::seconds>(elapsed).count());
  return QString("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QChar('0'));
}

// Rebuilds the menu and choices_ as a pair. Without a session there is no adapter to match an
// input against, so the menu is hidden and its old rows stay.
void HDMIAudioBar::refreshInputs() {
  const auto session = model_.hdmiInput.session.get();
  sound_->setVisible(bool(session));
  if (!session) return;
  const auto inputs = model_.captureAudioInputs();
  choices_ = {AudioActivity::Automatic{}, AudioActivity::NoSound{}};
  sound_->clear();
  sound_->addItem(automaticTitle(AudioInputDevice::match(session->device(), inputs)));
  sound_->addItem(tr("None"));
  // With inputs the rows are Automatic, None, separator, then the devices from row 3, while
  // choices_ holds the first device at 2.
  if (!inputs.empty()) sound_->insertSeparator(2);
  for (const auto& input : inputs) {
    choices_.push_back(AudioActivity::Device{input.id});
    sound_->addItem(fromUtf8(input.name));
  }
  const auto chosen = std::ranges::find(choices_, model_.hdmiAudio.choice.get());
  // A chosen device that is no longer listed shows as Automatic; the model's choice isn't changed.
  const int index = chosen == choices_.end() ? 0 : int(chosen - choices_.begin());
  // Steps over the separator: the second device is choices_[3] and sits in row 4.
  sound_->setCurrentIndex(index >= 2 && !inputs.empty() ? index + 1 : index);
}

void HDMIAudioBar::chooseInput(int index) {
  // The reverse of the step in refreshInputs(): row 4 becomes choices_[3]. Rows 0 and 1 lie before
  // the separator and stay as they are.
  if (index > 2 && model_.captureAudioInputs().size() > 0) --index;  // the separator
  if (index < 0 || std::size_t(index) >= choices_.size()) return;
  model_.chooseHDMIAudio(choices_[std::size_t(index)]);
}

void HDMIAudioBar::refresh() {
  // Stays set until the end, so that filling the slider isn't taken for a user's change.
  filling_ = true;
  const auto& audio = model_.hdmiAudio;
  const auto& state = audio.state.get();
  const auto* running = std::get_if<AudioActivity::Running>(&state);
  const auto* failed = std::get_if<AudioActivity::Failed>(&state);
  for (QWidget* widget : {static_cast<QWidget*>(mute_), static_cast<QWidget*>(volume_), static_cast<QWidget*>(meter_),
                          static_cast<QWidget*>(heard_)})
    widget->setVisible(running);
  status_->setVisible(!running);
  // Needs a session as well, since the button's handler starts the sound with that session's
  // device.
  retry_->setVisible(failed && model_.hdmiInput.session.get());
  if (running) {
    const bool muted = audio.muted.get();
    mute_->setChecked(!muted);
    mute_->setIcon(style()->standardIcon(muted ? QStyle::SP_MediaVolumeMuted : QStyle::SP_MediaVolume));
    mute_->setToolTip(muted ? tr("Play the sound on this computer") : tr("Mute (the meter and Record Audio go on)"));
    // Rounded, not cut off: 0.29 * 100 is slightly under 29 in floating point and would otherwise
    // show as 28.
    volume_->setValue(int(std::lround(audio.volume.get() * 100)));
    volume_->setEnabled(!muted);
    heard_->setText(fromUtf8(running->input));
  } else if (failed) {
    status_->setText(sentenceText(failed->message));
  } else if (std::holds_alternative<AudioActivity::Starting>(state)) {
    status_->setText(tr("Opening the sound…"));
  } else if (std::holds_alternative<AudioActivity::NoDevice>(state)) {
    status_->setText(tr("No audio from this adapter"));
    status_->setToolTip(tr("The system lists no audio input that belongs to this adapter. Choose one under Sound if it has "
                           "another name."));
  } else {
    status_->setText(std::holds_alternative<AudioActivity::NoSound>(audio.choice.get()) ? tr("Sound off") : tr("No sound"));
  }
  const auto& recording = audio.recording.get();
  record_->setVisible(!recording);
  record_->setEnabled(bool(audio.source.get()));
  clock_->setVisible(bool(recording));
  stopRecording_->setVisible(bool(recording));
  if (recording) {
    clock_->setText(elapsedText(std::chrono::system_clock::now() - recording->since));
    // Starting an active timer begins its interval again, so frequent refreshes could keep the
    // clock from ticking.
    if (!ticker_->isActive()) ticker_->start();
  } else {
    ticker_->stop();
  }
  refreshInputs();
  filling_ = false;
}

}  // namespace quarnel
