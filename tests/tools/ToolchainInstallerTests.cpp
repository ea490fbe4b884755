/*
 * Runs ToolchainInstaller::install against a loopback HTTP server and checks both what it returns
 * and what it leaves on disk. Each test puts bytes into the served archive, builds a release whose
 * address, size and digest describe them, then installs into a store inside a temporary folder.
 * The archive has to be set before the release is made, since the digest and size come from it.
 * Failures are compared as values of a variant, and the store's folder names are read afterwards
 * to show that no staging folder stays behind.
 */
#include "tools/ToolchainInstaller.hpp"

#include "common/TestHTTPServer.hpp"
#include "common/TestSupport.hpp"
#include "common/ToolchainFixtures.hpp"
#include "support/TextCompare.hpp"
#include "tools/Runner.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace quarnel {
namespace {

namespace fs = std::filesystem;
using Failure = ToolchainInstaller::Failure;

// One archive served from the loopback server to a store in a fresh folder.
struct InstallRig {
  test::TempFolder folder;
  test::ArchiveServer served;
  // These references are short names for parts of served, so they must be declared after it, and
  // changing archive or reply changes what the server sends.
  std::string& archive = served.archive;
  test::TestHTTPServer::Reply& reply = served.reply;
  test::TestHTTPServer& server = served.server;
  ToolchainStore store{folder.path() / "Toolchains", std::nullopt};
  std::vector<ToolchainInstaller::Phase> phases;

  std::string url() const { return "http://127.0.0.1:" + std::to_string(server.port()) + "/oss-cad-suite-2025-01-09.tgz"; }
  PackageIndex::ToolchainRelease release(std::int64_t revision = 1) const {
    return test::toolchainRelease("2025-01-09", url(), archive, revision);
  }
  // Phases pile up over repeated installs on one rig, so front() and back() describe a single
  // install only when read before the next one.
  auto install(const PackageIndex::ToolchainRelease& release, std::stop_token stop = {}) {
    return ToolchainInstaller::install(release, ToolchainPackage::ossCadSuite(), store,
                                       [this](const ToolchainInstaller::Phase& phase) { phases.push_back(phase); }, stop);
  }
  // Uses error codes instead of exceptions, so a store folder that doesn't exist gives an empty
  // list. Names are sorted because directory order is unspecified, and dot names are included, so
  // a leftover staging folder would show up here.
  std::vector<std::string> storeNames() const {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(store.root, error), end; !error && it != end; it.increment(error))
      names.push_back(it->path().filename().string());
    std::ranges::sort(names);
    return names;
  }
};

TEST(ToolchainInstaller, InstallsTheArchiveAndItsYosysRuns) {
  QUARNEL_NEEDS_PROGRAMS("tar", "xz");
  InstallRig rig;
  rig.archive = test::toolchainArchive(rig.folder);
  ASSERT_FALSE(rig.archive.empty());
  auto release = rig.release();
  release.download.sha256 = asciiUpper(release.download.sha256);  // an upper-case index digest matches
  const auto installed = rig.install(release);
  ASSERT_TRUE(installed) << installed.error().message();
  EXPECT_EQ(installed->folder, rig.store.root / "2025-01-09");
  EXPECT_EQ(installed->record.sha256, asciiLower(release.download.sha256));
  EXPECT_EQ(installed->record.source, rig.url());
  // Revision 1 is stored as no revision at all, the same as a record that never had one.
  EXPECT_FALSE(installed->record.revision);
  EXPECT_EQ(Runner::capture(installed->folder / "bin/yosys", {"-V"}), "Yosys 0.48 (test)");
  EXPECT_EQ(rig.storeNames(), std::vector<std::string>{"2025-01-09"});
  EXPECT_EQ(rig.phases.front(), ToolchainInstaller::Phase(ToolchainInstaller::Downloading{0, std::int64_t(rig.archive.size())}));
  EXPECT_EQ(rig.phases.back(), ToolchainInstaller::Phase(ToolchainInstaller::Finishing{}));

  EXPECT_EQ(rig.install(rig.release()).error(), Failure{Failure::AlreadyInstalled{"2025-01-09"}});
  // A newer revision of the same version is exchanged for the old one.
  const auto revised = rig.install(rig.release(2));
  ASSERT_TRUE(revised) << revised.error().message();
  EXPECT_EQ(revised->record.revision, 2);
  EXPECT_EQ(rig.storeNames(), std::vector<std::string>{"2025-01-09"});
}

