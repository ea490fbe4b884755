// The packages model: rows from indexes, the pack store and the shipped
// packs; loading sources by their age; the user's sources; and installs
// from a signed index on the loopback server.
#include "workspace/PackagesModel.hpp"

#include "WorkspaceTestSupport.hpp"
#include "common/PackageFixtures.hpp"
#include "common/TestHTTPServer.hpp"
#include "common/TestSupport.hpp"
#include "support/Files.hpp"

#include <gtest/gtest.h>

#include <mutex>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using PackageRow = PackagesModel::Row;
using PackagesModelTab = PackagesModel::Tab;
using Origin = PackagesModel::InstallOrigin;
using Reply = test::TestHTTPServer::Reply;

using test::offeredPackage;
using test::sourcedIndex;

// Runs a real PackagesModel against a temporary pack store, a loopback HTTP server and a clock the
// tests move by hand. A test either sets index results directly with setResults or publishes them
// through served and lets refreshAll download them. The model is built on the first model() call,
// so shipped packs and planted installs have to be in place before it. Work done in the background
// shows up in the model only while the test pumps main, which is why waits go through pumpUntil
// and pumpFor.
class PackagesModelTest : public ::testing::Test {
 protected:
  PackagesModel::Options options() {
    PackagesModel::Options o;
    o.store = PackStore{temp.path() / "Packages"};
    o.builtIn = {{{url("/boards/index.json"), {}}, {url("/cores/index.json"), {}}}, {key.key}};
    o.builtInPacks = builtInPacks;
    o.cacheRoot = temp.path() / "cache";
    o.defaults = &settings;
    // The count goes up before the fetch, so failed downloads are counted too. The inner block
    // releases the lock before the fetch starts; holding it longer would make the downloads run
    // one after another.
    o.download = [this](const std::string& address, std::stop_token stop) {
      {
        const std::lock_guard lock(downloadsMutex);
        ++downloads[address];
      }
      return PackageIndexLoader::fetchIndexData(address, stop);
    };
    o.appVersion = "1.0";
    o.reloadLibraries = [this] { ++reloads; };
    // Reads the member at each call, so adding to now ages the cached indexes without any waiting.
    o.now = [this] { return now; };
    return o;
  }
  PackagesModel& model() {
    if (!made) made = std::make_unique<PackagesModel>(main, options());
    return *made;
  }
  std::string url(std::string_view path) const { return "http://127.0.0.1:" + std::to_string(server.port()) + std::string(path); }
  // Plants a pack in the store without going through install. Passing a manifest replaces the
  // generated one, which lets a test plant a pack that can't be read.
  void installFolder(const std::string& id, const std::string& version, std::optional<std::string> manifest = {}) {
    temp.write("Packages/" + id + "/" + version + "/pack.json", manifest.value_or(test::manifestText(id, version)));
  }
  std::vector<std::string> ids(const std::vector<PackageRow>& rows) const {
    std::vector<std::string> found;
    for (const auto& row : rows) found.push_back(row.id);
    return found;
  }
  // Replaces the whole result list, the built-in sources' entries included, without touching the
  // network.
  void setResults(std::vector<SourcedIndex> indexes) {
    std::vector<IndexSourceLoader::Result> results;
    // Braced initializers are evaluated left to right, so the source is read before the index is
    // handed over for moving.
    for (auto& index : indexes) results.push_back({index.source, std::move(index), std::nullopt});
    model().results.set(std::move(results));
  }
  // Looks the path up at each request, so a test can change a reply between two refreshes. A path
  // nobody registered answers 404.
  Reply answer(const test::TestHTTPServer::Received& request) {
    if (const auto found = served.find(request.path); found != served.end()) return found->second;
    return {404, ""};
  }
  /// The board index serves `packages`, signed with the built-in key.
  void serveBoards(std::vector<PackageIndex::Package> packages, std::string generated = "g") {
    // The signature covers this exact text, so the index and its .sig are replaced together;
    // changing one alone would make the index fail verification.
    const auto text = test::indexText({std::move(generated), std::move(packages)});
    served["/boards/index.json"] = {200, text};
    served["/boards/index.json.sig"] = {200, key.sign(text)};
  }

