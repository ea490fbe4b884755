/*
 * Both the target passed to setTarget and the observed toolchain state lead to refresh, which
 * hides the note or works out its line afresh from the installed openXC7 and the part.
 */
#include "settings/OpenXC7NoteView.hpp"

#include "tools/OpenXC7Note.hpp"

namespace quarnel {

OpenXC7NoteView::OpenXC7NoteView(ToolchainModel& toolchains, QWidget* parent)
    : NoteRow(tr("Toolchains…"), "openXC7ToolchainsButton", parent), toolchains_(toolchains) {
  setObjectName("openXC7Note");
  // One handler serves both components; their other fields don't affect the line and are ignored.
  const auto follow = [this](ToolchainComponentModel::Field field) {
    if (field == ToolchainComponentModel::Field::installed) refresh();
  };
  toolchainObservation_ = toolchains_.openXC7().observe(follow);
  addonObservation_ = toolchains_.openXC7Addon().observe(follow);
  // A nextpnr-xilinx chosen or found outside the store brings its own openXC7.
  modelObservation_ = toolchains_.observe([this](ToolchainModel::Field field) {
    if (field == ToolchainModel::Field::overrides || field == ToolchainModel::Field::pathFolders) refresh();
  });
  refresh();
}

void OpenXC7NoteView::setTarget(const DeviceTarget& target, std::optional<BuildFlow> flow,
                                const DeviceDatabase& database) {
  flow_ = flow;
  part_ = database.partString(target);
  refresh();
}

void OpenXC7NoteView::refresh() {
  // An empty flow_ equals no flow, so the note stays hidden until setTarget names openXC7.
  const bool shown = flow_ == BuildFlow::openXC7;
  setVisible(shown);
  // A hidden note keeps its old line, which the next shown refresh replaces.
  if (!shown) return;
  const auto status = OpenXC7Note::status(toolchains_.installedOpenXC7(), part_);
  showLine(QString::fromUtf8(OpenXC7Note::text(status)), OpenXC7Note::isWarning(status));
}

}  // namespace quarnel
