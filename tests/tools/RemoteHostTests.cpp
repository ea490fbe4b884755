/*
 * Checks the host settings and what is built or read from them without a server: validation, the
 * remote folder's name, the shell text sent to ssh, and the reading of its answer. A host's probe
 * script prints marker lines, and parseProbe turns these, with the exit status and the error
 * output, into a Status or a Failure. Most tests compare plain strings; the last one runs the
 * whole probe with small scripts in place of ssh.
 */
#include "tools/RemoteHost.hpp"

#include "common/TestSupport.hpp"
#include "support/SettingsStore.hpp"
#include "support/ShellQuoted.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <condition_variable>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using Issue = RemoteHost::Issue;
using Failure = RemoteHost::Failure;

// One bad field doesn't hide the next: issues come in the order host, Vivado folder, Quartus
// folder, work root.
TEST(RemoteHost, ValidationListsIssuesInOrder) {
  struct Case {
    std::string host, vivado, quartus, workRoot;
    std::vector<Issue> issues;
  };
  const std::string v = "/opt/v", q = "/opt/q";
  // Blanks around a host are dropped, so "  buildbox\t" passes while "my host" doesn't, and " "
  // counts as no host. An empty tool folder is reported as not absolute. The work root may be
  // relative and may hold spaces and quotes, but may not be empty, start with a dash or hold a
  // line break.
  std::vector<Case> cases{
      {"  buildbox\t", v, q, "quarnel-builds", {}},
      {"me@[fe80::1]", v, q, "quarnel-builds", {}},
      {"-oProxyCommand=x", v, q, "quarnel-builds", {{Issue::InvalidHost{"-oProxyCommand=x"}}}},
      {"my host", v, q, "quarnel-builds", {{Issue::InvalidHost{"my host"}}}},
      {"a;touch x", v, q, "quarnel-builds", {{Issue::InvalidHost{"a;touch x"}}}},
      {" ", "", "opt/q", "quarnel-builds",
       {{Issue::NoHost{}}, {Issue::VivadoFolderNotAbsolute{}}, {Issue::QuartusFolderNotAbsolute{}}}},
      {"h", v, q, "", {{Issue::InvalidWorkRoot{""}}}},
      {"h", v, q, "-rf", {{Issue::InvalidWorkRoot{"-rf"}}}},
      {"h", v, q, "builds\nrm", {{Issue::InvalidWorkRoot{"builds\nrm"}}}},
      {"h", v, q, "/srv/it's builds", {}},
  };
  for (const auto& c : cases) {
    RemoteHost host{c.host, c.vivado, c.quartus, c.workRoot};
    EXPECT_EQ(host.validate(), c.issues) << c.host << " " << c.workRoot;
  }
  EXPECT_EQ(Issue{Issue::InvalidHost{"my host"}}.message(), "\u201Cmy host\u201D isn't a host name ssh can use.");
}

TEST(RemoteHost, RemoteFolderIsStablePerProjectFolder) {
  RemoteHost host{"h"};
  auto folder = host.remoteFolder("Blinky LED/\u00e4", "/home/me/Blinky");
  EXPECT_TRUE(folder.starts_with("quarnel-builds/Blinky-LED-\u00e4-")) << folder;
  EXPECT_EQ(folder.size(), std::string("quarnel-builds/Blinky-LED-\u00e4-").size() + 8);
  // The path is normalised before it is hashed: "." and "x/.." fall away and so does the last
  // slash, which leaves "/home/me/Blinky" again.
  EXPECT_EQ(host.remoteFolder("Blinky LED/\u00e4", "/home/me/./x/../Blinky/"), folder);
  // Two projects of the same name in different folders must not share a build folder.
  EXPECT_NE(host.remoteFolder("Blinky LED/\u00e4", "/home/other/Blinky"), folder);
  EXPECT_TRUE(host.remoteFolder("", "/p").starts_with("quarnel-builds/project-"));
  // FNV-1a 64 of "/p" written in hexadecimal.
  std::uint64_t hash = 0xcbf29ce484222325ULL;
  // The cast keeps a byte above 0x7F from being sign-extended into the upper bits where char is
  // signed.
  for (char c : std::string("/p")) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001b3ULL;
  // The eight digits are the leading ones of the unpadded hexadecimal number, not its low end.
  EXPECT_EQ(host.remoteFolder("x", "/p"), "quarnel-builds/x-" + fmt::format("{:x}", hash).substr(0, 8));
}