  ManualExecutor main;
  test::TempFolder temp;
  SettingsStore settings{temp.path() / "settings.json"};
  test::TestKey key = test::TestKey::make();
  // Declared before the server, whose handler reads it, so it is destroyed after the server.
  std::map<std::string, Reply> served;
  test::TestHTTPServer server{[this](const auto& request) { return answer(request); }};
  /// Downloads run on worker threads, several at once.
  int downloadsOf(const std::string& address) {
    const std::lock_guard lock(downloadsMutex);
    return downloads[address];
  }
  std::mutex downloadsMutex;
  std::map<std::string, int> downloads;
  int reloads = 0;
  Date now = std::chrono::sys_days{std::chrono::year{2026} / 6 / 1};
  std::map<std::string, std::string> builtInPacks;
  // Declared last so that it is destroyed first, while the settings, the server, the download
  // counts and the mutex its callbacks use still exist.
  std::unique_ptr<PackagesModel> made;
};

TEST_F(PackagesModelTest, RowsJoinIndexesInstalledAndShippedPacks) {
  // 1.10 against the installed 1.9 needs the parts compared as numbers, since as text 1.9 would
  // win. "tie" has the same version shipped, installed and offered.
  builtInPacks = {{"shipped", "1.10"}, {"alone", "1.0"}, {"tie", "2.0"}};
  installFolder("both", "1.0");
  installFolder("both", "0.9");
  installFolder("shipped", "1.9");
  installFolder("tie", "2.0");
  installFolder("broken", "1.0", "not json");
  auto described = offeredPackage("both", "1.1", "Both");
  described.description = "Offered and installed";
  setResults({sourcedIndex("a", {described, offeredPackage("shipped", "1.10"), offeredPackage("tie", "2.0"), offeredPackage("cores", "3", {}, "library")})});
  auto& m = model();
  EXPECT_EQ(m.installed->size(), 4u);  // one per pack
  const auto rows = m.rows();
  // The rows are the union of what is offered (both, shipped, tie, cores) and what is installed
  // (both, shipped, tie, broken).
  EXPECT_EQ(ids(rows), (std::vector<std::string>{"both", "broken", "cores", "shipped", "tie"}));
  const auto both = *m.row("both");
  EXPECT_TRUE(both.release && both.index);
  EXPECT_EQ(both.description, "Offered and installed");
  EXPECT_EQ(both.currentVersion(), both.installed);
  EXPECT_TRUE(both.hasUpdate());
  const auto broken = *m.row("broken");
  // An unreadable manifest gives no name or type, so the row falls back to the pack's ID and to
  // "boards".
  EXPECT_EQ(broken.name, "broken");
  EXPECT_EQ(broken.type.rawValue, "boards");
  EXPECT_EQ(broken.builtIn, std::nullopt);
  EXPECT_EQ(m.row("shipped")->currentVersion(), "1.10");  // shipped 1.10 beats installed 1.9
  EXPECT_FALSE(m.row("shipped")->hasUpdate());
  EXPECT_EQ(m.row("tie")->currentVersion(), "2.0");
  EXPECT_FALSE(m.row("tie")->hasUpdate());
  EXPECT_EQ(m.row("alone"), std::nullopt);  // shipped, neither offered nor installed

  // The tab shown at first lists offered packages only, so "broken", installed but in no index, is
  // left out.
  EXPECT_EQ(ids(m.visibleRows()), (std::vector<std::string>{"both", "cores", "shipped", "tie"}));
  m.tab.set(PackagesModelTab::installed);
  EXPECT_EQ(ids(m.visibleRows()), (std::vector<std::string>{"both", "broken", "shipped", "tie"}));
  m.tab.set(PackagesModelTab::updates);
  EXPECT_EQ(ids(m.visibleRows()), std::vector<std::string>{"both"});
  m.search.set("nothing");
  EXPECT_TRUE(m.visibleRows().empty());
  // The search still matches nothing here, so the count and the installed IDs depend on neither
  // search nor tab.
  EXPECT_EQ(m.updateCount(), 1);
  EXPECT_EQ(m.installedIDs(), (std::set<std::string>{"both", "broken", "shipped", "tie"}));
}

