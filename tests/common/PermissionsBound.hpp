#pragma once
// Lets a test running as the superuser meet file permissions like a user.

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quarnel::test {

/// While alive, the calling thread (and threads it starts) loses the two
/// capabilities that let the superuser read and search any folder, so a
/// folder without permissions is unreadable as it is for a user. Tests run as
/// root in CI, where an unreadable folder could not be made otherwise. The
/// capabilities stay permitted and come back at the end of the scope.
class PermissionsBound {
 public:
  PermissionsBound() {
    if (!get(saved)) return;
    __user_cap_data_struct reduced[2] = {saved[0], saved[1]};
    reduced[0].effective &= ~(bit(CAP_DAC_OVERRIDE) | bit(CAP_DAC_READ_SEARCH));
    dropped = set(reduced);
  }
  ~PermissionsBound() {
    if (dropped) set(saved);
  }
  /// Whether `path` can't be read now, as the test needs; where the
  /// capabilities can't be dropped (or permissions bind nobody) a test skips.
  static bool unreadable(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd >= 0) ::close(fd);
    return fd < 0;
  }
  PermissionsBound(const PermissionsBound&) = delete;
  PermissionsBound& operator=(const PermissionsBound&) = delete;

 private:
  static constexpr unsigned bit(int capability) { return 1U << capability; }
  static bool get(__user_cap_data_struct (&data)[2]) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capget, &header, data) == 0;
  }
  static bool set(__user_cap_data_struct (&data)[2]) {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    return ::syscall(SYS_capset, &header, data) == 0;
  }

  __user_cap_data_struct saved[2] = {};
  bool dropped = false;
};

}  // namespace quarnel::test
