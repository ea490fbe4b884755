/*
 * Follows a network announcement from its text keys to what is built from it: tool arguments, an
 * openocd probe and a status URL. Parsing decides whether there is an adapter at all and drops
 * unusable optional values. The host is judged later, when something is built from it, so an
 * adapter can exist and still yield no arguments. The last test asks the installed openocd which
 * drivers it has.
 */
#include "jtag/NetworkJTAGAdapter.hpp"
#include "jtag/OpenOCDAdapters.hpp"

#include "common/TestSupport.hpp"


#include <gtest/gtest.h>

namespace quarnel {
namespace {

using TXT = std::map<std::string, std::string>;

// The default host ends in a dot, as multicast DNS names do, and the port is the one used for the
// HTTP URL.
std::optional<NetworkJTAGAdapter> announced(const TXT& txt, std::string host = "jtag.local.", std::int64_t port = 80) {
  return NetworkJTAGAdapter::fromAnnouncement("bench", std::move(host), port, txt);
}

// One port key is enough for an adapter, and 65535 is the highest accepted value. A leading plus
// sign is allowed, so "+5555" reads as 5555.
TEST(NetworkJTAGAdapter, ReadsTheAnnouncement) {
  const auto adapter = announced({{"xvc", "65535"}});
  ASSERT_TRUE(adapter);
  EXPECT_EQ(adapter->xvcPort, 65535);
  EXPECT_EQ(adapter->vpiPort, std::nullopt);
  EXPECT_EQ(adapter->statusPath, std::nullopt);
  EXPECT_FALSE(adapter->needsToken);

  const auto full = announced({{"v", "1"}, {"vpi", "+5555"}, {"status", "/status"}, {"auth", "token"}});
  ASSERT_TRUE(full);
  EXPECT_EQ(full->vpiPort, 5555);
  EXPECT_EQ(full->statusPath, "/status");
  EXPECT_TRUE(full->needsToken);
}

TEST(NetworkJTAGAdapter, KeyRules) {
  struct Case {
    TXT txt;
    bool accepted;
  };
  // A lone port that is out of range or not a number refuses the announcement. A version refuses
  // it if it reads as a number other than 1; text that is no number is ignored.
  const Case cases[] = {
      {{{"xvc", "0"}}, false},
      {{{"xvc", "65536"}}, false},
      {{{"vpi", "-1"}}, false},
      {{{"vpi", "port"}}, false},
      {{{"xvc", "2542"}, {"v", "2"}}, false},
      {{{"xvc", "2542"}, {"v", "+1"}}, true},
      {{{"xvc", "2542"}, {"v", "next"}}, true},
      {{{"xvc", "2542"}, {"v", ""}}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(announced(c.txt).has_value(), c.accepted) << testing::PrintToString(c.txt);

  // Next to a valid port, a bad optional value costs just its own field. A status path needs a
  // leading slash and no space, and the auth value is matched by case.
  EXPECT_EQ(announced({{"xvc", "1"}, {"vpi", "x"}})->vpiPort, std::nullopt);
  EXPECT_EQ(announced({{"xvc", "1"}, {"status", "status"}})->statusPath, std::nullopt);
  EXPECT_EQ(announced({{"xvc", "1"}, {"status", "/a b"}})->statusPath, std::nullopt);
  EXPECT_FALSE(announced({{"xvc", "1"}, {"auth", "Token"}})->needsToken);
}

// The zone after the percent sign is dropped, and an IPv6 literal gets brackets in the URL but not
// in tool arguments. A trailing dot goes too, and port 80 is left out of the URL.
TEST(NetworkJTAGAdapter, ToolArgumentsProbeAndURLUseTheToolHost) {
  const auto adapter = announced({{"xvc", "2542"}, {"vpi", "5555"}}, "fe80::1%en0", 8080);
  EXPECT_EQ(adapter->toolHost(), "fe80::1");
  EXPECT_EQ(adapter->xvcArguments(),
            (std::vector<std::string>{"-c", "xvc-client", "--ip", "fe80::1", "--port", "2542"}));
  const auto probe = adapter->vpiProbe();
  ASSERT_TRUE(probe);
  EXPECT_EQ(probe->id, "wifi-jtag");
  EXPECT_EQ(probe->driver, (JTAGProbe::Driver{JTAGProbe::Driver::JTAGVPI{"fe80::1", 5555}}));
  EXPECT_EQ(adapter->httpURL("/status"), "http://[fe80::1]:8080/status");

  const auto dotted = announced({{"xvc", "2542"}}, "jtag.local.", 80);
  EXPECT_EQ(dotted->xvcArguments()->at(3), "jtag.local");
  EXPECT_EQ(dotted->vpiProbe(), std::nullopt);
  EXPECT_EQ(dotted->httpURL("/status"), "http://jtag.local/status");
}

// Announcements are unauthenticated: a host that is not a host name or IP
// literal never reaches a tool or a URL, and a path cannot change the host.
TEST(NetworkJTAGAdapter, HostileHostsAndPathsAreContained) {
  // A leading dash would be read as an option by the tool. The announcement itself still parses;
  // refusal shows in the three results.
  for (std::string host : {"-c", "--ip=evil", "a b", "a\nb", "evil.com/x", "user@evil", ""}) {
    const auto adapter = announced({{"xvc", "2542"}, {"vpi", "5555"}}, host);
    ASSERT_TRUE(adapter) << host;
    EXPECT_EQ(adapter->xvcArguments(), std::nullopt) << host;
    EXPECT_EQ(adapter->vpiProbe(), std::nullopt) << host;
    EXPECT_EQ(adapter->httpURL("/status"), std::nullopt) << host;
  }
  const auto adapter = announced({{"xvc", "2542"}}, "jtag.local", 8080);
  // A slash is put in front where the path has none, so "@" cannot turn the real host into a user
  // name. "?" and "#" are escaped and stay part of the path.
  EXPECT_EQ(adapter->httpURL("//evil.com/x"), "http://jtag.local:8080//evil.com/x");
  EXPECT_EQ(adapter->httpURL("@evil.com/x"), "http://jtag.local:8080/@evil.com/x");
  EXPECT_EQ(adapter->httpURL("/a b?c#d"), "http://jtag.local:8080/a%20b%3Fc%23d");
}

// Equal adapters must hash alike. The differing hashes show that the status path is part of the
// hash.
TEST(NetworkJTAGAdapter, ValuesDifferInEveryField) {
  const auto a = *announced({{"xvc", "2542"}, {"status", "/a"}});
  auto b = a;
  EXPECT_EQ(std::hash<NetworkJTAGAdapter>{}(a), std::hash<NetworkJTAGAdapter>{}(b));
  b.statusPath = "/b";
  EXPECT_NE(a, b);
  EXPECT_NE(std::hash<NetworkJTAGAdapter>{}(a), std::hash<NetworkJTAGAdapter>{}(b));
}

// Debian's openocd has no jtag_vpi: the VPI route is known to be
// unsupported before openocd runs.
TEST(NetworkJTAGAdapterRealTools, InstalledOpenOCDLacksTheVPIDriver) {
  QUARNEL_NEEDS_PROGRAMS("openocd");
  // The shutdown command ends openocd after the listing, and timeout stops it after 20 seconds if
  // it hangs.
  const auto output = test::runShell("timeout 20 openocd -c 'adapter list' -c shutdown").output;
  const auto adapters = OpenOCDAdapters::fromAdapterList(output);
  // Finding two known drivers proves that the list was parsed. Otherwise an empty list would make
  // the VPI check below pass as well.
  EXPECT_TRUE(adapters.has("remote_bitbang")) << output;
  EXPECT_TRUE(adapters.has("cmsis-dap")) << output;
  const auto probe = announced({{"vpi", "5555"}})->vpiProbe();
  ASSERT_TRUE(probe);
  EXPECT_FALSE(adapters.supports(*probe));
  // The word opens the program's banner, "Open On-Chip Debugger", which must not be taken for a
  // driver name.
  EXPECT_FALSE(adapters.has("Open"));
}

}  // namespace
}  // namespace quarnel