TEST_F(PackagesModelTest, SearchIsOneFoldedPieceTrimmedOfSpacesAndTabs) {
  auto cores = offeredPackage("cores", "1", "Cores", "library");
  cores.versions[0].cores = std::vector<std::string>{"uart_rx"};
  setResults({sourcedIndex("a", {cores, offeredPackage("b10", "1", "board 10"), offeredPackage("b2", "1", "Board 2")})});
  auto& m = model();
  // Comparing the names as bytes would give b2, cores, b10, and folding case alone b10, b2, cores.
  // This order also needs digits compared as numbers, 2 before 10.
  EXPECT_EQ(ids(m.rows()), (std::vector<std::string>{"b2", "b10", "cores"}));
  // Matches through the core name uart_rx, after trimming and case folding.
  m.search.set(" \tUART ");
  EXPECT_EQ(ids(m.visibleRows()), std::vector<std::string>{"cores"});
  // A newline isn't trimmed, so it stays part of the text searched for and matches nothing.
  m.search.set("uart\n");
  EXPECT_TRUE(m.visibleRows().empty());
  m.search.set("board 1");
  EXPECT_EQ(ids(m.visibleRows()), std::vector<std::string>{"b10"});
}

TEST_F(PackagesModelTest, SourcesAreDownloadedOnceADayUnlessForced) {
  serveBoards({offeredPackage("acme", "1")});
  // One source fails while the other loads; the failure must not cost the rows of the good one.
  served["/cores/index.json"] = {500, ""};
  auto& m = model();
  const auto refresh = [&](bool force) {
    bool done = false;
    m.refreshAll(force, [&] { done = true; });
    EXPECT_TRUE(m.isRefreshing.get());
    m.refreshAll(force);  // returns at once
    // A failed ASSERT here leaves only the lambda; the test goes on with the failure recorded.
    ASSERT_TRUE(test::pumpUntil(main, [&] { return done; }));
    EXPECT_FALSE(m.isRefreshing.get());
  };
  refresh(false);
  EXPECT_EQ(downloadsOf(url("/boards/index.json")), 1);
  EXPECT_EQ(ids(m.rows()), std::vector<std::string>{"acme"});
  const auto failures = m.sourceFailures();
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_EQ(failures[0].second, "The index couldn't be downloaded: the server answered 500 (Internal Server Error)");

  // One second short of a day, the cached copy still counts as fresh. The next second makes its
  // age exactly 86400 s, which is already old enough for a new download.
  now += 86399s;
  refresh(false);
  EXPECT_EQ(downloadsOf(url("/boards/index.json")), 1);
  now += 1s;
  serveBoards({});
  // The 503 carries a signed index without packages. If its body were used, "acme" would vanish
  // from the rows.
  served["/boards/index.json"].status = 503;
  refresh(false);
  EXPECT_EQ(downloadsOf(url("/boards/index.json")), 2);
  EXPECT_EQ(ids(m.rows()), std::vector<std::string>{"acme"});  // the copy from the last download
  EXPECT_TRUE(m.sourceFailures()[0].second.ends_with(" Showing the copy from the last download."));
  refresh(true);
  EXPECT_EQ(downloadsOf(url("/boards/index.json")), 3);
}

