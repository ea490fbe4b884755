#pragma once
// The HDMI Input panel: the board's HDMI output through a capture adapter,
// live, with the adapter and size, keyboard and mouse for the design,
// Calibrate Colours, Compare With Simulation and Take Frame, the sound
// strip, a notice row and the comparison's result in place of the live
// picture. Everything lasts in the window's HDMI activities; the panel
// follows the adapter list and closes the capture when it goes.

#include "workspace/HDMIActivities.hpp"
#include "workspace/WorkspaceContext.hpp"

#include <QWidget>

#include <vector>

class QComboBox;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTimer;
class QToolButton;

namespace quarnel {

class CapturePreview;
class DeferredCall;
class HDMIAudioBar;
class HDMICaptureModel;
class HIDInputModel;

/// A one-line message with a close button.
class NoticeRow final : public QWidget {
  Q_OBJECT
 public:
  explicit NoticeRow(QWidget* parent = nullptr);
  void setText(const QString& text);
  QString text() const;
 Q_SIGNALS:
  void closed();

 private:
  QLabel* text_ = nullptr;
};

/// A comparison's summary over its marked picture, with the way back.
class ComparisonView final : public QWidget {
  Q_OBJECT
 public:
  explicit ComparisonView(QWidget* parent = nullptr);
  void showComparison(const HDMIComparison& comparison);
  static QString headline(const FrameComparison& result);
  static QString detail(const FrameComparison& result);
  /// The noise warning, the counter note, or nothing.
  static QString note(const FrameComparison& result);
 Q_SIGNALS:
  void back();

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QLabel* headline_ = nullptr;
  QLabel* detail_ = nullptr;
  QLabel* note_ = nullptr;
  QLabel* symbol_ = nullptr;
  QWidget* header_ = nullptr;
  QImage picture_;
};

class HDMIInputView final : public QWidget {
  Q_OBJECT
 public:
  HDMIInputView(WorkspaceContext& model, HDMICaptureModel& hdmiCapture, HIDInputModel& hidInputModel,
                QWidget* parent = nullptr);
  ~HDMIInputView() override;

  /// Shows the panel in a project window's editor area; harmless when repeated.
  static void registerMaker();
  /// "Automatic (1280 × 720)" with the size the capture asks for, else "Automatic".
  QString automaticSizeTitle() const;
  /// Restarts the capture when the adapters changed and it reads another one.
  void followAdapters();
  void calibrate();
  void compare();
  void takeFrame();
  CapturePreview* preview() const { return preview_; }
  /// Says that the project's board has no HDMI output; hidden otherwise.
  QLabel* boardNote() const { return boardNote_; }
  /// Asked before calibrating; tests answer it.
  std::function<bool()> confirmCalibration;

 private:
  void refresh();
  void refreshControls();
  void refreshMainArea();
  void chooseAdapter(int index);
  void chooseSize(int index);
  void toggleKeyboard(bool on);

  WorkspaceContext& model_;
  HDMICaptureModel& hdmiCapture_;
  HIDInputModel& hidInputModel_;
  QLabel* boardNote_ = nullptr;
  QStackedWidget* main_ = nullptr;
  ComparisonView* comparison_ = nullptr;
  QWidget* noAdapter_ = nullptr;
  QWidget* failed_ = nullptr;
  QLabel* failedText_ = nullptr;
  QWidget* opening_ = nullptr;
  QWidget* live_ = nullptr;
  CapturePreview* preview_ = nullptr;
  QLabel* badge_ = nullptr;
  QWidget* progress_ = nullptr;
  QLabel* progressText_ = nullptr;
  NoticeRow* notice_ = nullptr;
  HDMIAudioBar* audio_ = nullptr;
  QComboBox* adapter_ = nullptr;
  QComboBox* size_ = nullptr;
  QLabel* status_ = nullptr;
  QToolButton* keyboard_ = nullptr;
  QComboBox* mouse_ = nullptr;
  QPushButton* calibrate_ = nullptr;
  QPushButton* compare_ = nullptr;
  QPushButton* takeFrame_ = nullptr;
  QTimer* adapterWatch_ = nullptr;
  std::vector<std::string> adapterIDs_;
  std::vector<VideoInputDevice> adapters_;
  std::vector<CaptureSize> sizes_;
  bool filling_ = false;
  bool followed_ = false;
  std::unique_ptr<DeferredCall> later_;
  std::vector<ObserverList::Subscription> subscriptions_;
};

}  // namespace quarnel
