// The toolchain installs and changes at their sizes in use: a 200 MB
// archive downloaded from the loopback server with its SHA-256 on the fly,
// unpacked and swapped in (goal 5 s); the changes of a year of a family's
// history, about 3,000 commits (goal 20 ms); and the claude locator with
// five copies whose versions take 0.3 s each (goal 1 s).

#include "agent/ClaudeLocator.hpp"
#include "common/TestHTTPServer.hpp"
#include "support/ScratchFolder.hpp"
#include "support/Sha256.hpp"
#include "tools/ToolchainChangelog.hpp"
#include "tools/ToolchainInstaller.hpp"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

using namespace quarnel;
namespace fs = std::filesystem;

// A suite folder with 200 MB of incompressible tools, as a .tar.gz.
std::string bigToolchainArchive(const fs::path& work) {
  // Ten files of 20,000,000 random bytes give the 200 MB. Random data hardly shrinks under gzip,
  // so the download stays about as large as the unpacked folder.
  const int made = std::system(fmt::format(
      "set -e; cd '{0}'; mkdir -p oss-cad-suite/bin oss-cad-suite/lib; "
      "printf '#!/bin/sh\\necho Yosys\\n' > oss-cad-suite/bin/yosys; chmod +x oss-cad-suite/bin/yosys; "
      "for i in 0 1 2 3 4 5 6 7 8 9; do head -c 20000000 /dev/urandom > oss-cad-suite/lib/part$i.so; done; "
      "tar -cf - oss-cad-suite | gzip -1 > suite.tar.gz",
      work.string()).c_str());
  // An empty string stands for failure; the benchmark checks for it before it starts the server.
  if (made != 0) return {};
  std::ifstream file(work / "suite.tar.gz", std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

void BM_InstallA200MBToolchain(benchmark::State& state) {
  auto scratch = ScratchFolder::make("toolchain-bench").value();
  // Held through a shared pointer so that each reply refers to the same bytes instead of copying
  // some 200 MB per request.
  const auto shared = std::make_shared<const std::string>(bigToolchainArchive(scratch.path()));
  if (shared->empty()) return state.SkipWithError("the archive couldn't be made");
  test::TestHTTPServer server([&](const auto&) {
    test::TestHTTPServer::Reply reply{200, {}};
    reply.sharedBody = shared;
    return reply;
  });
  // Filled in only now because the URL needs the port of the running server. Hash and size come
  // from the very bytes it sends, so the installer's checks are given matching values.
  const PackageIndex::ToolchainRelease release{
      .version = "2025-01-09",
      .download = {"http://127.0.0.1:" + std::to_string(server.port()) + "/suite.tar.gz", Sha256::of(*shared),
                   std::int64_t(shared->size())}};
  const ToolchainStore store{scratch.path() / "Toolchains", std::nullopt};
  int revision = 1;
  for (auto _ : state) {
    auto next = release;
    // The version text stays the same in all rounds, so the revision is what tells them apart: 2,
    // 3 and 4 over the three iterations.
    next.revision = ++revision;  // each round replaces the version installed before
    const auto installed = ToolchainInstaller::install(next, ToolchainPackage::ossCadSuite(), store, [](const auto&) {}, {});
    if (!installed) state.SkipWithError(installed.error().message().c_str());
  }
  state.counters["MB"] = double(shared->size()) / 1e6;
}
// Wall-clock time, because waiting for the loopback download would not show in this thread's
// processor time. The count is fixed at three since each round moves the whole archive.
BENCHMARK(BM_InstallA200MBToolchain)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// 365 daily builds of ice40 with 8 commits each, and the two shared
// histories with about 300 more; a quarter of the commits name devices.
std::vector<ToolchainChangelog::FamilyHistory> yearOfHistories() {
  std::vector<ToolchainChangelog::FamilyHistory> histories{{"ice40", "iCE40", 365, {}},
                                                           {"nextpnr-core", "nextpnr", 365, {}},
                                                           {"openfpgaloader", "openFPGALoader", 365, {}}};
  const std::chrono::sys_days first = std::chrono::year{2025} / 1 / 1;
  // Counts down so that builds are appended newest first: day 364 is 2025-12-31, day 0 is
  // 2025-01-01.
  for (int day = 364; day >= 0; --day) {
    const std::chrono::year_month_day date{first + std::chrono::days{day}};
    const auto build = fmt::format("{:04}-{:02}-{:02}", int(date.year()), unsigned(date.month()), unsigned(date.day()));
    for (std::size_t h = 0; h < histories.size(); ++h) {
      // Index 0 is ice40 with 8 x 365 = 2,920 commits. The other two get one commit on every third
      // day, 122 each. On the other days their build is still added, with no commits.
      const int commits = h == 0 ? 8 : (day % 3 == 0 ? 1 : 0);
      ToolchainChangelog::FamilyHistory::Build entry{build, std::nullopt, {}};
      for (int c = 0; c < commits; ++c) {
        // The hash joins day, commit and history so that commits differ across the histories too:
        // day 1, commit 2 of ice40 gives 00000085, 02 and 0.
        ToolchainChangelog::Commit commit{.repo = "yosys",
                                          .sha = fmt::format("{:08x}{:02}{}", day * 131 + c, c, h),
                                          .date = build + fmt::format("T{:02}:00:00Z", c),
                                          .subject = "A change",
                                          .url = "https://x.test/c"};
        // With eight commits a day these are numbers 0 and 4. The single commit of a shared
        // history has number 0, so it names devices each time.
        if (c % 4 == 0) commit.devices = {"LP8K", "iCE40UP5K"};
        entry.commits.push_back(std::move(commit));
      }
      histories[h].builds.push_back(std::move(entry));
    }
  }
  return histories;
}

void BM_ChangesOfAYearOfHistory(benchmark::State& state) {
  const auto histories = yearOfHistories();
  std::int64_t items = 0;
  for (auto _ : state) {
    auto changes = ToolchainChangelog::changes("ice40", "iCE40", histories, ToolchainChangelog::BuildQualities{},
                                               "2024-12-31", "2025-09-01", "2025-12-31", "2025-01-01",
                                               {"UP5K", "ICE40UP5K", "UPDUINO"});
    // Kept from the last round for the counter, which therefore shows the items in the result and
    // not the commits fed in.
    items = changes.itemCount();
    benchmark::DoNotOptimize(changes);
  }
  state.counters["commits"] = double(items);
}
BENCHMARK(BM_ChangesOfAYearOfHistory)->Unit(benchmark::kMillisecond);

void BM_LocateFiveClaudeCopies(benchmark::State& state) {
  auto scratch = ScratchFolder::make("locator-bench").value();
  std::vector<fs::path> search;
  for (int i = 0; i < 5; ++i) {
    const auto folder = scratch.path() / fmt::format("bin{}", i);
    fs::create_directories(folder);
    // Each copy sleeps before it prints 2.1.300 to 2.1.304. Run one after another they would take
    // 1.5 s, so the 1 s goal can only be met when the runs overlap. The temporary stream closes at
    // the end of the statement, before the file is made executable.
    std::ofstream(folder / "claude") << fmt::format("#!/bin/sh\n/bin/sleep 0.3\necho '2.1.{} (Claude Code)'\n", 300 + i);
    fs::permissions(folder / "claude", fs::perms::owner_all);
    search.push_back(folder);
  }
  std::size_t versions = 0;
  for (auto _ : state) {
    const auto found = ClaudeLocator::probe(scratch.path() / "home", {}, search, {}, {});
    // Counts the copies that answered with a version. A figure below five means that the time
    // doesn't cover five successful runs.
    versions = std::size_t(std::ranges::count_if(found, [](const auto& install) { return install.version.has_value(); }));
  }
  state.counters["withVersion"] = double(versions);
}
// The copies spend their time asleep, which processor time would leave out, so wall-clock time is
// used.
BENCHMARK(BM_LocateFiveClaudeCopies)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