TEST(RemoteHost, PrepareRequestQuotesEveryWordAndEndsOptionsBeforeTheHost) {
  RemoteHost host{" box "};
  auto request = host.remoteCommand("w/don't", {"build/a.bit", "build/$(x).rpd"}, "/usr/bin/ssh");
  std::vector<std::string> expected = RemoteHost::sshOptions();
  // The script is a single argument that the remote shell parses again, hence the quotes around
  // each path. An apostrophe closes the quotes, is escaped and reopens them. The && chain matters:
  // without it a failed cd would let rm delete relative paths in the login folder.
  expected.insert(expected.end(),
                  {"--", "box", "mkdir -p 'w/don'\\''t' && cd 'w/don'\\''t' && rm -f 'build/a.bit' 'build/$(x).rpd'"});
  EXPECT_EQ(request.arguments, expected);
  EXPECT_EQ(request.timeout, std::chrono::milliseconds(30000));
  // With no stale files there is nothing to remove, so cd and rm are left out.
  EXPECT_EQ(host.remoteCommand("w", {}, "/usr/bin/ssh").arguments.back(), "mkdir -p 'w'");
}

TEST(RemoteHost, ProbeScriptQuotesTheExecutables) {
  RemoteHost host{"h", "/opt/xilinx/2026.1/Vivado/", "/opt/it's"};
  auto script = host.probeScript();
  // The marker comes first, so output with it shows that the login worked, whatever the tools do.
  // The folder's trailing slash doesn't double the one before bin.
  EXPECT_TRUE(script.starts_with("printf 'QUARNEL-SSH-OK\\n'; v='/opt/xilinx/2026.1/Vivado/bin/vivado'; if [ -x"));
  EXPECT_NE(script.find("q='/opt/it'\\''s/bin/quartus_sh'; if"), std::string::npos);
}

TEST(RemoteHost, ParseProbeReadsVersionsAndLicence) {
  // Carriage returns and leading blanks are trimmed. One tool is enough for a status: the missing
  // Quartus only leaves its field empty.
  auto status = RemoteHost::parseProbe(
      0, "QUARNEL-SSH-OK\r\n  Vivado v2025.1 (64-bit)\nINFO: [Common 17-349] Got license for feature 'Synthesis'\n"
         "QUARNEL-NO-QUARTUS\n",
      "");
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, (RemoteHost::Status{"Vivado v2025.1 (64-bit)", "Got license for feature 'Synthesis'", {}}));

  auto quartus = RemoteHost::parseProbe(
      0, "QUARNEL-SSH-OK\nQUARNEL-NO-VIVADO\nQUARNEL-QUARTUS: Version 23.1std.0 Build 991 11/28/2023 SC Lite Edition\n",
      "");
  ASSERT_TRUE(quartus);
  EXPECT_EQ(quartus->quartusVersion, "Quartus Prime 23.1std.0 Build 991 Lite Edition");
  EXPECT_FALSE(quartus->vivadoVersion);
  EXPECT_FALSE(quartus->license);
  // Without a build or an edition the text is just the number.
  EXPECT_EQ(RemoteHost::quartusVersionText("Version 9.1"), "Quartus Prime 9.1");
}

// Holds only the failure's kind and detail, as parseProbe is given no host to name.
struct ClassifyCase {
  int status;
  std::string out, err;
  decltype(Failure::value) expected;
};

TEST(RemoteHost, ParseProbeClassifiesSshErrors) {
  // The output for a changed key also ends in "Host key verification failed.", so the changed key
  // has to be recognised before the unknown one. For an unresolved name only the first line is
  // kept as the detail, without the "more" after it. An empty error output falls back to the exit
  // status. In the last row one tool is reported missing and the other not at all, so the stray
  // line becomes the failure.
  std::vector<ClassifyCase> cases{
      {255, "", "Host key verification failed.\n", Failure::UnknownHostKey{}},
      {255, "",
       "@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@\n"
       "@    WARNING: REMOTE HOST IDENTIFICATION HAS CHANGED!     @\n"
       "@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@\n"
       "IT IS POSSIBLE THAT SOMEONE IS DOING SOMETHING NASTY!\n"
       "Host key for box has changed and you have requested strict checking.\n"
       "Host key verification failed.\n",
       Failure::ChangedHostKey{}},
      {255, "", "No ED25519 host key is known for x\n", Failure::UnknownHostKey{}},
      {255, "", "root@127.0.0.1: Permission denied (publickey).\n", Failure::NotAuthorized{}},
      {255, "", "ssh: Could not resolve hostname x: nodename nor servname provided\nmore\n",
       Failure::UnknownHost{"ssh: Could not resolve hostname x: nodename nor servname provided"}},
      {255, "", "ssh: connect to host 127.0.0.1 port 1: Connection refused\n",
       Failure::Unreachable{"ssh: connect to host 127.0.0.1 port 1: Connection refused"}},
      {255, "", "ssh: connect to host h port 22: Connection timed out\n",
       Failure::Unreachable{"ssh: connect to host h port 22: Connection timed out"}},
      {255, "", "", Failure::Failed{"ssh exited with status 255"}},
      {1, "", "weird\n", Failure::Failed{"weird"}},
      {0, "QUARNEL-SSH-OK\nQUARNEL-NO-VIVADO\nQUARNEL-NO-QUARTUS\n", "", Failure::NoTools{}},
      {0, "QUARNEL-SSH-OK\nQUARNEL-NO-VIVADO\nsh: 1: broken\n", "", Failure::Failed{"sh: 1: broken"}},
  };
  for (const auto& c : cases) {
    auto parsed = RemoteHost::parseProbe(c.status, c.out, c.err);
    // Must end the test when it fails, since reading the error of a result that holds a value is
    // undefined.
    ASSERT_FALSE(parsed) << c.err;
    EXPECT_EQ(parsed.error().value, c.expected) << c.err;
  }
}

