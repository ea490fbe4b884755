#pragma once
// A run's sandbox, as bubblewrap and build sandboxes make one: a process
// namespace of its own, in which the run sees and reaches only its own
// processes (its own /proc) and all of them end with it; and a mount
// namespace, private to it, in which everything is read-only but the
// places its wall lets it write, each bound writable over itself. Landlock
// judges only a file's bytes; in the view nothing else changes either, its
// mode, owner, times and extended attributes included, nothing the run
// mounts is seen outside, and nothing mounted outside later is seen in it.
// Made by the child before its wall, where this process may: as root, or
// in a user namespace of the child's own that maps only the user's own
// ids. The run gives up every capability after it (ChildStart).

#include "tools/ChildStart.hpp"
#include "tools/WriteWall.hpp"

#include <chrono>
#include <expected>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quarnel {

struct ReadOnlyView {
  /// none: this process can't make one, the run shares its processes and
  /// files; mountNamespace: process and mount namespaces alone, by the
  /// process's own rights (root); userNamespace: in a user namespace of
  /// the child's own.
  using Form = WriteWall::Sandbox;
  /// The form a child of this process makes: a form found holds for good;
  /// where none was found, a later call tries again (Probe).
  static Form form();
  static bool available() { return form() != Form::none; }
  /// Whether a child of this process makes a view of `form` here, tried now.
  static bool makes(Form form);
  /// For tests: the form replaced until given none again.
  static void pretendForm(std::optional<Form> form);

  /// Which form runs get, learnt by rehearsals: a form once found holds;
  /// where none was, what failed may pass (a transient ENOMEM, a full
  /// user.max_mnt_namespaces), so a later call tries again, at most
  /// `tries` times in all, each try waiting twice as long after the one
  /// before as that one after its own, from `spacing`.
  class Probe {
   public:
    using Clock = std::chrono::steady_clock;
    using Attempt = std::function<Form()>;
    /// Six tries over some ten minutes: 20 s after the first, then 40 s, ...
    static constexpr int tries = 6;
    static constexpr Clock::duration spacing = std::chrono::seconds(20);
    Probe(Attempt attempt, int tries, Clock::duration spacing)
        : attempt_(std::move(attempt)), tries_(tries), spacing_(spacing) {}
    /// The form known at `now`, tried again first when a try is due.
    Form form(Clock::time_point now);

   private:
    std::mutex mutex_;
    Attempt attempt_;
    int tries_;
    Clock::duration spacing_;
    int made_ = 0;
    Clock::time_point due_{};
    Form found_ = Form::none;
  };

  /// A place the run may write, as it is when the view is planned.
  struct Place {
    std::string path;
    bool followsLinks = false;
    dev_t device = 0;
    ino_t inode = 0;
    bool readOnly = false;  ///< held read-only over a writable place (ChildStart::Place)
    friend bool operator==(const Place&, const Place&) = default;
  };

  /// The view of a run behind a wall that grants `grants` (the folders and
  /// files among them: a device is writable in a read-only mount), in this
  /// process's form, with the wall's trusted inputs held read-only over
  /// them where the run is kept from them. A place that is missing, or
  /// already read-only where it lies, is left out.
  static std::expected<ReadOnlyView, WriteWall::SetupFailure> of(const WriteWall& wall,
                                                                const std::vector<WriteWall::Grant>& grants);

  /// What the child makes, pointing into this view and into `places`,
  /// which the caller keeps as long as the plan.
  ChildStart::View plan(std::vector<ChildStart::Place>& places) const;

  Form made = Form::none;
  std::vector<Place> writable;
  std::string userMap;
  std::string groupMap;
  friend bool operator==(const ReadOnlyView&, const ReadOnlyView&) = default;
};

}  // namespace quarnel
