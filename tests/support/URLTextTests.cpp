#include "support/URLText.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

TEST(URLText, HostsExtensionsAndFilePaths) {
  struct Case {
    std::string url;
    std::string host;
    std::string extension;
    std::string signature;
    std::optional<std::string> file;
  };
  const std::vector<Case> cases{
      {"https://packs.example.com/boards/index.json", "packs.example.com", "json",
       "https://packs.example.com/boards/index.json.sig", std::nullopt},
      {"http://user@127.0.0.1:8080/i.JSON?x=1#top", "127.0.0.1", "json", "http://user@127.0.0.1:8080/i.JSON.sig?x=1#top",
       std::nullopt},
      {"https://[::1]:99/a", "[::1]", "", "https://[::1]:99/a.sig", std::nullopt},
      {"https://example.com", "example.com", "", "https://example.com.sig", std::nullopt},
      {"file:///srv/my%20packs/index.json", "", "json", "file:///srv/my%20packs/index.json.sig", "/srv/my packs/index.json"},
      {"file://localhost/srv/index.json", "localhost", "json", "file://localhost/srv/index.json.sig", "/srv/index.json"},
      {"file://elsewhere/srv/index.json", "elsewhere", "json", "file://elsewhere/srv/index.json.sig", std::nullopt},
      {"file:/srv/index.json5", "", "json5", "file:/srv/index.json5.sig", "/srv/index.json5"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(urlHost(c.url), c.host) << c.url;
    EXPECT_EQ(urlPathExtension(c.url), c.extension) << c.url;
    EXPECT_EQ(urlAppendingExtension(c.url, "sig"), c.signature) << c.url;
    EXPECT_EQ(fileURLPath(c.url), c.file) << c.url;
  }
  EXPECT_EQ(urlHostOrText("file:///a/index.json"), "file:///a/index.json");
  EXPECT_EQ(urlHostOrText("https://a.test/x"), "a.test");
  EXPECT_FALSE(isURLText("https://a.test/a b"));
  EXPECT_FALSE(isURLText("https://a.test/%zz"));
  EXPECT_EQ(urlScheme("HTTPS://a"), "HTTPS");
}

}  // namespace
}  // namespace quarnel
