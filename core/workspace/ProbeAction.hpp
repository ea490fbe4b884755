#pragma once
// What a design viewer offers for a signal the user picked: probe it with
// the logic analyzer or drive it with virtual inputs. The viewer knows no
// workspace; the window hands it these four functions, all called on the
// main thread, the two actions returning at once.

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace quarnel {

class LogicAnalyzerModel;
class VirtualInputsModel;
class WorkspaceContext;

struct ProbeAction {
  /// Paths of a signal (by its name) in every instance of a module.
  using Lookup = std::function<std::vector<std::string>(const std::string& signal, const std::string& module)>;
  using Act = std::function<void(const std::string& path)>;

  /// The paths the analyzer can probe and doesn't probe yet.
  Lookup candidates;
  /// Adds the path to the analyzer's probes.
  Act probe;
  /// The paths the virtual inputs can drive.
  Lookup driveCandidates;
  /// Adds the path to the virtual inputs.
  Act drive;

  /// The window's actions over its workspace, held weakly: the analyzer's
  /// paths without those probed already, the drivable ones among them, and
  /// adding either (each saves the project and shows its panel).
  static ProbeAction forWorkspace(WorkspaceContext& context, LogicAnalyzerModel& analyzer,
                                  VirtualInputsModel& virtualInputs);
};

}  // namespace quarnel
