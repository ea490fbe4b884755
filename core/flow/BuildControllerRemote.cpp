// Vivado and Quartus builds, handed to the remote host.

#include "flow/BuildController.hpp"

namespace quarnel {

namespace {

using BuildControllerFailure = BuildController::Failure;

// Maps the remote build's failure onto the controller's own type. The two cases named here are
// rebuilt as controller cases, and the rest are passed on as they are, so a case added on the
// remote side must also be one the controller's failure can be built from, or this stops
// compiling.
BuildControllerFailure controllerFailure(const RemoteVendorBuild::Failure& failure) {
  using R = RemoteVendorBuild::Failure;
  return std::visit(
      [](const auto& c) -> BuildControllerFailure {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, R::NoRemoteHost>) return {BuildControllerFailure::NoRemoteHost{}};
        else if constexpr (std::is_same_v<C, R::FileSystem>) return {BuildControllerFailure::FileSystem{c.description}};
        else return {c};
      },
      failure.value);
}

RemoteRun::EventHandler relay(const BuildController::EventHandler& events) {
  // An empty handler has to stay empty: a lambda wrapped around it would look callable and then
  // call nothing.
  if (!events) return {};
  return [events](const RemoteRun::Event& event) {
    std::visit([&](const auto& e) { events(BuildController::Event{e}); }, event);
  };
}

}  // namespace

std::expected<BuildRun, BuildControllerFailure> BuildController::runRemote(const Request& request, const BuildPlan& plan,
                                                            Date started, const EventHandler& events,
                                                            std::stop_token stop) const {
  if (!remoteHost) return std::unexpected(BuildControllerFailure{BuildControllerFailure::NoRemoteHost{}});
  const auto& project = request.project.project;
  const auto folder = request.project.file.url.parent_path();
  // back() on an empty list is undefined, so a plan without steps falls back to pack; otherwise
  // the last step left in the plan decides how far the hand-over goes.
  const auto last = plan.steps.empty() ? BuildPlan::Phase::pack : plan.steps.back().phase;
  auto handOver = RemoteVendorBuild::handOver(plan, last, folder);
  if (!handOver) return std::unexpected(BuildControllerFailure{BuildControllerFailure::NoVendorPlan{}});

  // The remote build rewrites build/ just as a local one does.
  auto lock = lockBuildFolder(folder);
  // The lock lives in this local until the function returns, so it covers the whole remote run.
  if (!lock) return std::unexpected(lock.error());

  RemoteVendorBuild::Inputs inputs;
  inputs.host = remoteHost;
  inputs.ssh = ssh;
  inputs.rsync = rsync;
  inputs.projectName = project.name;
  inputs.target = project.target;
  inputs.projectFolder = folder;
  inputs.plan = plan;
  inputs.flow = handOver->flow;
  inputs.generatedFiles = std::move(handOver->generatedFiles);
  inputs.extraStaleOutputs = std::move(handOver->extraStaleOutputs);
  inputs.started = started;
  inputs.through = request.through;
  inputs.events = relay(events);
  auto run = RemoteVendorBuild::run(inputs, stop);
  if (!run) return std::unexpected(controllerFailure(run.error()));
  return std::move(*run);
}

}  // namespace quarnel
