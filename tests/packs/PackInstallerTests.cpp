// Pack installs from a signed index on the loopback server, with every way
// the index, the signature and the archive can go wrong; after each
// failure the store and the index cache are byte for byte as before.
#include "packs/PackInstaller.hpp"

#include "common/PackageFixtures.hpp"
#include "common/TestHTTPServer.hpp"
#include "common/TestSupport.hpp"
#include "packages/IndexSourceLoader.hpp"
#include "packages/PackCatalog.hpp"
#include "packs/PackLoader.hpp"
#include "support/Files.hpp"
#include "support/TextCompare.hpp"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <fstream>
#include <thread>

// POSIX leaves this declaration to the program; the last test copies these variables for its child
// process.
extern char** environ;

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using PackInstallerFailure = PackInstaller::Failure;
using Reply = test::TestHTTPServer::Reply;

/// Every file below a folder, hidden ones included, with its bytes.
std::map<std::string, std::string> snapshot(const fs::path& folder) {
  std::map<std::string, std::string> files;
  // With an error code, a folder that doesn't exist ends the loop at once and gives an empty map
  // instead of throwing. Folders are recorded as "<dir>", so an empty one left behind still shows
  // up as a difference.
  std::error_code error;
  for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    files[fs::relative(it->path(), folder).string()] = it->is_regular_file() ? readFile(it->path()).value() : "<dir>";
  return files;
}

// The server's handler reads the fixture's members when a request comes in, so a test sets up a
// situation by changing archive, indexText, signature or archiveReply before it loads or installs.
// Tests go through the signed index with publish, loadIndex and itemOf, or skip it with itemFor.
// Store, cache and scratch files all lie under temp, so a test can compare them before and after.
class PackInstallerTest : public ::testing::Test {
 protected:
  std::string url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(server.port()) + std::string(path);
  }
  // The public key always belongs to key, so an index that publish signed with another key reaches
  // the loader as one from an unknown signer.
  IndexSource source() const { return {url("/index.json"), key.publicKeyText()}; }
  /// The index offers acme 1.1 as `archive`; it is signed with `signer`.
  void publish(const test::TestKey& signer) {
    // The entry describes the bytes archive holds at this moment, so archive has to be set first.
    // Changing it afterwards leaves the index describing the earlier bytes until publish runs
    // again.
    PackageIndex index{"2026-03-01T00:00:00Z", {test::boardPack("acme", "1.1", url("/acme.fpgapack"), archive)}};
    indexText = test::indexText(index);
    // The signature covers the exact text, so a case that edits indexText later must sign again
    // unless a bad signature is what it wants.
    signature = signer.sign(indexText);
  }
  Reply answer(const test::TestHTTPServer::Received& request) {
    if (request.path == "/index.json") return {200, indexText};
    // An empty signature stands for a signature file that isn't on the server.
    if (request.path == "/index.json.sig") return signature.empty() ? Reply{404, ""} : Reply{200, signature};
    // archiveReply replaces the bytes sent while the index goes on describing archive, which is
    // how a transfer is made to disagree with its release.
    if (request.path == "/acme.fpgapack") return archiveReply ? *archiveReply : Reply{200, archive};
    return {404, ""};
  }
  // Fetches over HTTP and uses the cache folder, which the failure cases compare before and after.
  std::expected<SourcedIndex, PackageIndexLoader::Failure> loadIndex() {
    return IndexSourceLoader::load(source(), temp.path() / "cache", std::chrono::system_clock::now(),
                                   &PackageIndexLoader::fetchIndexData, {});
  }
  // Carries the release and the trust of its index over to the installer, so a test can follow the
  // whole way from index through catalog to store.
  static PackInstaller::Item itemOf(const PackCatalog::Entry& entry) {
    return {entry.packID(), entry.release.version.version, entry.release.package.type, entry.release.download,
            entry.release.version.minAppVersion, entry.index.trust, entry.index.source.url};
  }
  // Reads options at the time of the call, so a test can change a hook or setting between two
  // installs.
  std::expected<InstalledPack, PackInstallerFailure> install(const PackInstaller::Item& item, std::stop_token stop = {}) {
    return PackInstaller::install(item, store, options, stop);
  }
  // Digest and size come from the current archive, but version and type are whatever the caller
  // claims. A claim that differs from the manifest inside therefore gets through the transfer and
  // is found only when the pack itself is read.
  PackInstaller::Item itemFor(const std::string& version, std::string type = "boards") const {
    return {"acme", version, std::move(type), {url("/acme.fpgapack"), Sha256::of(archive), std::int64_t(archive.size())},
            {}, IndexTrust::verified("k"), url("/index.json")};
  }
  /// acme 1.0 installed earlier, and a cached copy of an earlier index.
  void installEarlierVersion() {
    // The order matters: publish and itemFor both describe the archive set here, and loading the
    // index fills the cache so that later failures have an earlier copy to preserve.
    archive = test::packArchive("acme", "1.0");
    publish(key);
    ASSERT_TRUE(loadIndex());
    const auto installed = install(itemFor("1.0"));
    ASSERT_TRUE(installed) << installed.error().message();
  }

  test::TempFolder temp;
  test::TestKey key = test::TestKey::make();
  std::string archive = test::packArchive("acme", "1.1");
  std::string indexText;
  std::string signature;
  // Empty means that archive is served as it is.
  std::optional<Reply> archiveReply;
  // Declared after the members that answer reads, so they exist before the server starts and
  // outlive it when the fixture is destroyed.
  test::TestHTTPServer server{[this](const auto& request) { return answer(request); }};
  PackStore store{temp.path() / "store"};
  PackInstaller::Options options{.appVersion = "1.0"};
};

