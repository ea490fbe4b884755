/*
 * Runs the probe and the folder preparation through a real ssh login to a server on the loopback
 * address. Each test gets its own server from SetUp and passes a wrapper as the ssh program, which
 * picks the key, the known hosts and the port. Both ends are the same machine, so the tests set up
 * and inspect the remote files directly.
 */
#include "tools/RemoteHost.hpp"

#include "tools/LoopbackSshHost.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using Failure = RemoteHost::Failure;

class RemoteHostRealTools : public ::testing::Test {
 protected:
  // A server that can't be started is reported as a missing tool, with the reason start gave.
  void SetUp() override {
    if (auto why = sshHost.start()) QUARNEL_MISSING_TOOL(*why);
  }

  /// Fake installs whose executables answer like Vivado and Quartus.
  RemoteHost hostWithTools() {
    // Prints its version only for -version and the licence line only for other calls, so a status
    // with both needs both calls.
    auto vivado = sshHost.folder.write("tools/Vivado/bin/vivado",
                                       "#!/bin/sh\nif [ \"$1\" = -version ]; then echo 'Vivado v2025.1 (64-bit)'; "
                                       "echo 'SW Build 1'; else echo '****** Vivado'; echo 'INFO: [Common 17-349] Got "
                                       "license for feature Synthesis'; fi\n");
    // The apostrophe in the folder's name breaks the remote script unless the path is quoted for
    // the shell.
    auto quartus = sshHost.folder.write(
        "tools/it's quartus/bin/quartus_sh",
        "#!/bin/sh\necho 'Quartus Prime Shell'\necho 'Version 23.1std.0 Build 991 11/28/2023 SC Lite Edition'\n");
    fs::permissions(vivado, fs::perms::owner_all);
    fs::permissions(quartus, fs::perms::owner_all);
    auto tools = sshHost.folder.path() / "tools";
    // The work root is absolute, so a remote folder's path names the same place for the test and
    // for the remote shell.
    return RemoteHost{"127.0.0.1", tools.string() + "/Vivado/", (tools / "it's quartus").string(),
                      (sshHost.folder.path() / "builds").string()};
  }

  test::LoopbackSshHost sshHost;
};

TEST_F(RemoteHostRealTools, ProbeFindsBothTools) {
  auto host = hostWithTools();
  auto status = host.probe(sshHost.sshWrapper("ssh"));
  ASSERT_TRUE(status) << status.error().message();
  // The Quartus text loses its date and the "SC": "23.1std.0 Build 991 11/28/2023 SC Lite Edition"
  // becomes "23.1std.0 Build 991 Lite Edition".
  EXPECT_EQ(*status, (RemoteHost::Status{"Vivado v2025.1 (64-bit)", "Got license for feature Synthesis",
                                         "Quartus Prime 23.1std.0 Build 991 Lite Edition"}));
}

TEST_F(RemoteHostRealTools, ProbeWithoutToolsNamesWhatItLookedFor) {
  RemoteHost host{"127.0.0.1", "/nowhere/Vivado", "/nowhere/quartus"};
  auto status = host.probe(sshHost.sshWrapper("ssh"));
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error(), (Failure{Failure::NoTools{"/nowhere/Vivado/bin/vivado", "/nowhere/quartus/bin/quartus_sh"},
                                     "127.0.0.1"}));
}

TEST_F(RemoteHostRealTools, ProbeClassifiesRefusedLogins) {
  auto host = hostWithTools();
  // Each wrapper changes one thing from the working login: the key here, then the known hosts,
  // then the port.
  auto wrongKey = host.probe(sshHost.sshWrapper("ssh-wrong-key", "otherkey"));
  ASSERT_FALSE(wrongKey);
  EXPECT_EQ(wrongKey.error().value, decltype(Failure::value){Failure::NotAuthorized{}});

  auto unknownKey = host.probe(sshHost.sshWrapper("ssh-unknown", "userkey", "empty_known_hosts"));
  ASSERT_FALSE(unknownKey);
  EXPECT_EQ(unknownKey.error().value, decltype(Failure::value){Failure::UnknownHostKey{}});

  auto refused = host.probe(sshHost.sshWrapper("ssh-refused", "userkey", "known_hosts", test::freeLoopbackPort()));
  ASSERT_FALSE(refused);
  ASSERT_TRUE(std::holds_alternative<Failure::Unreachable>(refused.error().value)) << refused.error().message();
  // The detail is ssh's own line, which holds a port that differs from run to run, so only its
  // fixed part is compared.
  EXPECT_NE(std::get<Failure::Unreachable>(refused.error().value).detail.find("Connection refused"), std::string::npos);
}

TEST_F(RemoteHostRealTools, PrepareRequestMakesTheFolderAndRemovesStaleFiles) {
  auto host = hostWithTools();
  // A project name with a quote, spaces and a command substitution has to come through as plain
  // text.
  auto folder = host.remoteFolder("it's $(touch pwned)", sshHost.folder.path() / "project");
  auto stale = fs::path(folder) / "build/old.bit";
  fs::create_directories(stale.parent_path());
  std::ofstream(stale) << "x";
  Collector output;
  auto result = Runner::run(host.remoteCommand(folder, {"build/old.bit"}, sshHost.sshWrapper("ssh")), output.handler());
  ASSERT_TRUE(result && result->succeeded()) << output.text(Runner::Stream::standardError);
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_FALSE(fs::exists(stale));
  EXPECT_FALSE(fs::exists(fs::path(folder).parent_path() / "pwned"));
}

}  // namespace
}  // namespace quarnel
