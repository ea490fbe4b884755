// The keyring store against a real Secret Service: gnome-keyring in a D-Bus
// session of the test's own, so the user's keyring is never touched.

#include "network/KeychainStore.hpp"
#include "network/NetworkPasswordStore.hpp"

#include "common/TestSupport.hpp"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <thread>

#include <poll.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace quarnel {
namespace {

using namespace std::chrono_literals;

// A bus that starts nothing itself: with the system's service files it
// would start another keyring, in the user's home, for a call that came
// before the test's own daemon took its name.
constexpr std::string_view busConfig = R"(<!DOCTYPE busconfig PUBLIC
 "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN" "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=@HOME@</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

std::string replaced(std::string text, std::string_view mark, const std::string& value) {
  for (auto at = text.find(mark); at != std::string::npos; at = text.find(mark, at + value.size()))
    text.replace(at, mark.size(), value);
  return text;
}

// Ends a process that isn't the test's child and waits until it has gone,
// so that nothing writes into the home folder while it is removed.
void endProcess(int pid) {
  if (pid <= 0) return;
  const int handle = int(::syscall(SYS_pidfd_open, pid, 0));
  ::kill(pid, SIGTERM);
  if (handle < 0) return;
  pollfd gone{handle, POLLIN, 0};
  ::poll(&gone, 1, 30000);
  ::close(handle);
}

std::string dbusSend(const std::string& call) {
  return test::runShell("dbus-send --session --print-reply --dest=" + call).output;
}

// The daemon answers on the bus before it has opened the login keyring,
// and until then the default collection isn't there: a store's first call
// would fail. The wait asks until the collection answers unlocked.
bool awaitLoginKeyring() {
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (std::chrono::steady_clock::now() < deadline) {
    const auto locked = dbusSend("org.freedesktop.secrets /org/freedesktop/secrets/collection/login "
                                 "org.freedesktop.DBus.Properties.Get string:org.freedesktop.Secret.Collection "
                                 "string:Locked");
    if (locked.find("boolean false") != std::string::npos) return true;
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

// One bus and keyring for the process: libsecret keeps its connection to
// the first session bus it met, so a second bus would go unheard when the
// test runs again in the same process.
class KeyringSession {
 public:
  KeyringSession() {
    const auto home = home_.path().string();
    const auto config = home_.write("bus.conf", replaced(std::string(busConfig), "@HOME@", home));
    const auto bus = test::runShell("dbus-daemon --config-file=" + config.string() +
                                        " --fork --print-address=1 --print-pid=1",
                                    test::ShellErrors::leftAlone)
                         .output;
    std::istringstream lines(bus);
    std::string address;
    lines >> address >> busPID_;
    if (address.empty()) {
      failure_ = "dbus-daemon gave no address: " + bus;
      return;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    // A login password on standard input creates and unlocks the default
    // keyring without a prompt (an empty one would ask on a display). Its
    // sockets go below the home too, never beside a desktop's keyring.
    const auto keyring = test::runShell("mkdir -m 700 " + home + "/run && printf quarnel | HOME=" + home +
                                        " XDG_DATA_HOME=" + home + " XDG_RUNTIME_DIR=" + home +
                                        "/run gnome-keyring-daemon --unlock --components=secrets --daemonize");
    if (keyring.status != 0) {
      failure_ = "gnome-keyring-daemon failed: " + keyring.output;
      return;
    }
    const auto owner = dbusSend("org.freedesktop.DBus /org/freedesktop/DBus "
                                "org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets");
    if (const auto at = owner.find("uint32 "); at != std::string::npos) keyringPID_ = std::atoi(owner.c_str() + at + 7);
    if (!awaitLoginKeyring()) failure_ = "the keyring's login collection never came up unlocked";
  }
  ~KeyringSession() {
    endProcess(keyringPID_);
    endProcess(busPID_);
  }
  KeyringSession(const KeyringSession&) = delete;
  KeyringSession& operator=(const KeyringSession&) = delete;

  /// Why the session couldn't start; none when it runs.
  const std::optional<std::string>& failure() const { return failure_; }

 private:
  test::TempFolder home_;
  int busPID_ = 0;
  int keyringPID_ = 0;
  std::optional<std::string> failure_;
};

class KeychainStoreRealTools : public testing::Test {
 protected:
  void SetUp() override {
    QUARNEL_NEEDS_PROGRAMS("dbus-daemon", "dbus-send", "gnome-keyring-daemon");
    static const KeyringSession session;
    ASSERT_FALSE(session.failure()) << *session.failure();
  }
};

TEST_F(KeychainStoreRealTools, WritesReadsReplacesAndRemovesPerAccount) {
  const KeychainStore store("org.quarnel.Quarnel.tests");
  EXPECT_EQ(store.read("lab"), std::nullopt);
  ASSERT_TRUE(store.write("lab", "s\u00E9cret", "Quarnel board upload password"));
  ASSERT_TRUE(store.write("jtag:lab", "token", "Quarnel board upload password"));
  EXPECT_EQ(store.read("lab"), "s\u00E9cret");
  EXPECT_EQ(store.read("jtag:lab"), "token") << "a board and an adapter of one name keep their own secrets";
  ASSERT_TRUE(store.write("lab", "new", "Quarnel board upload password"));
  EXPECT_EQ(store.read("lab"), "new");
  EXPECT_EQ(KeychainStore("org.quarnel.Quarnel.other").read("lab"), std::nullopt);
  EXPECT_TRUE(store.remove("lab"));
  EXPECT_TRUE(store.remove("lab")) << "a missing item counts as removed";
  EXPECT_EQ(store.read("lab"), std::nullopt);

  const auto passwords = NetworkPasswordStore::keychain();
  passwords.set("pw", "desk");
  EXPECT_EQ(passwords.password("desk"), "pw");
  passwords.set(std::nullopt, "desk");
  EXPECT_EQ(passwords.password("desk"), std::nullopt);
}

}  // namespace
}  // namespace quarnel
