/*
 * Finds out which form of sandbox a child can make and turns a wall's grants into the list of
 * places bound inside it. `of` opens each grant, keeps what can be bound with its device and
 * inode, and adds the id maps; `plan` then lends all that to ChildStart as plain pointers. `makes`
 * takes the same path with a rehearsal child, and `form` asks it through a single Probe shared by
 * the process, unless a test has set `pretendedForm`.
 */
#include "tools/ReadOnlyView.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quarnel {

namespace fs = std::filesystem;

namespace {

// -1 means that nothing is pretended; another value is a Form cast to int.
std::atomic<int> pretendedForm{-1};

// One id each, the user's own: what a user namespace of an unprivileged
// process may map, the same ids inside as outside.
std::string ownIdMap(unsigned id) { return fmt::format("{} {} 1\n", id, id); }

// The places among the grants, as they are now.
std::expected<std::vector<ReadOnlyView::Place>, WriteWall::SetupFailure> placesOf(
    const WriteWall& wall, const std::vector<WriteWall::Grant>& grants) {
  std::vector<ReadOnlyView::Place> places;
  for (const auto& grant : grants) {
    auto opened = wall.openGrant(grant);
    if (!opened) return std::unexpected(opened.error());
    struct stat status {};
    struct statvfs where {};
    if (!opened->valid() || ::fstat(opened->get(), &status) != 0 || S_ISCHR(status.st_mode)) continue;
    if (::fstatvfs(opened->get(), &where) != 0 || (where.f_flag & ST_RDONLY)) continue;
    // Device and inode are read from the opened descriptor, so they belong to the very entry that
    // passed the checks above, even if the path is replaced afterwards. Links are followed only
    // for a grant outside the project.
    places.push_back({grant.path.string(), !wall.liesInProject(grant), status.st_dev, status.st_ino});
  }
  // Bound after the build folder, in which they lie.
  if (wall.keepsTrustedInputs())
    for (const auto& input : wall.trustedInputs) {
      auto opened = wall.openGrant({input, false});
      if (!opened) return std::unexpected(opened.error());
      struct stat status {};
      if (opened->valid() && ::fstat(opened->get(), &status) == 0)
        places.push_back({input.string(), false, status.st_dev, status.st_ino, true});
    }
  return places;
}

ReadOnlyView viewIn(ReadOnlyView::Form form, std::vector<ReadOnlyView::Place> places) {
  return ReadOnlyView{.made = form,
                      .writable = std::move(places),
                      .userMap = ownIdMap(::geteuid()),
                      .groupMap = ownIdMap(::getegid())};
}

}  // namespace

// A form works when a child makes its sandbox in full, its process
// namespace and /proc and a bind of the temporary folder included (an LSM
// may refuse one step after another).
bool ReadOnlyView::makes(Form form) {
  if (form == Form::none) return true;
  std::error_code error;
  const fs::path folder = fs::canonical(fs::temp_directory_path(error), error);
  // Without a usable temporary folder the rehearsal still runs, with no place to bind, and tests
  // the other steps.
  auto places = placesOf(WriteWall{}, error ? std::vector<WriteWall::Grant>{} : std::vector<WriteWall::Grant>{{folder, true}});
  if (!places) return false;
  const ReadOnlyView view = viewIn(form, std::move(*places));
  std::vector<ChildStart::Place> storage;
  // The plan points into `view` and `storage`, so both must live until the rehearsal has returned.
  const ChildStart::View plan = view.plan(storage);
  return ChildStart::rehearse(ChildStart::Plan{.view = &plan}).has_value();
}

namespace {

// The system call gets arguments it has to refuse, so it changes no mount. Only ENOSYS ends the
// search; another error, such as EINVAL, shows that the kernel knows the call.
ReadOnlyView::Form probed() {
  using Form = ReadOnlyView::Form;
  // The kernel's recursive mount attributes: Linux 5.12.
  if (::syscall(SYS_mount_setattr, -1, "", 0, nullptr, 0) != 0 && errno == ENOSYS) return Form::none;
  for (const Form form : {Form::mountNamespace, Form::userNamespace})
    if (ReadOnlyView::makes(form)) return form;
  return Form::none;
}

}  // namespace

ReadOnlyView::Form ReadOnlyView::Probe::form(Clock::time_point now) {
  // Held during the attempt too, so callers on other threads wait for one rehearsal and share its
  // result.
  const std::scoped_lock lock(mutex_);
  if (found_ != Form::none || made_ >= tries_ || now < due_) return found_;
  found_ = attempt_();
  // With a spacing of 20 s, `made_` 0 gives 20 s and `made_` 1 gives 40 s. The cap of 16 keeps the
  // shift within an int, however many tries are allowed.
  due_ = now + spacing_ * (1 << std::min(made_, 16));
  ++made_;
  return found_;
}

ReadOnlyView::Form ReadOnlyView::form() {
  if (const int pretended = pretendedForm.load(); pretended >= 0) return Form(pretended);
  static Probe probe(probed, Probe::tries, Probe::spacing);
  return probe.form(Probe::Clock::now());
}

void ReadOnlyView::pretendForm(std::optional<Form> form) { pretendedForm = form ? int(*form) : -1; }

std::expected<ReadOnlyView, WriteWall::SetupFailure> ReadOnlyView::of(const WriteWall& wall,
                                                                     const std::vector<WriteWall::Grant>& grants) {
  auto places = placesOf(wall, grants);
  if (!places) return std::unexpected(places.error());
  return viewIn(form(), std::move(*places));
}

// `places.data()` is taken after the last push_back, since growth would move the entries. The
// strings stay the view's, so changing or destroying the view leaves the plan's pointers dangling.
ChildStart::View ReadOnlyView::plan(std::vector<ChildStart::Place>& places) const {
  places.clear();
  for (const auto& place : writable)
    places.push_back({place.path.c_str(), place.followsLinks, place.device, place.inode, place.readOnly});
  return ChildStart::View{.ownUser = made == Form::userNamespace,
                          .userMap = userMap.c_str(),
                          .groupMap = groupMap.c_str(),
                          .places = places.data(),
                          .placeCount = int(places.size())};
}

}  // namespace quarnel
