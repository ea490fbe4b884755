#include "hdmi/QtCaptureDevices.hpp"

#include <QAudioDevice>
#include <QCameraDevice>
#include <QMediaDevices>

#include <algorithm>
#include <cstdlib>
#include <set>

namespace quarnel {

QtCaptureDevices& QtCaptureDevices::shared() {
  static auto* devices = new QtCaptureDevices(true);
  return *devices;
}

QtCaptureDevices::QtCaptureDevices(bool watching, QObject* parent) : QObject(parent) {
  if (!watching) return;
  devices_ = new QMediaDevices(this);
  connect(devices_, &QMediaDevices::videoInputsChanged, this, [this] { refresh(); });
  connect(devices_, &QMediaDevices::audioInputsChanged, this, [this] { refresh(); });
  refresh();
}

const std::optional<ReplayCapture>& QtCaptureDevices::replay() {
  static const std::optional<ReplayCapture> capture = [] {
    const char* folder = std::getenv("QUARNEL_HDMI_REPLAY");
    return folder && *folder ? ReplayCapture::fromFolder(folder) : std::nullopt;
  }();
  return capture;
}

void QtCaptureDevices::refresh() {
  std::vector<VideoInputDevice> found;
  for (const QCameraDevice& camera : QMediaDevices::videoInputs())
    found.push_back({camera.id().toStdString(), camera.description().toStdString(), camera.id().toStdString(), "", false});
  if (const auto& stand = replay()) found.push_back(stand->adapter);
  auto adapters = VideoInputDevice::adapters(std::move(found));
  std::vector<AudioInputDevice> inputs;
  std::set<std::string> seen;
  for (const QAudioDevice& input : QMediaDevices::audioInputs())
    if (seen.insert(input.id().toStdString()).second)
      inputs.push_back({input.id().toStdString(), input.description().toStdString(), input.id().toStdString(), ""});
  if (const auto& stand = replay(); stand && !stand->sound.samples.empty()) inputs.push_back(stand->audio);
  const bool same = adapters == adapters_ && inputs == audioInputs_;
  adapters_ = std::move(adapters);
  audioInputs_ = std::move(inputs);
  if (!same) Q_EMIT changed();
}

std::vector<CaptureSize> QtCaptureDevices::ordered(std::vector<CaptureSize> sizes) {
  std::ranges::sort(sizes, [](const CaptureSize& a, const CaptureSize& b) {
    const auto areaA = a.width * a.height;
    const auto areaB = b.width * b.height;
    return areaA != areaB ? areaA > areaB : a.width > b.width;
  });
  sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
  return sizes;
}

std::vector<CaptureSize> QtCaptureDevices::sizes(const std::string& id) {
  std::vector<CaptureSize> found;
  if (const auto& stand = replay(); stand && stand->adapter.id == id)
    for (const auto& frame : stand->video.frames) found.push_back({frame.width, frame.height});
  for (const QCameraDevice& camera : QMediaDevices::videoInputs())
    if (camera.id().toStdString() == id)
      for (const auto& format : camera.videoFormats())
        found.push_back({format.resolution().width(), format.resolution().height()});
  return ordered(std::move(found));
}

}  // namespace quarnel
