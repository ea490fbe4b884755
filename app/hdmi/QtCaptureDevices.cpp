#include "hdmi/QtCaptureDevices.hpp"

#include "hdmi/MediaBackend.hpp"

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <set>

namespace quarnel {

QtCaptureDevices& QtCaptureDevices::shared() {
  // Allocated and not deleted, so no destructor runs while the process's other statics are torn
  // down.
  static auto* devices = new QtCaptureDevices(true);
  return *devices;
}

QtCaptureDevices::QtCaptureDevices(bool watching, QObject* parent) : QObject(parent) {
  if (!watching) return;
  if (const auto backend = MediaBackend::shared()) (*backend)->watch(this, [this] { refresh(); });
  refresh();
}

const std::optional<ReplayCapture>& QtCaptureDevices::replay() {
  static const std::optional<ReplayCapture> capture = [] {
    const char* folder = std::getenv("QUARNEL_HDMI_REPLAY");
    return folder && *folder ? ReplayCapture::fromFolder(folder) : std::nullopt;
  }();
  return capture;
}

QtCaptureDevices::Lists QtCaptureDevices::offered(std::vector<VideoInputDevice> listed,
                                                 std::vector<AudioInputDevice> heard,
                                                 const std::optional<ReplayCapture>& stand,
                                                 const USBCaptureIdentity& identity) {
  Lists lists;
  for (auto& device : listed) device = identity.identified(std::move(device));
  if (stand) listed.push_back(stand->adapter);
  lists.adapters = VideoInputDevice::adapters(std::move(listed));
  std::set<std::string> seen;
  for (auto& input : heard)
    if (seen.insert(input.id).second) lists.audioInputs.push_back(identity.identified(std::move(input)));
  // A replay without sound samples offers its video alone.
  if (stand && !stand->sound.samples.empty()) lists.audioInputs.push_back(stand->audio);
  return lists;
}

void QtCaptureDevices::refresh() {
  // Qt's ids on Linux are device paths and sound-server names: sysfs tells
  // which USB device each belongs to, so an adapter's sound pairs with it.
  std::vector<VideoInputDevice> cameras;
  std::vector<AudioInputDevice> heard;
  // Without the library only the stand-in is offered.
  if (const auto backend = MediaBackend::shared()) {
    for (const auto& camera : (*backend)->cameras()) cameras.push_back({camera.id, camera.description, camera.id, "", false});
    for (const auto& input : (*backend)->audioInputs()) heard.push_back({input.id, input.description, input.id, ""});
  }
  auto lists = offered(std::move(cameras), std::move(heard), replay(), USBCaptureIdentity{});
  // Compared before the moves below, which overwrite the old lists. changed() comes last, so its
  // receivers read the new ones.
  const bool same = lists.adapters == adapters_ && lists.audioInputs == audioInputs_;
  adapters_ = std::move(lists.adapters);
  audioInputs_ = std::move(lists.audioInputs);
  if (!same) Q_EMIT changed();
}

std::vector<CaptureSize> QtCaptureDevices::ordered(std::vector<CaptureSize> sizes) {
  // 1920 × 1080 (2,073,600 pixels) goes before 1280 × 720 (921,600). 960 × 960 also has 921,600,
  // so the width decides and 1280 × 720 goes before it.
  std::ranges::sort(sizes, [](const CaptureSize& a, const CaptureSize& b) {
    const auto areaA = a.width * a.height;
    const auto areaB = b.width * b.height;
    return areaA != areaB ? areaA > areaB : a.width > b.width;
  });
  // unique drops only neighbours, so it relies on the sort having brought equal sizes together.
  sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
  return sizes;
}

std::vector<CaptureSize> QtCaptureDevices::sizes(const std::string& id) {
  std::vector<CaptureSize> found;
  if (const auto& stand = replay(); stand && stand->adapter.id == id)
    for (const auto& frame : stand->video.frames) found.push_back({frame.width, frame.height});
  if (const auto backend = MediaBackend::shared()) std::ranges::copy((*backend)->sizes(id), std::back_inserter(found));
  return ordered(std::move(found));
}

}  // namespace quarnel