TEST_F(PackagesModelTest, UserSourcesAreCheckedStoredAndRemoved) {
  auto& m = model();
  const auto valid = test::TestKey::make().publicKeyText();
  struct Case {
    std::string address;
    std::string key;
    std::optional<std::string> refusal;
  };
  const std::string https = "Enter the full address of an index, starting with https://.";
  const std::string listed = "This index is already in the list.";
  const std::string badKey =
      "The public key isn't valid. It is the base64 text the index's maintainer publishes (32 bytes, Ed25519).";
  // The cases run in order on one model, so the ninth is a duplicate only because the first was
  // accepted. Its key is bad as well, yet the answer is "listed": the address is checked before
  // the key. The eleventh key is 31 bytes, one short, and the twelfth shows that whitespace is
  // dropped around a key but not inside it.
  const std::vector<Case> cases{
      // Nothing listens on port 1: the loads that follow an addition fail at once.
      {" https://127.0.0.1:1/index.json \n", "", std::nullopt},
      {"HTTPS://127.0.0.1:1/b.json", "  ", std::nullopt},
      {"http://127.0.0.1:1/c.json", " " + valid + "\n", std::nullopt},
      {"file:///nonexistent/index.json", "", std::nullopt},
      {"127.0.0.1/index.json", "", https},
      {"ftp://127.0.0.1/index.json", "", https},
      {"mailto:me@example.com", "", https},
      {"https:///index.json", "", https},
      {"https://127.0.0.1:1/index.json", "not base64", listed},
      {url("/boards/index.json"), "", listed},
      {"https://127.0.0.1:1/d.json", base64Encode(std::string(31, 'x')), badKey},
      {"https://127.0.0.1:1/d.json", valid.substr(0, 10) + "\n" + valid.substr(10), badKey},
  };
  for (const auto& c : cases) EXPECT_EQ(m.addSource(c.address, c.key), c.refusal) << c.address;
  ASSERT_EQ(m.userSources->size(), 4u);
  EXPECT_EQ(m.userSources->at(0).url, "https://127.0.0.1:1/index.json");
  // A key of nothing but spaces counts as no key.
  EXPECT_EQ(m.userSources->at(1).publicKey, std::nullopt);
  EXPECT_EQ(m.userSources->at(2).publicKey, valid);
  // Four added sources and the two built-in ones.
  EXPECT_EQ(m.results->size(), 6u);
  EXPECT_EQ(settings.get<std::vector<IndexSource>>(PackagesModel::sourcesKey), m.userSources.get());
  test::pumpFor(main, 300ms);  // the added sources' own loads fail: nothing serves them

  // Loops over a copy, because removeSource changes the list being walked.
  for (const auto& source : std::vector<IndexSource>(m.userSources.get())) m.removeSource(source.url);
  EXPECT_EQ(m.results->size(), 2u);
  EXPECT_EQ(settings.value(PackagesModel::sourcesKey), Json::array());
}

