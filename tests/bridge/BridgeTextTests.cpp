/*
 * Checks the bridge's helpers directly: text conversions, line splitting, the wait setting, the
 * choice of the endpoint folder, the reading of the endpoint file and the tests for whose listener
 * or process it is. Most cases compare a returned value with a literal one. The folder and file
 * tests build real directories, modes and a link under a temporary folder.
 */
#include "bridge/BridgeText.hpp"
#include "bridge/Connection.hpp"
#include "bridge/Endpoint.hpp"
#include "bridge/EndpointLocation.hpp"
#include "bridge/LineReader.hpp"
#include "common/TestSupport.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>

namespace quarnel::bridge {
namespace {

using nlohmann::json;

TEST(BridgeText, HeaderValuesAreEncodedWhenNotPlainPrintableAscii) {
  // Spaces at either end force the encoding, while an inner one does not. A name that already has
  // both the opening and the closing marker is encoded again, so that it can't be taken for an
  // encoded value; with the opening marker alone it goes out unchanged.
  struct Case {
    std::string name, sent;
  } cases[] = {
      {"build", "build"},
      {" build", "=?base64?IGJ1aWxk?="},
      {"build ", "=?base64?YnVpbGQg?="},
      {"b\tx", "=?base64?Ygl4?="},
      {"b\xC3\xA9", "=?base64?YsOp?="},
      {"=?base64?eA==?=", "=?base64?PT9iYXNlNjQ/ZUE9PT89?="},
      {"=?base64?x", "=?base64?x"},
      {"a b", "a b"},
      {"", ""},
  };
  for (auto& c : cases) EXPECT_EQ(headerSafe(c.name), c.sent) << c.name;
}

TEST(BridgeText, WorkingDirectoryIsPercentEncodedForAUrlPath) {
  // Slashes stay as separators, and a character beyond ASCII is encoded byte by byte, so the two
  // bytes C3 A9 become %C3%A9.
  EXPECT_EQ(percentEncodePath("/home/a b/c;d/\xC3\xA9@x!$&'()*+,-.:=_~"),
            "/home/a%20b/c%3Bd/%C3%A9@x!$&'()*+,-.:=_~");
  // The percent sign is itself encoded, so a path that looks encoded already still decodes to the
  // same text.
  EXPECT_EQ(percentEncodePath("/a%b?#"), "/a%25b%3F%23");
}

TEST(BridgeText, StringAndNumberIdsMeetOtherValuesDoNot) {
  // An answer may carry the id 7 as "7" and still find its request. Fractions and null keep keys
  // apart from their spelled-out strings.
  EXPECT_EQ(idKey(json(7)), idKey(json("7")));
  EXPECT_NE(idKey(json(7.5)), idKey(json("7.5")));
  EXPECT_NE(idKey(json(nullptr)), idKey(json("null")));
  EXPECT_EQ(idKey(json(nullptr)), idKey(json(nullptr)));
}

TEST(BridgeText, ErrorAnswersKeepTheIdAndOnlyRequestsGetOne) {
  // A null id is still an id and gets an answer; only an absent one gives none. The texts are
  // compared exactly, so the order of members counts too.
  EXPECT_EQ(errorReply(json(nullptr), "a/b"), R"({"error":{"code":-32603,"message":"a/b"},"id":null,"jsonrpc":"2.0"})");
  EXPECT_EQ(errorReply(json("7"), "m"), R"({"error":{"code":-32603,"message":"m"},"id":"7","jsonrpc":"2.0"})");
  EXPECT_EQ(errorReply(std::nullopt, "m"), std::nullopt);
}

TEST(BridgeText, CompactJsonTakesObjectsAndArraysOnly) {
  EXPECT_EQ(compactJson("{\n  \"a\" : \"x/y\",\n  \"b\" : [1, 2]\n}"), R"({"a":"x/y","b":[1,2]})");
  EXPECT_EQ(compactJson(" [ ] "), "[]");
  for (auto text : {"", "\"s\"", "1", "null", "true", "{", "event: x\ndata: {}"})
    EXPECT_EQ(compactJson(text), std::nullopt) << text;
  // Well-formed, but nested 100000 deep: depth alone is enough to be refused.
  EXPECT_EQ(compactJson(std::string(100000, '[') + std::string(100000, ']')), std::nullopt);
}

TEST(BridgeText, LinesAreTrimmedOfSpacesAndMadeValidUtf8) {
  // The trimmed characters include the no-break space U+00A0 and the ideographic space U+3000, not
  // just ASCII ones.
  EXPECT_EQ(trimSpaces(" \t\xC2\xA0{}\xE3\x80\x80 "), "{}");
  EXPECT_EQ(trimSpaces(" \t "), "");
  // The literal is split after \xFF because the b would otherwise be read as another hex digit.
  EXPECT_EQ(validUtf8("a\xFF" "b\xC3"), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
  // An encoded surrogate is invalid in UTF-8, and each of its three bytes gets a replacement
  // character of its own.
  EXPECT_EQ(validUtf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");
  // A character cut by the 200-byte quote limit becomes U+FFFD.
  EXPECT_EQ(startOfBody(std::string(199, 'x') + "\xC3\xA9"), std::string(199, 'x') + "\xEF\xBF\xBD");
}

TEST(LineReader, EndsLinesAtLfCrAndCrlfAcrossChunksAndDropsOverlongOnes) {
  std::vector<std::string> lines;
  std::vector<std::size_t> dropped;
  std::vector<std::optional<json>> droppedIds;
  // The last argument, 8, is the longest line let through: "12345678" arrives, while longer ones
  // reach the second callback with their size and scanned id.
  LineReader reader([&](std::string_view line) { lines.emplace_back(line); },
                    [&](std::size_t bytes, const JsonIdScanner& id) {
                      dropped.push_back(bytes);
                      droppedIds.push_back(scannedId(id));
                    },
                    8);
  // The CR after b and the LF opening the next chunk are one line end. The empty line after d is
  // not delivered.
  for (auto chunk : {"a\nb\r", "\nc\rd", "\r\n\n", "0123456789abc", "de\nok", "\n12345678\nlast\n", "{\"x\":[1,",
                     "2],\"id\"", ":\"k\"}\r{\"id\":1", "2 }"})
    reader.feed(chunk);
  // The last line has no terminator, so only finish can end it.
  reader.finish();
  EXPECT_EQ(lines, (std::vector<std::string>{"a", "b", "c", "d", "ok", "12345678", "last"}));
  // Sizes add up over chunks: 13 + 2 = 15, then 8 + 7 + 5 = 20, then 7 + 3 = 10.
  EXPECT_EQ(dropped, (std::vector<std::size_t>{15, 20, 10}));
  // The id of a dropped line is scanned across the pieces it came in.
  EXPECT_EQ(droppedIds, (std::vector<std::optional<json>>{std::nullopt, json("k"), json(12)}));
}

TEST(BridgeEnvironment, WaitSecondsAreACLocaleNumberWithoutSpaces) {
  struct Case {
    const char* text;
    // The whole text must be a number, otherwise the default of 20 applies, even for one space
    // before or after it. Negative numbers pass through unchanged.
    double seconds;
  } cases[] = {{nullptr, 20}, {"5", 5}, {"0.5", 0.5}, {"-1", -1}, {"1e1", 10}, {"0x10", 16},
               {"abc", 20},   {" 5", 20}, {"5 ", 20}, {"", 20}};
  for (auto& c : cases) EXPECT_EQ(waitSeconds(c.text), c.seconds) << (c.text ? c.text : "(none)");
  EXPECT_TRUE(std::isinf(waitSeconds("INF")));
  // NaN equals nothing, itself included, so it can't be a row of the table above.
  EXPECT_TRUE(std::isnan(waitSeconds("nan")));
}

TEST(EndpointLocation, RuntimeFolderOnlyWhenItIsTheUsersOwnPrivateFolder) {
  test::TempFolder temp;
  auto uid = ::getuid();
  auto run = temp.path() / "run", home = temp.path() / "home";
  EXPECT_EQ(endpointFolder(uid, run, home), home / ".local/share/quarnel");
  // The modes are set explicitly below because those of new directories depend on the umask. With
  // 0755 the folder is passed over, with 0700 it is used.
  std::filesystem::create_directories(run / std::to_string(uid));
  ::chmod((run / std::to_string(uid)).c_str(), 0755);
  EXPECT_EQ(endpointFolder(uid, run, home), home / ".local/share/quarnel");
  ::chmod((run / std::to_string(uid)).c_str(), 0700);
  EXPECT_EQ(endpointFolder(uid, run, home), run / std::to_string(uid) / "quarnel");
  // No folder for uid + 1 exists under run, so the one in home is chosen.
  EXPECT_EQ(endpointFolder(uid + 1, run, home), home / ".local/share/quarnel");
}

TEST(EndpointFile, OnlyAPrivateRegularFileWithEveryMemberIsRead) {
  test::TempFolder temp;
  auto write = [&](const char* name, const std::string& text, mode_t mode) {
    auto path = temp.write(name, text);
    ::chmod(path.c_str(), mode);
    return path;
  };
  // The unknown member "extra" does not spoil the file.
  auto good = write("good", R"({"pid":12,"token":"t","url":"http://127.0.0.1:1/mcp","extra":1})", 0600);
  EXPECT_EQ(Endpoint::read(good), (Endpoint{"http://127.0.0.1:1/mcp", "t", 12}));
  EXPECT_EQ(Endpoint::read(write("open", R"({"pid":12,"token":"t","url":"u"})", 0640)), std::nullopt);
  EXPECT_EQ(Endpoint::read(write("notoken", R"({"pid":12,"url":"u"})", 0600)), std::nullopt);
  EXPECT_EQ(Endpoint::read(write("pidtext", R"({"pid":"12","token":"t","url":"u"})", 0600)), std::nullopt);
  // 4294967296 is 2^32, one more than 32 bits can hold; cut down to them it would become 0.
  EXPECT_EQ(Endpoint::read(write("bigpid", R"({"pid":4294967296,"token":"t","url":"u"})", 0600)), std::nullopt);
  // The link leads to the file accepted above, so it is refused for being a link and not for its
  // content.
  std::filesystem::create_symlink(good, temp.path() / "link");
  EXPECT_EQ(Endpoint::read(temp.path() / "link"), std::nullopt);
  EXPECT_EQ(Endpoint::read(temp.path() / "missing"), std::nullopt);
}

TEST(EndpointFile, OnlyLoopbackHttpUrlsAndThisUsersListenersCount) {
  EXPECT_EQ(loopbackPort("http://127.0.0.1:4242/mcp"), 4242);
  EXPECT_EQ(loopbackPort("http://localhost:80/mcp"), 80);
  EXPECT_EQ(loopbackPort("http://10.0.0.1:4242/mcp"), std::nullopt);
  EXPECT_EQ(loopbackPort("https://127.0.0.1:4242/mcp"), std::nullopt);
  EXPECT_EQ(loopbackPort("not a url"), std::nullopt);
  std::string table =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
      "   0: 0100007F:1092 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 1 1\n"
      "   1: 0100007F:1093 0100007F:9999 01 00000000:00000000 00:00000000 00000000  1000        0 2 1\n"
      "   2: 0A000001:1094 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 3 1\n"
      "   3: 00000000:1095 00000000:0000 0A 00000000:00000000 00:00000000 00000000  1000        0 4 1\n";
  EXPECT_TRUE(listenerBelongsTo(table, 0x1092, 1000));
  EXPECT_FALSE(listenerBelongsTo(table, 0x1092, 1001));
  EXPECT_FALSE(listenerBelongsTo(table, 0x1093, 1000));  // connected, not listening
  EXPECT_FALSE(listenerBelongsTo(table, 0x1094, 1000));  // not loopback
  EXPECT_TRUE(listenerBelongsTo(table, 0x1095, 1000));
}

TEST(EndpointFile, OwnProcessIsOursGoneAndForeignOnesAreNot) {
  EXPECT_TRUE(processIsOurs(::getpid()));
  EXPECT_FALSE(processIsOurs(0));
  EXPECT_FALSE(processIsOurs(-1));
  // Far above 4194304, the highest limit Linux allows for process ids, so no process can have this
  // one.
  EXPECT_FALSE(processIsOurs(0x3FFFFFF0));
}

}  // namespace
}  // namespace quarnel::bridge