TEST_F(PackInstallerTest, EveryFailureOfIndexOrArchiveLeavesStoreAndCacheAsTheyWere) {
  installEarlierVersion();
  struct Case {
    std::string name;
    // Runs after the loop has published a valid 1.1, so it holds just the one thing that differs
    // from a good install.
    std::function<void()> setUp;
    std::string outcome;  // "installed", or the start of the failure's case text / message
  };
  // A valid key that the source doesn't name.
  const auto other = test::TestKey::make();
  // The cases up to the schemas fail while the index loads, and their outcome is compared with the
  // failure's case text. The later ones load a good index and fail in the install, where the
  // outcome is compared with the message.
  const std::vector<Case> cases{
      {"valid", [] {}, "installed"},
      {"index byte changed", [this] { indexText.back() = ' '; }, "signature(invalidSignature)"},
      {"signature 404", [this] { signature.clear(); }, "download(\"the server answered 404 (Not Found)\")"},
      {"wrong key", [&] { publish(other); }, "signature(unknownKey"},
      {"schema 2",
       [this] {
         // Signed with the right key, so the signature passes and the schema number is what gets
         // refused.
         indexText = R"({"schema": 2, "name": "n", "generated": "g", "packages": []})";
         signature = key.sign(indexText);
       },
       "index(newerSchema(2))"},
      {"schema 3 with a broken package",
       [this] {
         // The package lacks nearly everything, and the result is malformed although the schema is
         // newer as well: a package that can't be decoded outweighs the schema number.
         indexText = R"({"schema": 3, "name": "n", "generated": "g", "packages": [{"type": "boards"}]})";
         signature = key.sign(indexText);
       },
       "index(malformed"},
      {"archive short", [this] { archiveReply = Reply{200, archive.substr(1)}; },
       "The download doesn't match the index"},
      {"archive long", [this] { archiveReply = Reply{200, archive + " "}; },
       "The download doesn't match the index"},
      {"archive with the wrong SHA-256",
       [this] {
         // One flipped bit keeps the length the same, so the size agrees and only the digest can
         // tell.
         auto changed = archive;
         changed[changed.size() / 2] ^= 1;
         archiveReply = Reply{200, changed};
       },
       "The download doesn't match the index"},
      {"archive endless",
       [this] {
         // The body doesn't end by itself, so this case finishes only if the installer stops
         // reading once it has more than the index promised.
         archiveReply = Reply{200, archive};
         archiveReply->endless = true;
         archiveReply->announcedLength = -1;
       },
       "The download doesn't match the index"},
      {"../x inside",
       [this] {
         // Published again so that size and digest match the new archive; otherwise the transfer
         // would be refused before the path inside was looked at.
         archive = test::packArchive("acme", "1.1", {{"../x.v", "module x; endmodule"}});
         publish(key);
       },
       "The pack isn't a valid data-only pack (invalidPath(\"../x.v\"))"},
      {"slow server cancelled",
       [this] {
         // Eight bytes every 20 ms makes about 60 bytes in the 150 ms before the stop request, so
         // it arrives in the middle of the transfer.
         archiveReply = Reply{200, archive};
         archiveReply->pieceSize = 8;
         archiveReply->pause = 20ms;
       },
       "Cancelled."},
  };
  // Taken once, with 1.0 installed. It holds for every case because the one that succeeds removes
  // its 1.1 again.
  const auto storeBefore = snapshot(store.root);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Undoes the previous case before setUp runs; publish comes last because it describes and
    // signs the archive.
    archive = test::packArchive("acme", "1.1");
    archiveReply.reset();
    publish(key);
    c.setUp();
    // Taken anew for each case, since a load that succeeds may rewrite the cache.
    const auto cacheBefore = snapshot(temp.path() / "cache");
    const auto loaded = loadIndex();
    // Without an index there is nothing to install, so the case ends here and the cache is what
    // must be unchanged.
    if (!loaded) {
      EXPECT_TRUE(loaded.error().caseText().starts_with(c.outcome)) << loaded.error().caseText();
      EXPECT_EQ(snapshot(temp.path() / "cache"), cacheBefore);
      continue;
    }
    const auto entries = PackCatalog::build({*loaded}, "1.0", PackageIndex::PackageType::packTypes()).entries;
    ASSERT_EQ(entries.size(), 1u);
    std::stop_source stop;
    // Declared after stop, so at the end of the round the thread is joined before the stop source
    // it uses goes away.
    std::jthread canceller;
    if (c.name.starts_with("slow")) canceller = std::jthread([&] {
      std::this_thread::sleep_for(150ms);
      stop.request_stop();
    });
    const auto installed = install(itemOf(entries[0]), stop.get_token());
    if (c.outcome == "installed") {
      ASSERT_TRUE(installed) << installed.error().message();
      EXPECT_EQ(installed->version, "1.1");
      EXPECT_TRUE(installed->record && installed->record->verified);
      EXPECT_EQ(installed->record->sha256, Sha256::of(archive));
      // Reads the pack back from the installed folder and from the archive; both have to give the
      // same file map.
      EXPECT_EQ(PackLoader::load(installed->folder)->contents, *PackLoader::readArchive(temp.write("a.fpgapack", archive)));
      // Brings the store back to storeBefore for the cases that follow.
      ASSERT_TRUE(store.remove("acme", "1.1"));
      continue;
    }
    ASSERT_FALSE(installed);
    EXPECT_TRUE(installed.error().message().starts_with(c.outcome)) << installed.error().message();
    EXPECT_EQ(snapshot(store.root), storeBefore);
  }
}