TEST_F(PackagesModelTest, AStoredListThatDoesntDecodeLeavesTheBuiltInSourcesAndTheValue) {
  // The first entry is good and the second has no url; one bad entry drops the whole list. Loading
  // doesn't write the list back, so both entries stay in the settings.
  settings.setValue(PackagesModel::sourcesKey, Json::parse(R"([{"url": "https://a.test/i.json"}, {"key": 1}])"));
  EXPECT_TRUE(model().userSources->empty());
  EXPECT_EQ(model().results->size(), 2u);
  EXPECT_EQ(settings.value(PackagesModel::sourcesKey)->size(), 2u);
}

TEST_F(PackagesModelTest, InstallsAskAboutUnverifiedIndexesAndReportTheirOutcome) {
  const auto archive = test::packArchive("acme", "1.0");
  served["/acme.fpgapack"] = {200, archive};
  auto& m = model();
  // The final false marks the index as unverified, which is what makes install ask first.
  setResults({sourcedIndex(url("/x/index.json"), {test::boardPack("acme", "1.0", url("/acme.fpgapack"), archive)}, false)});
  auto row = *m.row("acme");
  m.install(PackageRow{.id = "none"}, Origin::settings, false);
  EXPECT_TRUE(m.operations->empty());

  // Without consent nothing starts; the request is kept with its origin, so only the place that
  // asked shows the question.
  m.install(row, Origin::settings, false);
  EXPECT_TRUE(m.operations->empty());
  EXPECT_TRUE(m.isConfirmingUnverified(Origin::settings));
  EXPECT_FALSE(m.isConfirmingUnverified(Origin::connectedBoards));
  m.install(row, Origin::settings, true);
  m.install(row, Origin::settings, true);  // dropped: one install per pack
  EXPECT_EQ(m.pendingUnverified.get(), std::nullopt);
  EXPECT_EQ(m.pendingUnverifiedOrigin.get(), std::nullopt);
  EXPECT_TRUE(std::holds_alternative<PackagesModel::Running>(m.operations->at("acme")));
  ASSERT_TRUE(test::pumpUntil(main, [&] { return !m.isInstalling("acme"); }));
  EXPECT_TRUE(m.operations->empty());
  EXPECT_EQ(m.row("acme")->installed, "1.0");
  EXPECT_EQ(reloads, 1);
  // A single request, for the archive, shows that the repeated install never reached the server.
  EXPECT_EQ(server.received().size(), 1u);

  // A second install of the same version fails with its sentence; a late
  // report leaves the failure in place.
  m.install(row, Origin::settings, true);
  ASSERT_TRUE(test::pumpUntil(main, [&] { return !m.isInstalling("acme"); }));
  EXPECT_EQ(m.operations->at("acme"), PackagesModel::Operation{PackagesModel::Failed{"Version 1.0 is already installed."}});
  // The libraries are reloaded after a failed install too.
  EXPECT_EQ(reloads, 2);
  m.dismiss("acme");
  EXPECT_TRUE(m.operations->empty());

  m.remove("acme");
  EXPECT_EQ(m.row("acme")->installed, std::nullopt);
  EXPECT_EQ(reloads, 3);
  m.remove("acme");
  EXPECT_EQ(m.operations->at("acme"), PackagesModel::Operation{PackagesModel::Failed{"No such file or directory"}});
}

TEST_F(PackagesModelTest, ACancelledInstallReturnsToIdleWithoutAMessage) {
  auto archive = test::packArchive("slow", "1.0");
  Reply slow{200, archive};
  // Four bytes every 20 ms leave the archive far from complete after the 100 ms below, so the
  // cancel lands in mid-download.
  slow.pieceSize = 4;
  slow.pause = 20ms;
  served["/slow.fpgapack"] = slow;
  auto& m = model();
  setResults({sourcedIndex(url("/x/index.json"), {test::boardPack("slow", "1.0", url("/slow.fpgapack"), archive)})});
  m.install(*m.row("slow"), Origin::settings, false);
  test::pumpFor(main, 100ms);
  m.cancel("slow");
  // Cancelling only asks the install to stop; it counts as running until its end has been pumped
  // through main.
  ASSERT_TRUE(test::pumpUntil(main, [&] { return !m.isInstalling("slow"); }));
  EXPECT_TRUE(m.operations->empty());
  m.cancel("slow");  // nothing runs: nothing happens
  EXPECT_FALSE(fs::exists(temp.path() / "Packages" / "slow"));
}

TEST_F(PackagesModelTest, IndexFailureSentences) {
  using F = PackageIndexLoader::Failure;
  // The second argument says whether an older copy is on show, and adds the closing sentence when
  // true.
  EXPECT_EQ(PackagesModel::indexFailureText(F{F::Signature{{IndexSignature::Failure::Malformed{}}}}, false),
            "The index's signature doesn't match its key; it was ignored.");
  EXPECT_EQ(PackagesModel::indexFailureText(F{F::Index{{PackageIndex::DecodeError::NewerSchema{3}}}}, false),
            "The index needs a newer Quarnel.");
  EXPECT_EQ(PackagesModel::indexFailureText(F{F::Index{{PackageIndex::DecodeError::Malformed{"x"}}}}, true),
            "The index isn't a valid Quarnel index. Showing the copy from the last download.");
  EXPECT_EQ(PackagesModel::indexFailureText(F{F::Missing{}}, false), "The index wasn't found.");
}

TEST_F(PackagesModelTest, ShippedPackVersionsSkipPacksThatDontLoad) {
  temp.write("shipped/good/pack.json", test::manifestText("good", "1.2"));
  temp.write("shipped/newer.fpgapack", R"({"schema": 2, "files": {}})");
  // The manifest is fine but a board file isn't, so reading the manifest alone would not be enough
  // to leave this pack out.
  temp.write("shipped/broken.fpgapack",
             test::packArchive("broken", "1.0", {{"boards/x.fpgaboard", "not a board"}}));
  EXPECT_EQ(PackagesModel::builtInPackVersions({temp.path() / "shipped/good", temp.path() / "shipped/newer.fpgapack",
                                                temp.path() / "shipped/broken.fpgapack"}),
            (std::map<std::string, std::string>{{"good", "1.2"}}));
  EXPECT_TRUE(PackagesModel::builtInPackVersions({}).empty());
}

}  // namespace
}  // namespace quarnel
