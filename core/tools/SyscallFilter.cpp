#include "tools/SyscallFilter.hpp"

#include <cerrno>
#include <fcntl.h>
#include <linux/seccomp.h>
#include <memory>
#include <seccomp.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quarnel {

namespace {

using Context = std::unique_ptr<void, decltype(&seccomp_release)>;

// Landlock before its third version can't stop a truncation: truncate(2)
// and an open with O_TRUNC whose access mode doesn't write (O_RDONLY, and
// 3, which asks for neither reading nor writing) empty a file the run may
// not write. An open for writing with O_TRUNC (creat(2) among them) is
// refused by Landlock's write check, which comes before the truncation,
// so a run's own outputs open as before; the filter can't see paths, so
// the others are refused everywhere, inside the project too.
int refuseTruncation(scmp_filter_ctx filter) {
  const auto truncatingWithout = [](unsigned argument, int mode) {
    return scmp_arg_cmp{argument, SCMP_CMP_MASKED_EQ, O_ACCMODE | O_TRUNC, scmp_datum_t(mode | O_TRUNC)};
  };
  for (const int call : {SCMP_SYS(truncate), SCMP_SYS(truncate64)})
    if (const int failed = seccomp_rule_add(filter, SCMP_ACT_ERRNO(EACCES), call, 0); failed && failed != -EDOM)
      return failed;
  for (const int mode : {O_RDONLY, O_ACCMODE}) {
    if (const int failed =
            seccomp_rule_add(filter, SCMP_ACT_ERRNO(EACCES), SCMP_SYS(open), 1, truncatingWithout(1, mode)))
      return failed;
    for (const int call : {SCMP_SYS(openat), SCMP_SYS(open_by_handle_at)})
      if (const int failed = seccomp_rule_add(filter, SCMP_ACT_ERRNO(EACCES), call, 1, truncatingWithout(2, mode)))
        return failed;
  }
  // Its flags lie in memory, out of the filter's reach.
  return seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(openat2), 0);
}

// The architectures whose system calls a process of this one's can make:
// a 32-bit program gets the same rules.
int addCompatibleArchitectures(scmp_filter_ctx filter) {
  if (seccomp_arch_native() != SCMP_ARCH_X86_64) return 0;
  for (const auto architecture : {SCMP_ARCH_X86, SCMP_ARCH_X32})
    if (const int failed = seccomp_arch_add(filter, architecture); failed && failed != -EEXIST) return failed;
  return 0;
}

std::expected<std::vector<sock_filter>, int> exported(scmp_filter_ctx filter) {
  const int fd = ::memfd_create("quarnel-filter", MFD_CLOEXEC);
  if (fd < 0) return std::unexpected(errno);
  const auto close = [&](auto result) {
    ::close(fd);
    return result;
  };
  if (const int failed = seccomp_export_bpf(filter, fd)) return close(std::unexpected(-failed));
  const off_t size = ::lseek(fd, 0, SEEK_END);
  if (size < 0 || size % off_t(sizeof(sock_filter)) != 0) return close(std::unexpected(EIO));
  std::vector<sock_filter> instructions(std::size_t(size) / sizeof(sock_filter));
  if (::pread(fd, instructions.data(), std::size_t(size), 0) != size) return close(std::unexpected(EIO));
  return close(std::move(instructions));
}

}  // namespace

std::expected<SyscallFilter, int> SyscallFilter::forRun(int landlockVersion) {
  const Context context(seccomp_init(SCMP_ACT_ALLOW), seccomp_release);
  if (!context) return std::unexpected(ENOMEM);
  scmp_filter_ctx filter = context.get();
  // The child sets no_new_privs itself, before its Landlock wall.
  if (const int failed = seccomp_attr_set(filter, SCMP_FLTATR_CTL_NNP, 0)) return std::unexpected(-failed);
  if (const int failed = addCompatibleArchitectures(filter)) return std::unexpected(-failed);
  if (const int failed = seccomp_rule_add(filter, SCMP_ACT_ERRNO(EACCES), SCMP_SYS(socket), 0))
    return std::unexpected(-failed);
  if (const int failed = seccomp_rule_add(filter, SCMP_ACT_ERRNO(ENOSYS), SCMP_SYS(io_uring_setup), 0))
    return std::unexpected(-failed);
  if (landlockVersion > 0 && landlockVersion < 3)
    if (const int failed = refuseTruncation(filter)) return std::unexpected(-failed);
  auto instructions = exported(filter);
  if (!instructions) return std::unexpected(instructions.error());
  return SyscallFilter{std::move(*instructions)};
}

bool SyscallFilter::available() {
  static const bool answer = [] {
    std::uint32_t action = SECCOMP_RET_ERRNO;
    return ::syscall(SYS_seccomp, SECCOMP_GET_ACTION_AVAIL, 0, &action) == 0;
  }();
  return answer;
}

sock_fprog SyscallFilter::program() const {
  return sock_fprog{static_cast<unsigned short>(instructions.size()), const_cast<sock_filter*>(instructions.data())};
}

}  // namespace quarnel
