// The BSDL store's folder and index, the vendor download from a loopback
// HTTP server and the copy from a loopback ssh host.
#include "jtag/BSDLStore.hpp"

#include "common/TestHTTPServer.hpp"
#include "common/TestSupport.hpp"
#include "jtag/simulated/SimulatedPinChip.hpp"
#include "support/Sha256.hpp"
#include "tools/LoopbackSshHost.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using Entry = BSDLStore::Entry;
using Failure = BSDLStore::Failure;

// A whole second, because the index keeps no fractions: a time with a fraction wouldn't compare
// equal after a round trip.
const Date now = parseISO8601("2026-12-19T10:00:00Z").value();

// An entry with the given identity and filler for the rest. The hash has the length of a real one
// but matches no text; add() stores it without comparing.
Entry entry(std::string entity, std::optional<std::string> device = std::nullopt,
            std::optional<std::string> package = std::nullopt) {
  return {std::move(entity), std::move(device), std::move(package), Entry::Origin::imported, std::string(64, 'a'),
          "file:///tmp/x.bsd", now};
}

class BSDLStoreTest : public testing::Test {
 protected:
  test::TempFolder folder;
  // Declared after `folder`, whose path it needs when it is built.
  BSDLStore store{folder.path() / "BSDL"};
  void SetUp() override { ASSERT_TRUE(store.ensureFolder()); }
  std::vector<std::string> files() const {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(store.root)) names.push_back(item.path().filename().string());
    // Directory order is unspecified. Sorting goes by bytes, so the capitals of stored files come
    // before index.json.
    std::ranges::sort(names);
    return names;
  }
};

TEST_F(BSDLStoreTest, FileNamesKeepOnlyLettersDigitsAndDashes) {
  // Letters are put in upper case, and whatever isn't a letter, digit or dash turns into an
  // underscore.
  EXPECT_EQ(BSDLStore::fileName("lfe5u_85f-cabga381"), "LFE5U_85F-CABGA381.bsd");
  EXPECT_EQ(BSDLStore::fileName("a b.c/d"), "A_B_C_D.bsd");
  // Dots and slashes are replaced one for one, six of them at the front, so an entity name can't
  // lead out of the store's folder.
  EXPECT_EQ(BSDLStore::fileName("../../etc/passwd"), "______ETC_PASSWD.bsd");
  // Two bytes in UTF-8 but one underscore: replacement goes by character.
  EXPECT_EQ(BSDLStore::fileName("é"), "_.bsd");
  EXPECT_EQ(BSDLStore::fileName(""), ".bsd");
}

TEST_F(BSDLStoreTest, AddsReplacesAndRemovesEntriesByEntityIgnoringCase) {
  // No index file exists yet, which counts as an empty store and not as a failure.
  EXPECT_TRUE(store.loadIndex().empty());
  ASSERT_TRUE(store.add("first", entry("Chip")));
  // Both spellings lead to CHIP.bsd, so the text and the index entry are replaced instead of a
  // second pair being added.
  ASSERT_TRUE(store.add("second", entry("CHIP", "ecp5/85k")));
  ASSERT_TRUE(store.add("other", entry("b_other")));
  EXPECT_EQ(files(), (std::vector<std::string>{"B_OTHER.bsd", "CHIP.bsd", "index.json"}));
  EXPECT_EQ(folder.read("BSDL/CHIP.bsd"), "second");
  auto entries = store.loadIndex();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].entity, "CHIP") << "code-point order: capitals first";
  EXPECT_EQ(store.entryForEntity("chip")->device, "ecp5/85k");
  // A file deleted by hand hides its entry, which stays in the index.
  fs::remove(store.root / "B_OTHER.bsd");
  EXPECT_EQ(store.loadIndex().size(), 1u);
  ASSERT_TRUE(store.remove(entry("chip")));
  EXPECT_TRUE(store.loadIndex().empty());
  // Removing chip rewrote the index while the file of b_other was gone. Its entry survives because
  // the rewrite starts from the full index, not from the filtered list loadIndex returns.
  EXPECT_NE(folder.read("BSDL/index.json").find("b_other"), std::string::npos);
  ASSERT_TRUE(store.remove(entry("b_other"))) << "a missing file is no error";
  EXPECT_EQ(folder.read("BSDL/index.json"), "[]\n");
}