TEST(RemoteHost, FailureSentencesNameTheHost) {
  EXPECT_EQ((Failure{Failure::NotAuthorized{}, "box"}).message(),
            "box refused the login. Quarnel uses your ssh key: check that ssh box works in Terminal without a "
            "password.");
  EXPECT_EQ((Failure{Failure::NoTools{"/v/bin/vivado", "/q/bin/quartus_sh"}, "box"}).message(),
            "There is neither a Vivado (/v/bin/vivado) nor a Quartus (/q/bin/quartus_sh) on box. Enter the folders "
            "they are installed in.");
  EXPECT_EQ((Failure{Failure::Unreachable{"no answer within a minute"}, "box"}).message(),
            "box doesn't answer: no answer within a minute");
}

TEST(RemoteHost, StripsTerminalCodes) {
  EXPECT_EQ(stripTerminalCodes("\x1b[1;32mdone\x1b[0m\r\r"), "done");
  // Without the escape character "[0m" is ordinary text and stays; only the carriage return goes.
  EXPECT_EQ(stripTerminalCodes("a[0mb\r"), "a[0mb");
  EXPECT_EQ(shellSingleQuoted("it's"), "'it'\\''s'");
}

TEST(RemoteHost, SettingsRoundTripThroughTheStore) {
  test::TempFolder folder;
  SettingsStore store(folder.path() / "settings.json");
  EXPECT_FALSE(RemoteHost::load(store));
  // Fields missing from the stored object take their defaults, so this loads as a host given by
  // name alone.
  store.setValue("vivadoHost", Json{{"host", "box"}});
  EXPECT_EQ(RemoteHost::load(store), RemoteHost{"box"});
  RemoteHost host{"me@box", "/v", "/q", "/srv/b"};
  ASSERT_TRUE(host.save(store));
  EXPECT_EQ(store.value("vivadoHost"),
            (Json{{"host", "me@box"}, {"vivadoFolder", "/v"}, {"quartusFolder", "/q"}, {"workRoot", "/srv/b"}}));
  EXPECT_EQ(RemoteHost::load(store), host);
  // The host's name is the one required field: a work root alone loads as no host.
  store.setValue("vivadoHost", Json{{"workRoot", "x"}});
  EXPECT_FALSE(RemoteHost::load(store));
}

TEST(RemoteHost, ProbeClassifiesWhatTheGivenSshPrints) {
  test::TempFolder folder;
  // Imitates ssh's own failures: a line on standard error and status 255.
  auto quick = folder.write("quick", "#!/bin/sh\necho 'ssh: connect to host h port 22: Connection refused' >&2\nexit 255\n");
  fs::permissions(quick, fs::perms::owner_all);
  auto result = RemoteHost{"h"}.probe(quick);
  ASSERT_FALSE(result);
  // Here the failure does name the host: probe adds what parseProbe can't know.
  EXPECT_EQ(result.error(), (Failure{Failure::Unreachable{"ssh: connect to host h port 22: Connection refused"}, "h"}));
  auto silent = folder.write("silent", "#!/bin/sh\nexec sleep 30\n");
  fs::permissions(silent, fs::perms::owner_all);
  // The limit is cut to 200 ms for the test; the message is fixed and speaks of a minute whatever
  // limit was passed.
  auto timedOut = RemoteHost{"h"}.probe(silent, {}, std::chrono::milliseconds(200));
  ASSERT_FALSE(timedOut);
  EXPECT_EQ(timedOut.error(), (Failure{Failure::Unreachable{"no answer within a minute"}, "h"}));

  // An option in the host setting never reaches ssh.
  auto marker = folder.path() / "ran";
  // Leaves a file behind if it is ever started, so the file's absence shows that the host was
  // refused before any program ran.
  auto recording = folder.write("recording", "#!/bin/sh\ntouch " + marker.string() + "\n");
  fs::permissions(recording, fs::perms::owner_all);
  auto refused = RemoteHost{"-oProxyCommand=touch x"}.probe(recording);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(std::holds_alternative<Failure::Failed>(refused.error().value));
  EXPECT_FALSE(fs::exists(marker));

  // An ssh program that can't be started is a plain failure, not an unreachable host.
  auto missing = RemoteHost{"h"}.probe(folder.path() / "absent");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(std::holds_alternative<Failure::Failed>(missing.error().value));
}

}  // namespace
}  // namespace quarnel
