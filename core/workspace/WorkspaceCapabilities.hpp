#pragma once
// The parts of a project window one view or tool uses, reached from a
// handle on the window without the window's whole model: the shared state
// (WorkspaceContext) and the capability models it owns (BuildModel,
// PinsModel, ...). Whoever assembles a window's views or dispatches to its
// tools holds the window; each view and tool takes only its parts.

#include <memory>

namespace quarnel {

class WorkspaceContext;
class WorkspaceModel;

WorkspaceContext& contextOf(WorkspaceModel& window);
/// One of the capability models the window owns.
template <class Capability>
Capability& capabilityOf(WorkspaceModel& window);

// As shared pointers, each of which keeps the whole window alive; none for none.
inline std::shared_ptr<WorkspaceContext> contextOf(const std::shared_ptr<WorkspaceModel>& window) {
  return window ? std::shared_ptr<WorkspaceContext>(window, &contextOf(*window)) : nullptr;
}
template <class Capability>
std::shared_ptr<Capability> capabilityOf(const std::shared_ptr<WorkspaceModel>& window) {
  return window ? std::shared_ptr<Capability>(window, &capabilityOf<Capability>(*window)) : nullptr;
}

}  // namespace quarnel