TEST_F(PackInstallerTest, TheReleaseIsCheckedBeforeAnythingIsMade) {
  const auto good = itemFor("1.1");
  struct Case {
    std::string name;
    std::function<void(PackInstaller::Item&, PackInstaller::Options&)> change;
    PackInstallerFailure failure;
  };
  // In the version case 2.0.10 has to count as newer than 2.0.5. Compared as text it would be
  // older, because 1 sorts before 5, and the install would go ahead.
  const std::vector<Case> cases{
      {"upper-case id", [](auto& i, auto&) { i.package = "Acme"; }, PackInstallerFailure{PackInstallerFailure::InvalidName{"Acme"}}},
      {"version with a slash", [](auto& i, auto&) { i.version = "1/1"; }, PackInstallerFailure{PackInstallerFailure::InvalidName{"1/1"}}},
      {"toolchain", [](auto& i, auto&) { i.type = "toolchain"; }, PackInstallerFailure{PackInstallerFailure::UnexpectedPack{"type toolchain can't be installed"}}},
      {"unverified", [](auto& i, auto&) { i.trust = IndexTrust::unverified(); }, PackInstallerFailure{PackInstallerFailure::Unverified{}}},
      {"newer application", [](auto& i, auto& o) { i.minAppVersion = "2.0.10"; o.appVersion = "2.0.5"; },
       PackInstallerFailure{PackInstallerFailure::NeedsNewerApp{"2.0.10"}}},
      {"over 64 MiB", [](auto& i, auto&) { i.download.size = PackInstaller::maximumSize + 1; },
       PackInstallerFailure{PackInstallerFailure::TooLarge{PackInstaller::maximumSize + 1}}},
  };
  // No earlier version is installed in this test, so the store's root doesn't exist yet. That it
  // still doesn't afterwards shows the refusal came before any folder was made.
  for (const auto& c : cases) {
    auto item = good;
    auto opts = options;
    c.change(item, opts);
    const auto installed = PackInstaller::install(item, store, opts, {});
    ASSERT_FALSE(installed) << c.name;
    EXPECT_EQ(installed.error(), c.failure) << c.name << ": " << installed.error().message();
    EXPECT_FALSE(fs::exists(store.root)) << c.name;
  }
  EXPECT_EQ(PackInstallerFailure{PackInstallerFailure::InvalidName{"Acme"}}.message(), "The index names the pack or version \u201cAcme\u201d, which Quarnel doesn't accept.");

  // Exactly 64 MiB, an equal application version and upper-case hex pass
  // the checks; the transfer then finds the real size.
  auto item = good;
  item.minAppVersion = "1.0";
  item.download.sha256 = asciiUpper(item.download.sha256);
  const auto installed = install(item);
  ASSERT_TRUE(installed) << installed.error().message();
  // The same item a second time: the version folder is there, so the install is refused instead of
  // repeated.
  EXPECT_EQ(install(item).error(), PackInstallerFailure{PackInstallerFailure::AlreadyInstalled{"1.1"}});
  // The answer AlreadyInstalled, where the table above got Unverified, shows that the option lets
  // the item past the trust check.
  options.allowUnverified = true;
  item.trust = IndexTrust::unverified();
  EXPECT_EQ(install(item).error(), PackInstallerFailure{PackInstallerFailure::AlreadyInstalled{"1.1"}});
  // The claimed size is the largest allowed and 1.2 isn't installed, so the item passes the early
  // checks and is downloaded. The failure then carries both sizes, the promised one first and the
  // received one second.
  item.download.size = PackInstaller::maximumSize;
  item.version = "1.2";
  EXPECT_EQ(install(item).error(), (PackInstallerFailure{PackInstallerFailure::SizeMismatch{PackInstaller::maximumSize, std::int64_t(archive.size())}}));
  EXPECT_FALSE(fs::exists(store.root / "acme" / "1.2"));
}

