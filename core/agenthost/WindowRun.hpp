#pragma once
// How a tool call waits for a run it asked a project window for (a build,
// a sweep, a simulation): it is answered with the run the window recorded
// for it, else with the window's sentence; a stop of the call cancels the
// window's task, and a window that goes away without answering leaves the
// answer that the project was closed.

#include "mcp/MCPTool.hpp"
#include "workspace/OneShot.hpp"
#include "workspace/TaskHandle.hpp"

#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

namespace quarnel {

template <class Run>
struct WindowRun {
  using Answer = std::function<void(std::expected<Run, MCPToolError>)>;
  using Waiter = std::function<void(std::optional<Run>, std::optional<std::string>)>;

  /// `start` asks the window and hands it the waiter; `task` is the
  /// window's task field, read once the window has started.
  static void await(Answer answer, std::string_view didNotStart, std::string_view closed,
                    const std::function<void(Waiter)>& start, const std::optional<TaskHandle>& task,
                    std::stop_token stop) {
    auto once = std::make_shared<OneShot<std::expected<Run, MCPToolError>>>(
        std::move(answer), std::unexpected(MCPToolError{std::string(closed)}));
    auto cancel = std::make_shared<std::optional<std::stop_callback<std::function<void()>>>>();
    start([once, cancel, didNotStart = std::string(didNotStart)](std::optional<Run> run,
                                                                  std::optional<std::string> error) {
      cancel->reset();
      if (run) return once->resume(std::move(*run));
      once->resume(std::unexpected(MCPToolError{error.value_or(didNotStart)}));
    });
    // Still waiting: the window's task started and is this call's.
    if (once->isPending() && task) cancel->emplace(std::move(stop), [task = *task] { task.cancel(); });
  }
};

}  // namespace quarnel
