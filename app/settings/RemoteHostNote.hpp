#pragma once
// The note under a part choice whose family builds with Vivado or Quartus:
// where the part builds, or that no remote host is set up yet, with a way
// to set one up. It shows nothing for other flows.

#include "devices/BuildFlow.hpp"
#include "settings/NoteRow.hpp"
#include "support/Observed.hpp"

#include <optional>

namespace quarnel {

class RemoteHostModel;

class RemoteHostNote final : public NoteRow {
  Q_OBJECT
 public:
  RemoteHostNote(RemoteHostModel& host, QWidget* parent = nullptr);

  void setFlow(std::optional<BuildFlow> flow);

 private:
  void refresh();

  RemoteHostModel& host_;
  std::optional<BuildFlow> flow_;
  ObserverList::Subscription subscription_;
};

}  // namespace quarnel
