// The run state: what the window's build, simulation and programming runs
// record, the programming runs' finish with the model, and Stop.

#include "workspace/WorkspaceModel.hpp"

#include "flow/RunHistory.hpp"
#include "workspace/BuildModel.hpp"
#include "workspace/ProgrammingModel.hpp"

#include <algorithm>

namespace quarnel {

void WorkspaceModel::startRun(const TaskHandle& task, const std::shared_ptr<RunFeed>& feed,
                              std::function<std::function<void(WorkspaceModel&)>(std::stop_token)> work) {
  WorkspaceContext::startRun(task, feed, [this, work = std::move(work)](std::stop_token stop) -> std::function<void()> {
    return [this, finish = work(stop)] { finish(*this); };
  });
}

void WorkspaceModel::stopRun() {
  if (isProgramming.get()) {
    programming().stopProgramming();
  } else if (isSimulating.get()) {
    if (simulationTask) simulationTask->cancel();
  } else {
    builds().cancelBuildTask();
  }
}

}  // namespace quarnel