TEST_F(BSDLStoreTest, AnUndecodableIndexIsNeverRewritten) {
  ASSERT_TRUE(store.add("x", entry("KEPT")));
  // Three ways to be unreadable: no JSON at all, a time with a fraction of a second, and an origin
  // the store doesn't know. The last two are valid JSON, so one bad field is enough to reject the
  // whole index.
  for (const auto* broken : {"not json", R"([{"added":"2026-12-19T10:00:00.5Z","entity":"KEPT","origin":"imported",)"
                                         R"("sha256":"a","source":"file:///x"}])",
                             R"([{"added":"2026-12-19T10:00:00Z","entity":"KEPT","origin":"mailed",)"
                             R"("sha256":"a","source":"file:///x"}])"}) {
    folder.write("BSDL/index.json", broken);
    EXPECT_TRUE(store.loadIndex().empty()) << broken;
    // loadIndex shows such an index as empty, but add and remove must not build on that: writing
    // back the empty list plus one entry would lose everything the index held.
    const auto added = store.add("y", entry("NEW"));
    ASSERT_FALSE(added);
    EXPECT_TRUE(std::holds_alternative<Failure::Storage>(added.error().value));
    EXPECT_NE(added.error().message().find("index.json"), std::string::npos);
    EXPECT_FALSE(store.remove(entry("KEPT")));
    EXPECT_EQ(folder.read("BSDL/index.json"), broken);
    // The failure has to come before the BSDL text is written, or a file without an entry would
    // stay behind.
    EXPECT_FALSE(fs::exists(store.root / "NEW.bsd"));
  }
}

TEST_F(BSDLStoreTest, DeviceLookupPrefersTheSourceEntityThenDeviceAndPackage) {
  DeviceEntry device;
  device.family = "ecp5";
  device.id = "85k";
  ASSERT_TRUE(store.add("a", entry("A_OTHER_PKG", "ecp5/85k", "CABGA554")));
  // A stored package that differs from the one asked for rules the entry out. With no package
  // asked for, the device alone is enough.
  EXPECT_EQ(store.entryForDevice(device, std::string("CABGA381")), std::nullopt);
  EXPECT_EQ(store.entryForDevice(device, std::nullopt)->entity, "A_OTHER_PKG");
  ASSERT_TRUE(store.add("b", entry("B_ANY", "ecp5/85k")));
  // Both entries fit now: the exact package, compared without regard to case, beats the entry that
  // names none.
  EXPECT_EQ(store.entryForDevice(device, std::string("cabga554"))->entity, "A_OTHER_PKG");
  // An entry without a package serves as the fallback for packages that have no entry of their
  // own.
  EXPECT_EQ(store.entryForDevice(device, std::string("CABGA381"))->entity, "B_ANY");
  device.bsdl = std::vector<BSDLSource>{{.package = std::nullopt, .entity = "c_source"}};
  ASSERT_TRUE(store.add("c", entry("C_SOURCE")));
  // The entity named by the device's source comes first, even though A_OTHER_PKG matches device
  // and package exactly and the C_SOURCE entry names no device at all.
  EXPECT_EQ(store.entryForDevice(device, std::string("CABGA554"))->entity, "C_SOURCE");
}

TEST(BSDLStoreParse, ReadsLatin1AndNamesTheParsersLine) {
  auto text = SimulatedPinChip::bsdlText();
  // Position 2 is just behind the opening dashes, so the text stays inside the comment. A lone
  // 0xE9 isn't valid UTF-8, so reading the file strictly as UTF-8 would fail.
  text.insert(2, " caf\xe9 ");  // ISO Latin-1 in the header comment
  const auto parsed = BSDLStore::parseFile(text);
  ASSERT_TRUE(parsed) << parsed.error().message();
  EXPECT_EQ(parsed->entity, SimulatedPinChip::entity);
  const auto broken = BSDLStore::parseFile("entity X is\n end Y;");
  ASSERT_FALSE(broken);
  EXPECT_TRUE(broken.error().message().starts_with("The file isn't a usable BSDL file: ")) << broken.error().message();
}

// Serves a BSDL text over loopback HTTP. `body` is what the source's hash and size vouch for and
// `reply` is what the server sends; a test makes a download fail by letting the two differ.
class BSDLDownload : public BSDLStoreTest {
 public:
  std::string body = SimulatedPinChip::bsdlText();
  DeviceEntry device{.family = "ecp5", .id = "85k"};
  // Built anew from `body` on each call, so a case must change `body` before asking for the
  // source.
  BSDLSource source() const {
    return {.package = "CABGA381", .entity = SimulatedPinChip::entity,
            .url = "http://127.0.0.1:" + std::to_string(server.port()) + "/sim.bsd", .sha256 = Sha256::of(body),
            .size = std::int64_t(body.size()), .vendor = "Quarnel tests"};
  }
  test::TestHTTPServer server{[this](const test::TestHTTPServer::Received&) { return reply; }};
  test::TestHTTPServer::Reply reply;
  void expectNothingStored() {
    // The list must be empty, so a refused download may not create index.json either.
    EXPECT_EQ(files(), (std::vector<std::string>{})) << "no file and no temporary file";
  }
};

TEST_F(BSDLDownload, StoresTheCheckedFile) {
  reply.body = body;
  // The 700 ms must be gone from the stored entry, which is compared with plain `now` below.
  const auto stored = store.download(source(), device, now + std::chrono::milliseconds(700));
  ASSERT_TRUE(stored) << stored.error().message();
  EXPECT_EQ(*stored, (Entry{SimulatedPinChip::entity, "ecp5/85k", "CABGA381", Entry::Origin::downloaded,
                            Sha256::of(body), *source().url, now}));
  EXPECT_EQ(files(), (std::vector<std::string>{"SIM_LFE5U_85F_CABGA381.bsd", "index.json"}));
  // Reading the index back gives an equal entry, so no field is lost in the JSON.
  EXPECT_EQ(store.loadIndex(), std::vector<Entry>{*stored});
}

TEST_F(BSDLDownload, RefusesAndLeavesNothingBehind) {
  struct Case {
    const char* name;
    std::function<void(BSDLDownload&)> arrange;
    std::function<bool(const Failure&)> expected;
  };
  // Each case breaks one thing and keeps the rest consistent, so that the intended check is the
  // one that refuses. In changedHash the server sends a complete answer, one byte shorter than the
  // source says; that counts as a changed file, not as a failed download.
  const std::vector<Case> cases{
      {"changedHash", [](BSDLDownload& t) { t.reply.body = t.body; t.body += " "; },
       [](const Failure& f) { return std::holds_alternative<Failure::Changed>(f.value); }},
      {"wrongEntity",
       [](BSDLDownload& t) {
         auto other = t.body;
         // SIX has as many letters as SIM, and `body` takes the same text, so size and hash agree
         // and only the entity name is wrong.
         other.replace(other.find("SIM_LFE5U"), 3, "SIX");
         t.reply.body = other;
         t.body = other;
       },
       [](const Failure& f) {
         return f == Failure{Failure::WrongEntity{"SIM_LFE5U_85F_CABGA381", "SIX_LFE5U_85F_CABGA381"}};
       }},
      {"longerThanItsSize",
       [](BSDLDownload& t) {
         // 4096 bytes more than the source's size: the download must fail instead of storing a
         // longer file.
         t.reply.body = t.body + std::string(4096, '-');
         t.reply.announcedLength = -1;
       },
       [](const Failure& f) { return std::holds_alternative<Failure::Download>(f.value); }},
      {"cutShort",
       [](BSDLDownload& t) {
         t.reply.body = t.body.substr(0, 100);
         // The full length is announced but 100 bytes are sent, so the transfer itself is
         // incomplete.
         t.reply.announcedLength = std::int64_t(t.body.size());
       },
       [](const Failure& f) { return std::holds_alternative<Failure::Download>(f.value); }},
  };
  for (const auto& c : cases) {
    // The cases change both members, so each one starts from the original text and a default
    // reply. Otherwise cutShort would inherit what longerThanItsSize left behind.
    body = SimulatedPinChip::bsdlText();
    reply = {};
    c.arrange(*this);
    const auto result = store.download(source(), device, now);
    ASSERT_FALSE(result) << c.name;
    EXPECT_TRUE(c.expected(result.error())) << c.name << ": " << result.error().message();
    expectNothingStored();
  }
  auto noURL = source();
  noURL.url.reset();
  EXPECT_EQ(store.download(noURL, device, now).error().message(),
            "The download failed: the vendor offers no download for SIM_LFE5U_85F_CABGA381");
}

class BSDLVivadoHostRealTools : public BSDLStoreTest {
 protected:
  void SetUp() override {
    // The base set-up creates the store's folder, so it has to run here as well.
    BSDLStoreTest::SetUp();
    if (auto why = sshHost.start()) QUARNEL_MISSING_TOOL(*why);
  }
  test::LoopbackSshHost sshHost;
};

TEST_F(BSDLVivadoHostRealTools, CopiesTheRemoteBytesExactly) {
  // A Latin-1 comment and no final line feed: stored and hashed as the
  // host holds them.
  auto remote = SimulatedPinChip::bsdlText();
  remote.insert(2, " \xe9t\xe9 ");
  while (remote.ends_with('\n')) remote.pop_back();
  // The apostrophe in the folder name checks that the path is quoted correctly on its way through
  // the remote shell.
  sshHost.folder.write("Vivado/2025.1/data/parts/it's/sim.bsd", remote);
  // Blanks around the address and a slash at the end, as someone might type them; the copy must
  // still succeed.
  const RemoteHost host{" 127.0.0.1 ", (sshHost.folder.path() / "Vivado/2025.1").string() + "/"};
  const BSDLSource source{.entity = SimulatedPinChip::entity, .vivadoPath = "data/parts/it's/sim.bsd",
                          .vendor = "AMD"};
  const DeviceEntry device{.family = "ecp5", .id = "85k"};
  const auto ssh = sshHost.sshWrapper("ssh");
  const auto copied = store.fetchFromVivadoHost(source, device, host, ssh, now);
  ASSERT_TRUE(copied) << copied.error().message();
  // Compared byte for byte: converting the text to UTF-8 or adding a final line feed would show
  // here and change the hash below.
  EXPECT_EQ(folder.read("BSDL/SIM_LFE5U_85F_CABGA381.bsd"), remote);
  EXPECT_EQ(copied->sha256, Sha256::of(remote));
  EXPECT_EQ(copied->origin, Entry::Origin::vivadoHost);
  EXPECT_TRUE(copied->source.starts_with("file://")) << "a host text with blanks is no URL: " << copied->source;

  auto missing = source;
  missing.vivadoPath = "data/parts/none.bsd";
  const auto absent = store.fetchFromVivadoHost(missing, device, host, ssh, now);
  ASSERT_FALSE(absent);
  // The host answers but lacks the file, so the message names the full path that was tried.
  EXPECT_EQ(absent.error().message(), "The file couldn't be copied from the Vivado host: " +
                                          BSDLStore::vivadoFilePath(host, "data/parts/none.bsd") +
                                          " isn't there (another Vivado version or a different install folder?)");
  EXPECT_EQ(store.fetchFromVivadoHost(source, device, std::nullopt, ssh, now).error(),
            (Failure{Failure::NoVivadoHost{}}));
}

TEST(BSDLStorePaths, VivadoPathTakesOneSlash) {
  // With or without a slash at the end of the install folder, exactly one separates it from the
  // file's path.
  EXPECT_EQ(BSDLStore::vivadoFilePath(RemoteHost{"h", "/opt/Vivado/"}, "data/x.bsd"), "/opt/Vivado/data/x.bsd");
  EXPECT_EQ(BSDLStore::vivadoFilePath(RemoteHost{"h", "/opt/Vivado"}, "data/x.bsd"), "/opt/Vivado/data/x.bsd");
}

}  // namespace
}  // namespace quarnel
