#pragma once
// A project, a folder outside it and a temporary folder of the scope's own,
// all inside one temporary folder, with TMPDIR at the last (where each
// walled run makes its own): the outside folder then lies outside every
// folder a write wall lets a tool write in, and nothing outside the test's
// own folder is touched.

#include "common/ScopedEnvironment.hpp"
#include "common/TestSupport.hpp"
#include "tools/ReadOnlyView.hpp"
#include "tools/WriteWall.hpp"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quarnel::test {

class WalledFolders {
 public:
  WalledFolders()
      : project(made("project")), outside(made("outside")), temporary(made("tmp")),
        environment_({{"TMPDIR", temporary.string()}}) {}

  /// The folder holding the others.
  const std::filesystem::path& root() const { return root_.path(); }

  /// What the outside folder holds, by file name; empty as long as the
  /// wall held.
  std::vector<std::string> outsideFiles() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(outside))
      names.push_back(std::filesystem::relative(entry.path(), outside).string());
    std::ranges::sort(names);
    return names;
  }

 private:
  TempFolder root_;

  std::filesystem::path made(const char* name) const {
    std::filesystem::create_directories(root_.path() / name);
    return root_.path() / name;
  }

 public:
  const std::filesystem::path project;
  const std::filesystem::path outside;
  const std::filesystem::path temporary;

 private:
  ScopedEnvironment environment_;
};

/// The kernel's Landlock version pretended for a scope (0: none).
class PretendedKernel {
 public:
  explicit PretendedKernel(std::optional<int> version) { WriteWall::pretendKernelVersion(version); }
  ~PretendedKernel() { WriteWall::pretendKernelVersion(std::nullopt); }
  PretendedKernel(const PretendedKernel&) = delete;
  PretendedKernel& operator=(const PretendedKernel&) = delete;
};

/// The form of a run's read-only view pretended for a scope (none: the
/// system gives a run none).
class PretendedView {
 public:
  explicit PretendedView(std::optional<ReadOnlyView::Form> form) { ReadOnlyView::pretendForm(form); }
  ~PretendedView() { ReadOnlyView::pretendForm(std::nullopt); }
  PretendedView(const PretendedView&) = delete;
  PretendedView& operator=(const PretendedView&) = delete;
};

/// No wall at all for a scope: neither Landlock nor a read-only view of the
/// files, for a stand-in that records what it saw where a run may not write.
class Unwalled {
 public:
  Unwalled() = default;

 private:
  PretendedKernel kernel_{0};
  PretendedView view_{ReadOnlyView::Form::none};
};

/// The forms of the sandbox a run can be given here, "none" (the seccomp
/// filter's refusals alone) among them.
inline std::vector<ReadOnlyView::Form> viewForms() {
  std::vector<ReadOnlyView::Form> forms{ReadOnlyView::Form::none};
  for (const auto form : {ReadOnlyView::Form::mountNamespace, ReadOnlyView::Form::userNamespace})
    if (ReadOnlyView::makes(form)) forms.push_back(form);
  return forms;
}

inline std::string formName(ReadOnlyView::Form form) {
  switch (form) {
    case ReadOnlyView::Form::none: return "no read-only view";
    case ReadOnlyView::Form::mountNamespace: return "a mount namespace";
    case ReadOnlyView::Form::userNamespace: return "a user namespace";
  }
  return "";
}

// The end of a refusal of a write by a testbench that the project doesn't
// let write in its folders, where no setting would let it: ": <rule>, and no
// setting lets a run write <place>."
inline std::string noSettingWrites(std::string_view place) {
  return ": " + std::string(WriteWall::testbenchPlaces) + ", and no setting lets a run write " + std::string(place) + ".";
}
inline constexpr std::string_view outsideTheProject = "outside the project's folder";
inline constexpr std::string_view atTheRoot = "at the project's root beyond the data files it names";
inline constexpr std::string_view inADotEntry = "in an entry whose name begins with a dot or in the project file";

}  // namespace quarnel::test

/// Ends the test where this system gives a run no read-only view.
#define QUARNEL_NEEDS_READ_ONLY_VIEW()                                                                   \
  do {                                                                                                  \
    if (!::quarnel::ReadOnlyView::available())                                                          \
      QUARNEL_MISSING_TOOL("a system that lets a process make a mount namespace (root, or unprivileged " \
                           "user namespaces allowed)");                                                 \
  } while (false)

/// Ends the test where the kernel keeps no write wall.
#define QUARNEL_NEEDS_WRITE_WALL()                                                                    \
  do {                                                                                                \
    if (!::quarnel::WriteWall::enforced())                                                            \
      QUARNEL_MISSING_TOOL("a kernel with Landlock (Linux 5.13 or newer, with landlock in its lsm= list)"); \
  } while (false)
