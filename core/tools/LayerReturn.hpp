#pragma once
// Bringing one widened run's layer back into its project as one step.
// First every entry the run left is judged against the project: an entry
// whose change time is later than the run's start changed meanwhile (the
// overlay never writes the project, so nothing the run did moves it), and
// only what the run touched is looked at, whatever the project's size.
// Then every file is staged whole on the project's disk (its bytes, holes,
// mode, group, extended attributes and times as the run left them): left
// in the layer where that lies on the same disk, else copied beside its
// place; a folder the run made under a temporary name with all it holds;
// and the project's file system is synced once. A space or permission
// failure is met here, before any file of the user's is touched, and
// leaves the project as it was. Only then is each put in place, by a
// rename that swaps it with what is there, judged again at that moment:
// what changed since is swapped back, and the run's copy goes aside. What
// the run deleted is moved aside with them; a failure undoes every step.
// What the project no longer holds is freed with the layer's folder.

#include "support/FolderBoundary.hpp"
#include "support/FolderDescriptor.hpp"
#include "tools/ProjectLayer.hpp"

#include <sys/stat.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace quarnel {

class LayerReturn {
 public:
  /// The layer's upper folder against the project it lies over, or where
  /// that project is now (`projectNow`, for a project moved meanwhile).
  LayerReturn(const ProjectLayer& layer, std::filesystem::path projectNow);

  /// Brings the run's entries back by the wall's rule; on a failure
  /// nothing, and the run's files are kept apart instead.
  ProjectLayer::Outcome bringBack();
  /// Keeps all the run wrote apart in its copies folder, for `reason`;
  /// without `keep` only says what it would have kept.
  ProjectLayer::Outcome holdApart(std::string reason, bool keep = true);

  /// The build folder's name at the project's root: bound over the layer,
  /// the run writes it in place.
  static constexpr std::string_view buildFolder = "build";

  /// An entry of a folder, links not followed.
  struct Entry {
    std::string name;
    struct stat status {};
  };
  static std::vector<Entry> entriesOf(int folder);

 private:
  using Shared = std::shared_ptr<const Descriptor>;
  struct Failed {
    std::string path;
    int error = 0;
  };
  using Done = std::expected<void, Failed>;

  // A folder on both sides as the walk reaches it.
  struct Place {
    Shared upper;
    std::string upperPath;  // for the marks read by path
    Shared project;         // the project's folder, or the one staged for a folder the run made
    std::string path;       // from the project, "" at its root
    bool fresh = false;     // staged here: all it holds is the run's
    bool entriesChanged = false;  // the project's folder gained or lost an entry during the run
    bool replacing = false;       // the run deleted and remade it: the project's other entries go
  };
  // One change to the project, made once all is staged.
  struct Step {
    enum class Kind { place, remove, removeFolder, metadata };
    Kind kind = Kind::place;
    Shared folder;
    std::string name;
    std::string staged;  // place: the staged entry beside it; remove: where it waits
    std::string path;
    std::optional<struct stat> judged;  // what it was when judged unchanged; none: missing
    bool oldIsFolder = false;
    bool shared = false;  // one name of a file with several: placing another moves its change time
    struct stat given {};  // metadata: the mode and group the run gave the folder
    bool placed = false;
    bool exchanged = false;
    // Where the run's entry comes from when it isn't staged: the layer
    // itself, on the project's disk; for a removal, where the entry went.
    Shared from;
    std::string fromName;
    int sourceFolder() const { return from ? from->get() : folder->get(); }
    const std::string& sourceName() const { return from ? fromName : staged; }
  };

  Done walk(const Place& place);
  Done folder(const Place& place, const Entry& entry);
  Done replaceable(const Place& place, const Entry& entry);
  Done removal(const Place& place, const std::string& name, const std::string& path);
  Done removeTree(const Shared& folder, const std::string& name, const std::string& path, bool& emptied);
  Done grouped(const Place& place, const Entry& entry, const struct stat& project);
  Done stageBeside(const Place& place, const Entry& entry, const std::string& path, std::optional<struct stat> judged,
                   bool oldIsFolder = false);
  Done stageTree(const Place& place, const Entry& entry, const std::string& path, std::optional<struct stat> judged);
  std::expected<std::string, Failed> stage(const Shared& folder, const std::string& name, bool beside,
                                           const Shared& upper, const Entry& entry, const std::string& path);
  bool sameDisk(const Shared& a, const Shared& b);
  bool movable(const Shared& upper, const Shared& folder);
  Done aside(const Shared& upper, const std::string& upperPath, const Entry& entry, const std::string& path,
             std::optional<struct stat> project);
  Done keepEntry(const Shared& upper, const std::string& upperPath, const Shared& into, const Entry& entry,
                 const std::string& path);
  std::expected<Shared, Failed> copiesFolderFor(const std::string& path);
  std::string copyPathOf(const std::string& path) const;

  Done place();
  void divert(Step& step);
  void undo();
  void commit();
  void bury(const Shared& folder, const std::string& name);
  const Shared& graves();
  void abort();

  bool changedSince(const struct stat& status) const;
  bool treeUnchanged(int folder, const std::string& name, bool itself = true) const;
  bool copiedUp(const std::string& upperPath) const;
  bool leadsOut(int upper, const Entry& entry, const std::string& path) const;
  bool deletedInLayer(const std::string& path) const;
  std::vector<std::string> namesOf(const struct stat& file);
  std::string runOf(const std::optional<struct stat>& project) const;
  std::string failureReason(const Failed& failed) const;

  const ProjectLayer& layer_;
  const FolderBoundary project_;
  Shared root_;
  bool clockWentBack_ = false;
  ProjectLayer::Outcome outcome_;
  std::vector<Step> steps_;
  // Staged entries, removed again when the step fails: their folder and name.
  std::vector<std::pair<Shared, std::string>> staged_;
  // The run's files with several names in its layer, by the layer's inode: the first one staged.
  std::map<ino_t, std::pair<Shared, std::string>> byLayerInode_;
  std::optional<std::map<std::pair<dev_t, ino_t>, std::vector<std::string>>> names_;
  std::set<std::string> linked_;  // names a group staged already
  std::map<std::string, Shared> copyFolders_;
  std::map<int, dev_t> disks_;  // by descriptor, the file system of each folder met
  std::map<int, bool> writable_;  // by descriptor, whether a folder of the layer may lose entries
  Shared graves_;               // the layer's folder for what the project no longer holds
  std::size_t buried_ = 0;
  // Files moved out of the layer (its folder, its name there, where they went), moved back on a failure.
  std::vector<std::tuple<Shared, std::string, Shared, std::string>> moved_;
};

}  // namespace quarnel