TEST_F(PackInstallerTest, ThePackMustBeTheOneTheIndexNamed) {
  // Builds the item from the archive of the moment, so size and digest fit and only the claimed
  // version or type can be wrong.
  const auto item = [&](std::string version, std::string type = "boards") { return itemFor(version, type); };
  // The manifest says 1.2 and boards; the two installs below claim 1.3 and then library.
  archive = test::packArchive("acme", "1.2");
  EXPECT_EQ(install(item("1.3")).error(), PackInstallerFailure{PackInstallerFailure::UnexpectedPack{"version 1.2, expected 1.3"}});
  EXPECT_EQ(install(item("1.2", "library")).error(), PackInstallerFailure{PackInstallerFailure::UnexpectedPack{"type boards, expected library"}});
  EXPECT_FALSE(fs::exists(store.root / "acme"));

  // A library pack's cores are checked; a board pack's never are.
  int checks = 0;
  // The hook returns a reason to refuse the pack, or nothing to accept it. This one refuses every
  // pack and counts its calls.
  options.checkLibrary = [&](const Pack&) -> std::optional<std::string> {
    ++checks;
    return "missingLicence(core: \"uart\")";
  };
  // Succeeds although the hook would refuse it, so the hook wasn't asked about a board pack.
  EXPECT_TRUE(install(item("1.2")));
  EXPECT_EQ(checks, 0);
  archive = test::packArchive("acme", "1.3", {{"cores/uart/core.json", "{}"}}, "library");
  // The hook's text comes back unchanged inside the failure.
  EXPECT_EQ(install(item("1.3", "library")).error(), PackInstallerFailure{PackInstallerFailure::InvalidLibrary{"missingLicence(core: \"uart\")"}});
  EXPECT_EQ(checks, 1);
  EXPECT_TRUE(fs::exists(store.root / "acme" / "1.2"));
}

// Installing beside an installed version leaves it; a version that another
// install put in place meanwhile (an empty folder included) is never
// replaced.
TEST_F(PackInstallerTest, VersionsGoSideBySideAndAreNeverReplaced) {
  const auto item = [&](std::string version) {
    // Set before itemFor, which takes size and digest from it.
    archive = test::packArchive("acme", version);
    return itemFor(version);
  };
  ASSERT_TRUE(install(item("1.0")));
  ASSERT_TRUE(install(item("1.1")));
  EXPECT_EQ(store.installed("acme").size(), 2u);
  // Finishing is reported after the download and before the move, so a folder made here looks like
  // another install that got there first. It is left empty on purpose: a POSIX rename replaces an
  // empty folder without an error, so the move alone wouldn't notice it.
  options.progress = [&](const PackInstaller::Phase& phase) {
    if (std::holds_alternative<PackInstaller::Phase::Finishing>(phase.value)) fs::create_directories(store.root / "acme" / "1.2");
  };
  EXPECT_EQ(install(item("1.2")).error(), PackInstallerFailure{PackInstallerFailure::AlreadyInstalled{"1.2"}});
  // Still empty, so nothing was moved into the other install's folder.
  EXPECT_TRUE(fs::is_empty(store.root / "acme" / "1.2"));
  // Names with a leading dot include the staging folders, so the refused install has cleared its
  // own away.
  EXPECT_EQ(std::ranges::count_if(fs::directory_iterator(store.root / "acme"),
                                  [](const auto& e) { return e.path().filename().string().starts_with("."); }),
            0);
}

