#pragma once
// The HDMI Input panel's sound strip: the state of the adapter's sound
// (mute, volume, meter and the input heard while it plays), which input
// plays, and Record Audio with the recording's clock. It keeps nothing:
// everything is the window's sound activity.

#include "workspace/HDMICaptureModel.hpp"

#include <QWidget>

#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QSlider;
class QTimer;
class QToolButton;

namespace quarnel {

class AudioLevelMeter;
class DeferredCall;

class HDMIAudioBar final : public QWidget {
  Q_OBJECT
 public:
  explicit HDMIAudioBar(HDMICaptureModel& model, QWidget* parent = nullptr);
  ~HDMIAudioBar() override;

  /// "Automatic (name)" with the adapter's own input, else "Automatic".
  static QString automaticTitle(const std::optional<AudioInputDevice>& input);
  /// The minutes and seconds since `since`, as 0:07 or 12:40.
  static QString elapsedText(std::chrono::system_clock::duration elapsed);
  void refresh();

 private:
  void refreshInputs();
  void chooseInput(int index);

  HDMICaptureModel& model_;
  QLabel* status_ = nullptr;
  QToolButton* mute_ = nullptr;
  QSlider* volume_ = nullptr;
  AudioLevelMeter* meter_ = nullptr;
  QLabel* heard_ = nullptr;
  QPushButton* retry_ = nullptr;
  QComboBox* sound_ = nullptr;
  QPushButton* record_ = nullptr;
  QLabel* clock_ = nullptr;
  QPushButton* stopRecording_ = nullptr;
  QTimer* ticker_ = nullptr;
  std::vector<HDMIAudioActivity::Choice> choices_;
  bool filling_ = false;
  std::unique_ptr<DeferredCall> later_;
  std::vector<ObserverList::Subscription> subscriptions_;
};

}  // namespace quarnel