// Each broken release fails with its case, and the installed version
// beside it stays as it was, with nothing left over in the store.
TEST(ToolchainInstaller, ABrokenReleaseLeavesTheStoreAsItWas) {
  QUARNEL_NEEDS_PROGRAMS("tar", "xz");
  struct Case {
    const char* name;
    std::string setup, members;
    std::function<void(PackageIndex::ToolchainRelease&)> edit;
    std::function<bool(const Failure&)> expected;
  };
  // Takes a value only to learn its type; the returned check compares the kind of failure held and
  // ignores its contents.
  const auto is = [](auto kind) {
    return [](const Failure& f) { return std::holds_alternative<decltype(kind)>(f.value); };
  };
  const std::vector<Case> cases{
      {"wrongDigest", "", "oss-cad-suite", [](auto& r) { r.download.sha256 = std::string(64, 'a'); },
       is(Failure::ChecksumMismatch{})},
      {"wrongSize", "", "oss-cad-suite", [](auto& r) { r.download.size -= 7; }, is(Failure::SizeMismatch{})},
      {"dotDotMember", "echo evil > ../evil", "oss-cad-suite ../evil", {}, is(Failure::Unpack{})},
      {"absoluteLink", "ln -s /etc oss-cad-suite/etc", "oss-cad-suite",
       {}, [](const Failure& f) {
         // get_if gives null for another kind of failure, so the text is read only after the kind
         // matches.
         const auto* unpack = std::get_if<Failure::Unpack>(&f.value);
         return unpack && unpack->text.find("leads out") != std::string::npos;
       }},
      {"fifo", "mkfifo oss-cad-suite/pipe", "oss-cad-suite", {}, is(Failure::Unpack{})},
      {"twoTopFolders", "mkdir other", "oss-cad-suite other", {},
       [](const Failure& f) { return f == Failure{Failure::UnexpectedLayout{"oss-cad-suite, other"}}; }},
      {"noYosys", "rm oss-cad-suite/bin/yosys", "oss-cad-suite", {},
       [](const Failure& f) { return f == Failure{Failure::UnexpectedLayout{"bin/yosys"}}; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    InstallRig rig;
    // An earlier install of the same version, without a revision in its record. The release below
    // has revision 2, so the install goes on to the download instead of stopping at
    // AlreadyInstalled.
    test::writeFile(rig.store.root / "2025-01-09/bin/yosys", "old");
    test::writeFile(rig.store.root / "2025-01-09" / InstalledToolchain::recordFileName,
                    R"({"package": "oss-cad-suite", "version": "2025-01-09", "host": "h", "sha256": "s",
                        "source": "u", "installed": "2025-01-09T00:00:00Z"})");
    rig.archive = test::toolchainArchive(rig.folder, c.setup, c.members);
    ASSERT_FALSE(rig.archive.empty());
    auto release = rig.release(2);
    // Calling an empty std::function would throw, so cases that break only the archive skip this
    // step. Edits come after the size is computed, which leaves wrongSize 7 bytes short of the
    // real length.
    if (c.edit) c.edit(release);
    // Listed after the archive is built, so the fixture's own files are in both listings and only
    // what install adds or loses can differ. It covers the folder around the store, which
    // storeNames() doesn't see.
    const auto around = test::runShell("ls -A '" + rig.folder.path().string() + "'").output;
    const auto result = rig.install(release);
    ASSERT_FALSE(result);
    EXPECT_TRUE(c.expected(result.error())) << result.error().message();
    EXPECT_EQ(rig.storeNames(), std::vector<std::string>{"2025-01-09"});
    EXPECT_EQ(test::runShell("cat '" + (rig.store.root / "2025-01-09/bin/yosys").string() + "'").output, "old");
    EXPECT_EQ(test::runShell("ls -A '" + rig.folder.path().string() + "'").output, around);
  }
}

TEST(ToolchainInstaller, TarFailuresAndEarlyChecks) {
  QUARNEL_NEEDS_PROGRAMS("tar");
  InstallRig rig;
  // The digest and size match these bytes, so the download checks pass and tar is the first to
  // object.
  rig.archive = "this is no archive at all";
  const auto unpack = rig.install(rig.release());
  ASSERT_FALSE(unpack);
  const auto* failure = std::get_if<Failure::Unpack>(&unpack.error().value);
  ASSERT_TRUE(failure);
  EXPECT_NE(failure->text.find("tar"), std::string::npos);
  EXPECT_TRUE(rig.storeNames().empty());

  ToolchainStore spaced{rig.folder.path() / "my tools", std::nullopt};
  const auto located = ToolchainInstaller::install(rig.release(), ToolchainPackage::ossCadSuite(), spaced, {}, {});
  EXPECT_EQ(located.error(), Failure{Failure::UnsupportedLocation{spaced.root.string()}});
  EXPECT_FALSE(fs::exists(spaced.root));

  ToolchainInstaller::Options small;
  small.availableSpace = [](const fs::path&) { return std::optional<std::int64_t>(10); };
  const auto space = ToolchainInstaller::install(rig.release(), ToolchainPackage::ossCadSuite(), rig.store,
                                                 [](const auto&) {}, {}, small);
  // The space needed is five times the download: 25 bytes of text need 125, against the 10
  // reported as available.
  EXPECT_EQ(space.error(), (Failure{Failure::InsufficientSpace{5 * std::int64_t(rig.archive.size()), 10}}));
  EXPECT_NE(space.error().message().find("Not enough disk space"), std::string::npos);
}

TEST(ToolchainInstaller, ACancelledDownloadLeavesNoStagingFolder) {
  InstallRig rig;
  rig.archive = std::string(4 << 20, 'x');
  rig.reply.pieceSize = 1 << 20;
  rig.reply.pause = std::chrono::milliseconds(200);
  std::stop_source stop;
  const auto result = ToolchainInstaller::install(
      rig.release(), ToolchainPackage::ossCadSuite(), rig.store,
      [&](const ToolchainInstaller::Phase& phase) {
        // Waits for the first bytes, as the opening report of 0 received would stop the install
        // before the transfer is under way.
        if (const auto* d = std::get_if<ToolchainInstaller::Downloading>(&phase); d && d->received > 0) stop.request_stop();
      },
      stop.get_token());
  EXPECT_EQ(result.error(), Failure{Failure::Cancelled{}});
  EXPECT_TRUE(rig.storeNames().empty());
}

}  // namespace
}  // namespace quarnel