// The child installs and dies between the download and the move.
TEST_F(PackInstallerTest, DISABLED_ChildInstallThatDies) {
  // GoogleTest skips names that begin with DISABLED_, so this body runs in the child that the next
  // test starts, with its settings passed in the environment.
  const char* where = std::getenv("QUARNEL_PACK_CHILD_STORE");
  const char* from = std::getenv("QUARNEL_PACK_CHILD_URL");
  const char* digest = std::getenv("QUARNEL_PACK_CHILD_SHA256");
  const char* size = std::getenv("QUARNEL_PACK_CHILD_SIZE");
  ASSERT_TRUE(where && from && digest && size);
  const PackInstaller::Options dying{.appVersion = "1.0", .progress = [](const PackInstaller::Phase& phase) {
    // SIGKILL can't be caught and no destructor runs, so the staging folder stays on disk as after
    // a crash.
    if (std::holds_alternative<PackInstaller::Phase::Finishing>(phase.value)) std::raise(SIGKILL);
  }};
  (void)PackInstaller::install({"acme", "1.1", "boards", {from, digest, std::stoll(size)}, {}, IndexTrust::verified("k"), from},
                               PackStore{where}, dying, {});
}

TEST_F(PackInstallerTest, AnInstallKilledBeforeTheMoveLeavesThePreviousVersionAndItsLeftoversGoNextTime) {
  installEarlierVersion();
  server.change([this] { archive = test::packArchive("acme", "1.1"); });
  // These strings own the bytes that the environment array points to, so they have to live until
  // the child is spawned. The digest and size are those of 1.1, set just above.
  const std::vector<std::string> settings{
      "QUARNEL_PACK_CHILD_STORE=" + store.root.string(), "QUARNEL_PACK_CHILD_URL=" + url("/acme.fpgapack"),
      "QUARNEL_PACK_CHILD_SHA256=" + Sha256::of(archive), "QUARNEL_PACK_CHILD_SIZE=" + std::to_string(archive.size())};
  std::vector<char*> environment;
  // The child gets the parent's variables as well, followed by the four settings and the null
  // pointer that ends the array.
  for (char** e = environ; *e; ++e) environment.push_back(*e);
  for (const auto& s : settings) environment.push_back(const_cast<char*>(s.c_str()));
  environment.push_back(nullptr);
  std::string filter = "--gtest_filter=PackInstallerTest.DISABLED_ChildInstallThatDies";
  std::string disabled = "--gtest_also_run_disabled_tests";
  // On Linux this link names the running program, so the child is the same test binary with a
  // filter for a single test.
  std::string self = fs::read_symlink("/proc/self/exe").string();
  char* arguments[] = {self.data(), filter.data(), disabled.data(), nullptr};
  pid_t child = 0;
  ASSERT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, arguments, environment.data()), 0);
  int status = 0;
  // This thread is blocked here while the child downloads from the fixture's server, which
  // therefore has to answer on another thread.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // A child that failed an assertion would exit normally; death by SIGKILL shows that it really
  // reached the Finishing phase.
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

  // The staging folder stays; the board scan still loads 1.0.
  EXPECT_EQ(std::ranges::count_if(fs::directory_iterator(store.root / "acme"),
                                  [](const auto& e) { return e.path().filename().string().starts_with(".staging-"); }),
            1);
  // No built-in packs are given, so what loads comes from the store alone. The staging folder is
  // neither loaded as a pack nor reported as a problem.
  const auto loaded = PackLoader::loadPacks({{}, store.root});
  ASSERT_EQ(loaded.packs.size(), 1u);
  EXPECT_EQ(loaded.packs[0].pack.manifest.version, "1.0");
  EXPECT_TRUE(loaded.problems.empty());

  // The next install of the same pack succeeds and clears the dead one's staging folder too, so no
  // hidden entry remains.
  const auto installed = install(itemFor("1.1"));
  ASSERT_TRUE(installed) << installed.error().message();
  for (const auto& entry : fs::directory_iterator(store.root / "acme"))
    EXPECT_FALSE(entry.path().filename().string().starts_with(".")) << entry.path();
}

}  // namespace
}  // namespace quarnel
