#pragma once
// A yosys JSON netlist shown as RTL diagrams: loaded on a worker thread,
// laid out, and handed to the main thread; reloaded when the file changes.

#include "rtl/NetlistParser.hpp"
#include "rtl/RTLDrawing.hpp"
#include "rtl/RTLLayoutEngine.hpp"
#include "support/Executor.hpp"
#include "support/Observed.hpp"
#include "support/StoppableTasks.hpp"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quarnel {

class NetlistDocument : public std::enable_shared_from_this<NetlistDocument> {
 public:
  explicit NetlistDocument(std::filesystem::path url) : url_(std::move(url)) {}
  NetlistDocument(const NetlistDocument&) = delete;
  NetlistDocument& operator=(const NetlistDocument&) = delete;

  const std::filesystem::path& url() const { return url_; }
  /// The modules, laid out and indexed; a reload replaces them whole.
  const std::vector<std::shared_ptr<const RTLDrawing>>& drawings() const { return drawings_; }
  bool isLoading() const { return isLoading_; }
  const std::optional<std::string>& error() const { return error_; }
  /// Advanced by every load that replaced the graphs.
  std::int64_t revision() const { return revision_; }

  /// Reads and lays out the file away from `executor`, then calls
  /// `done(isNetlist)` there: false when the file is not a netlist this
  /// can draw. A newer load, or the document's end, drops an older one.
  /// Once a load succeeded, a file that is no netlist is a failed reload
  /// (yosys rewrites its JSON in place, so a reload can meet half a file):
  /// the diagram stays and `error` tells.
  void load(Executor& executor, std::function<void(bool)> done);
  /// The application's end: stops the load, starts none more, and waits
  /// up to `limit` for it; whether it ended. Nothing of it is applied.
  bool stopWork(std::chrono::milliseconds limit) { return !loads_ || loads_->stop(limit); }

  /// Tells `observer` after a load starts and after its outcome is applied.
  [[nodiscard]] ObserverList::Subscription observe(ObserverList::Observer observer) {
    return observers_.add(std::move(observer));
  }

 private:
  std::filesystem::path url_;
  std::vector<std::shared_ptr<const RTLDrawing>> drawings_;
  bool isLoading_ = false;
  std::optional<std::string> error_;
  std::int64_t revision_ = 0;
  RTLLayoutEngine engine_;
  ObserverList observers_;
  std::optional<StoppableTasks> loads_;  ///< made at the first load; last: joined before the rest goes
};

}  // namespace quarnel
