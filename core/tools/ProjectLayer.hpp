#pragma once
// The layer a widened run writes into: the project is laid over, in the
// run's own mount namespace, with an overlay whose upper folder Quarnel
// made (its build folder, and the files at its root that any testbench may
// write, bound over it as they are), so that what the run
// made, changed and deleted is known by construction once it ended, and
// nothing the user or another program does in the project meanwhile is
// mistaken for it. What the run may keep then comes back into the project
// by the wall's rule in one step (`LayerReturn`): every file is whole on
// the project's disk (in the layer where that lies there, else copied
// beside its place) and synced before any is put in place; a failure on
// the way leaves the project as it was. A file that also changed in the
// project during the run keeps that change, and the run's copy goes to a
// folder of the run's own in the build folder. A run that was stopped
// brings nothing back: its files go to that folder whole.

#include "support/FolderDescriptor.hpp"
#include "tools/ChildStart.hpp"
#include "tools/ReadOnlyView.hpp"
#include "tools/WriteWall.hpp"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarnel {

struct ProjectLayer {
  /// Whether a child of this process can write through such a layer, in
  /// the form of sandbox it makes (none without namespaces).
  static bool available() { return makes(ReadOnlyView::form()); }
  /// The same for a sandbox of `form`, at `now`: learnt by rehearsals as
  /// the sandbox's form is (ReadOnlyView::Probe), a layer once made holds,
  /// and one that failed is tried again later.
  static bool makes(ReadOnlyView::Form form,
                    ReadOnlyView::Probe::Clock::time_point now = ReadOnlyView::Probe::Clock::now());

  /// A folder of the project laid over (its root: the name is empty), and
  /// the layer's folders.
  struct Folder {
    std::string name;
    std::filesystem::path path;  ///< the project's folder itself
    std::filesystem::path upper;
    std::filesystem::path work;
    friend bool operator==(const Folder&, const Folder&) = default;
  };

  std::filesystem::path project;
  std::filesystem::path staging;  ///< beside the run's own temporary folder, never granted to it
  std::vector<Folder> folders;
  /// The run's own folder beneath `copiesFolder`, where its copies go.
  std::string run;
  /// The run as another run's answer names it: its program and arguments.
  std::string label;
  /// When the run began, by the clock of the project's disk (the change
  /// time it gives a file, in nanoseconds): an entry of the project whose
  /// change time is later changed meanwhile.
  std::int64_t began = 0;
  /// A file on the project's disk whose change time, touched, tells that
  /// disk's clock: the layer's own where it lies there, else one in the
  /// build folder; none where neither can be (the real-time clock then).
  std::shared_ptr<const Descriptor> clock;
  /// The clock of the project's disk now, as `began` reads it.
  std::int64_t diskTime() const;
  /// The project's folder as it was at the start, held open: a project
  /// moved or renamed meanwhile is found through it.
  std::shared_ptr<const Descriptor> root;
  /// The folders at the project's root when the run began: the only
  /// entries of the root a run's writes come back into.
  std::vector<std::string> rootFolders;

  /// The layer over `project`, its folders made, for a run that `label`
  /// names.
  static std::expected<ProjectLayer, WriteWall::SetupFailure> over(const std::filesystem::path& project,
                                                                   std::string_view label = {});
  /// What the child makes, pointing into this layer and into `layers`,
  /// which the caller keeps as long as the plan.
  void plan(std::vector<ChildStart::Layer>& layers) const;
  /// Returns once any change made in the project from now on has a later
  /// change time than `began`: a file system stamps changes with a clock
  /// that ticks (4 ms here, a second on some), which must have passed it.
  void waitForItsStart() const;

  /// How the run ended: of itself, or stopped (cancelled, its time limit
  /// passed, the window closing).
  enum class Ending { ended, stopped };
  /// An entry the run made that no run may keep, and why.
  struct Kept {
    /// The wall's own reasons: a rule, a link out, a FIFO, socket or device.
    using Why = WriteWall::Stopped::KeptFor;
    std::string path;
    Why why = Why::rule;
    friend bool operator==(const Kept&, const Kept&) = default;
  };
  /// A file the run wrote that changed in the project during it: where the
  /// run's copy lies (empty where it is dropped), and the other run of
  /// Quarnel's whose file the project holds, where one brought it back.
  /// Or a file with several names that the run wrote through two of them,
  /// which its layer kept apart: the name whose bytes every name holds.
  struct Copy {
    std::string copy;
    std::string byRun;
    std::string throughName;
    friend bool operator==(const Copy&, const Copy&) = default;
  };
  /// Nothing came back, and why; where the run's files are (empty: dropped).
  struct HeldApart {
    std::string reason;
    std::string folder;
    friend bool operator==(const HeldApart&, const HeldApart&) = default;
  };
  /// What bringing the run's writes back did.
  struct Outcome {
    /// Entries the run made, changed or deleted that no run may keep:
    /// never brought into the project.
    std::vector<Kept> keptBack;
    /// Files the run wrote that also changed in the project during it.
    std::map<std::string, Copy> copies;
    std::optional<HeldApart> heldApart;
    friend bool operator==(const Outcome&, const Outcome&) = default;
  };
  /// Once the run ended: brings what it may keep into the project, by the
  /// wall's rule and in one step, or, for a run stopped, keeps it apart;
  /// then the layer's folders go (`removeLater`).
  Outcome bringBack(Ending ending = Ending::ended) const;
  /// Keeps all the run wrote apart, in its folder beneath `copiesFolder`,
  /// for `reason` (a layer whose run's process is gone), then removes the
  /// layer's folders.
  Outcome holdApart(std::string_view reason) const;
  /// Removes the layer's folders, whatever they hold.
  void remove() const;
  /// The same on a thread of its own, after the run's answer.
  void removeLater() const;
  /// Returns once every layer's folders this process began removing are gone.
  static void settle();
  /// For tests: `step` runs in each bring-back once every file is staged,
  /// before any is placed (an empty one: nothing more).
  static void whileStaged(std::function<void()> step);

  /// Where the run's copies of files that changed on both sides go, each
  /// run's in a folder of its own.
  static constexpr std::string_view copiesFolder = "build/run-copies";
  /// Why a run brought nothing back: it was stopped, Quarnel ended while
  /// it went on, the project moved.
  static constexpr std::string_view stoppedReason = "the run was stopped before its end";
  static constexpr std::string_view endedReason = "Quarnel ended while the run went on";
  static constexpr std::string_view movedReason = "the project's folder was moved or renamed while the run went on";
  /// The lines the runner adds to a run's error output, which
  /// `WriteWall::stoppedIn` reads back.
  static std::string keptBackLine(std::string_view path, Kept::Why why = Kept::Why::rule);
  static std::string copiedLine(std::string_view path, const Copy& copy);
  static std::string heldApartLine(const HeldApart& held);
  static std::optional<Kept> keptBackIn(std::string_view line);
  static std::optional<std::pair<std::string, Copy>> copiedIn(std::string_view line);
  static std::optional<HeldApart> heldApartIn(std::string_view line);

  friend bool operator==(const ProjectLayer&, const ProjectLayer&) = default;
};

}  // namespace quarnel
