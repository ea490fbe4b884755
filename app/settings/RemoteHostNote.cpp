/*
 * Tells whether a Vivado or Quartus build has a remote host to run on, redrawn when the flow or
 * the model's host changes.
 */
#include "settings/RemoteHostNote.hpp"

#include "build/BuildLook.hpp"
#include "tools/RemoteHostModel.hpp"

namespace quarnel {

RemoteHostNote::RemoteHostNote(RemoteHostModel& host, QWidget* parent)
    : NoteRow(tr("Remote Host…"), "remoteHostButton", parent), host_(host) {
  setObjectName("remoteHostNote");
  subscription_ = host_.host.observe([this] { refresh(); });
  refresh();
}

void RemoteHostNote::setFlow(std::optional<BuildFlow> flow) {
  flow_ = flow;
  refresh();
}

void RemoteHostNote::refresh() {
  // With no flow set, neither comparison holds and the note stays hidden.
  const bool shown = flow_ == BuildFlow::vivado || flow_ == BuildFlow::quartus;
  setVisible(shown);
  if (!shown) return;
  // The return above leaves only two flows, so anything but Vivado is Quartus here.
  const QString tool = flow_ == BuildFlow::vivado ? QStringLiteral("Vivado") : QStringLiteral("Quartus");
  const auto& host = host_.host.get();
  if (host)
    showLine(tr("Builds with %1 on %2.").arg(tool, qText(host->host)), false);
  else
    showLine(tr("This part builds with %1 on a Linux machine. No remote host is set up yet, so builds can't start.")
                 .arg(tool),
             true);
}

}  // namespace quarnel
