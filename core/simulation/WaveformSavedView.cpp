#include "simulation/WaveformSavedView.hpp"

#include "project/ProjectLayout.hpp"
#include "support/FileContainment.hpp"

namespace quarnel {

std::optional<std::filesystem::path> WaveformSavedView::fileURL(const std::filesystem::path& vcd,
                                                                const std::filesystem::path& projectFolder) {
  if (vcd.filename().empty()) return std::nullopt;
  const auto relative = relativeInside(vcd.lexically_normal(), projectFolder.lexically_normal());
  const std::filesystem::path name = relative ? *relative : vcd.filename();
  std::filesystem::path file = ProjectLayout::stateFolder(projectFolder) / "waves" / name;
  file += ".json";
  return file;
}

}  // namespace quarnel
