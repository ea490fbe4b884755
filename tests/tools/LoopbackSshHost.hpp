/*
 * Starts a private sshd and hands out client scripts that reach it. Starting writes the keys and
 * configuration into the temporary folder, launches the server through the runner and waits until
 * its log says it listens. The runner's line handler and the waiting caller share the log and a
 * flag under one mutex. Wrappers use the port chosen at the start, so they are made after it, and
 * the destructor ends the server.
 */
#pragma once
// A key-only sshd on 127.0.0.1 for tests of remote work: its own host key,
// user key, known_hosts and config in a temporary folder, and an ssh
// wrapper that points the client at them.

#include "common/TestSupport.hpp"
#include "tools/Runner.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace quarnel::test {

// The address is zeroed, so bind sees port 0 and the kernel picks a free one, which getsockname
// then reads back.
inline int freeLoopbackPort() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

class LoopbackSshHost {
 public:
  /// Why no host could be started, or nothing when it runs.
  std::optional<std::string> start() {
    namespace fs = std::filesystem;
    if (auto missing = missingPrograms({"/usr/sbin/sshd", "/usr/bin/ssh", "/usr/bin/ssh-keygen"}); !missing.empty())
      return missing;
    // sshd insists on its privilege-separation folder when run as root; the
    // system's own service would create it the same way.
    std::error_code error;
    // The error code overload doesn't throw; if the folder can't be made, sshd's own failure to
    // start is what gets reported.
    if (::geteuid() == 0 && !fs::exists("/run/sshd")) fs::create_directories("/run/sshd", error);
    // Three pairs are made but only userkey is authorised below, so a wrapper given "otherkey" is
    // a client the server turns away.
    for (auto key : {"hostkey", "userkey", "otherkey"})
      if (!keygen(folder.path() / key)) return "ssh-keygen failed (Debian package openssh-client).";
    fs::copy_file(folder.path() / "userkey.pub", folder.path() / "authorized_keys");
    port = freeLoopbackPort();
    auto p = folder.path().string();
    // StrictModes is off because sshd would otherwise judge the owners and modes of the folders
    // above authorized_keys, which here lie in a temporary folder.
    folder.write("sshd_config", "ListenAddress 127.0.0.1\nPort " + std::to_string(port) + "\nHostKey " + p +
                                    "/hostkey\nAuthorizedKeysFile " + p +
                                    "/authorized_keys\nPasswordAuthentication no\nKbdInteractiveAuthentication no\n"
                                    "PubkeyAuthentication yes\nPermitRootLogin prohibit-password\nStrictModes no\n"
                                    "UsePAM no\nPidFile none\n");
    // A port other than 22 is written as [host]:port in known_hosts; without the brackets the
    // client wouldn't find the key.
    folder.write("known_hosts", "[127.0.0.1]:" + std::to_string(port) + " " + folder.read("hostkey.pub"));
    folder.write("empty_known_hosts", "");
    // -D keeps sshd in the foreground, so the process held here is the server itself, and -e sends
    // its log to standard error, where the handler can read it.
    Runner::Request request{.executable = "/usr/sbin/sshd", .arguments = {"-D", "-e", "-f", p + "/sshd_config"}};
    auto started = Runner::start(request, [this](const Runner::Line& line) {
      std::lock_guard lock(mutex_);
      log_ += line.text + "\n";
      if (line.text.find("Server listening") != std::string::npos) listening_ = true;
      changed_.notify_all();
    });
    if (!started) return started.error().message();
    // Kept before the wait, so the destructor also ends a server that never reported listening.
    process_ = *started;
    std::unique_lock lock(mutex_);
    // The flag is tested before sleeping, so a line that came before this wait isn't missed. The
    // lock is held again on return, which lets the message read the log.
    if (!changed_.wait_for(lock, std::chrono::seconds(10), [&] { return listening_; }))
      return "sshd did not start (Debian package openssh-server): " + log_;
    return std::nullopt;
  }

  ~LoopbackSshHost() {
    if (process_) {
      process_->stop();
      process_->finish();
    }
  }

  /// An ssh wrapper with this host's port, a user key and a known_hosts file.
  std::filesystem::path sshWrapper(std::string_view name, std::string_view key = "userkey",
                                   std::string_view knownHosts = "known_hosts", std::optional<int> otherPort = {}) {
    auto p = folder.path().string();
    // exec makes ssh take the shell's place, so its exit status and signals are the caller's.
    // IdentitiesOnly keeps an agent's keys from being offered, and the null global file leaves the
    // named known_hosts as the only one consulted.
    auto path = folder.write(name, "#!/bin/sh\nexec /usr/bin/ssh -o UserKnownHostsFile=" + p + "/" +
                                       std::string(knownHosts) + " -o GlobalKnownHostsFile=/dev/null -o IdentityFile=" +
                                       p + "/" + std::string(key) + " -o IdentitiesOnly=yes -o LogLevel=ERROR -p " +
                                       std::to_string(otherPort.value_or(port)) + " \"$@\"\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
  }

  TempFolder folder;
  int port = 0;

 private:
  // False both when ssh-keygen couldn't be started and when it failed. It also writes the public
  // half beside the file, with ".pub" added, which start() reads.
  static bool keygen(const std::filesystem::path& file) {
    Collector ignored;
    auto result = Runner::run({.executable = "/usr/bin/ssh-keygen",
                               .arguments = {"-q", "-t", "ed25519", "-N", "", "-f", file.string()}},
                              ignored.handler());
    return result && result->succeeded();
  }

  // Guards the log and the listening flag.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string log_;
  bool listening_ = false;
  std::optional<Runner::Process> process_;
};

}  // namespace quarnel::test
