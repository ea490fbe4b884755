// The keyring store against a real Secret Service: gnome-keyring in a D-Bus
// session of the test's own, so the user's keyring is never touched.

#include "network/KeychainStore.hpp"
#include "network/NetworkPasswordStore.hpp"

#include "common/TestSupport.hpp"

#include <csignal>
#include <sstream>
#include <cstdlib>

namespace quarnel {
namespace {

class KeychainStoreRealTools : public testing::Test {
 protected:
  void SetUp() override {
    QUARNEL_NEEDS_PROGRAMS("dbus-daemon", "gnome-keyring-daemon");
    const auto bus = test::runShell("dbus-daemon --session --fork --print-address=1 --print-pid=1", test::ShellErrors::leftAlone).output;
    std::istringstream lines(bus);
    std::string address;
    lines >> address >> busPID_;
    ASSERT_FALSE(address.empty()) << bus;
    setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    // A login password on standard input creates and unlocks the default
    // keyring without a prompt (an empty one would ask on a display).
    const auto keyring = test::runShell("printf quarnel | HOME=" + home_.path().string() + " XDG_DATA_HOME=" +
                                        home_.path().string() +
                                        " gnome-keyring-daemon --unlock --components=secrets --daemonize");
    ASSERT_EQ(keyring.status, 0) << keyring.output;
    const auto pid = keyring.output.find("GNOME_KEYRING_PID=");
    if (pid != std::string::npos) keyringPID_ = std::atoi(keyring.output.c_str() + pid + 18);
  }
  void TearDown() override {
    if (keyringPID_ > 0) kill(keyringPID_, SIGTERM);
    if (busPID_ > 0) kill(busPID_, SIGTERM);
  }

  test::TempFolder home_;
  int busPID_ = 0;
  int keyringPID_ = 0;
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
