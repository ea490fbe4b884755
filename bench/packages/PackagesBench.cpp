// A 64 MiB pack archive from the loopback server downloaded, hashed on
// the way, checked and installed (goal 1 s); an index of 5,000 packages
// verified and decoded (goal 50 ms); a catalogue of 2,000 packs searched
// once per keystroke of a query (goal 2 ms a keystroke).
#include "common/PackageFixtures.hpp"
#include "common/TestHTTPServer.hpp"
#include "packages/IndexSignature.hpp"
#include "packages/PackCatalog.hpp"
#include "packages/PackageIndex.hpp"
#include "packs/PackInstaller.hpp"
#include "support/ScratchFolder.hpp"

#include <benchmark/benchmark.h>

#include <fmt/format.h>

namespace {

using namespace quarnel;
namespace fs = std::filesystem;

// Five memory images of 9 MiB (base64 in the archive), padded to 64 MiB.
std::string bigArchive() {
  std::map<std::string, std::string> files;
  std::string image;
  for (int line = 0; image.size() < 9 * 1024 * 1024; ++line) image += fmt::format("{:08x}\n", line * 2654435761u);
  for (int i = 0; i < 5; ++i) files[fmt::format("memories/image{}.hex", i)] = image;
  auto archive = test::packArchive("big", "1.0", files);
  const std::string head = ",\"padding\":\"";
  // The last 1 is the closing quote added after the padding. The five images take about 60 MiB as
  // base64, which leaves room; an archive already over the target would wrap this unsigned
  // subtraction.
  const auto padding = std::size_t(64 * 1024 * 1024) - archive.size() - head.size() - 1;
  // Goes in just before the archive's last byte, the closing brace, so the padding becomes one
  // more member of the same JSON object.
  archive.insert(archive.size() - 1, head + std::string(padding, 'p') + "\"");
  return archive;
}

void BM_DownloadAndInstallA64MiBPack(benchmark::State& state) {
  const auto shared = std::make_shared<const std::string>(bigArchive());
  const std::string& archive = *shared;
  // Any path gets the archive. The reply shares the one string, so the server needn't build a 64
  // MiB body for each request.
  test::TestHTTPServer server([&](const auto&) {
    test::TestHTTPServer::Reply reply{200, {}};
    reply.sharedBody = shared;
    return reply;
  });
  auto scratch = ScratchFolder::make("packages-bench").value();
  // The hash and size must match the served bytes for the install to pass its checks; both are
  // computed here, before the timing starts.
  const PackInstaller::Item item{"big", "1.0", "boards",
                                 {"http://127.0.0.1:" + std::to_string(server.port()) + "/big.fpgapack",
                                  Sha256::of(archive), std::int64_t(archive.size())},
                                 {}, IndexTrust::verified("k"), "http://127.0.0.1/index.json"};
  const PackStore store{scratch.path() / "Packages"};
  for (auto _ : state) {
    const auto installed = PackInstaller::install(item, store, {.appVersion = "1.0"}, {});
    if (!installed) state.SkipWithError(installed.error().message().c_str());
    // Emptying the store makes the next iteration install from scratch, and the pause keeps the
    // deletion out of the time.
    state.PauseTiming();
    fs::remove_all(store.root);
    state.ResumeTiming();
  }
  state.counters["MiB"] = double(archive.size()) / (1024 * 1024);
}
BENCHMARK(BM_DownloadAndInstallA64MiBPack)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The fields follow from i alone, so runs compare like with like: 123 gives vendor23.pack123,
// version 1.4, from Maintainer 3.
PackageIndex::Package package(int i) {
  PackageIndex::Version version;
  version.version = fmt::format("1.{}", i % 17);
  version.download = PackageIndex::Download{fmt::format("https://packs.example.com/p{}.fpgapack", i),
                                            std::string(64, 'a'), 100000 + i};
  version.boards = std::vector<std::string>{fmt::format("board{}a", i), fmt::format("board{}b", i)};
  version.usb = std::vector<USBMatch>{{"0x0403", "0x6010", fmt::format("Board {}", i), std::nullopt}};
  // The same version is listed twice, which doubles the version data to decode for each package.
  PackageIndex::Package p{fmt::format("vendor{}.pack{}", i % 50, i), "boards", {version, version}};
  p.name = fmt::format("Pack number {}", i);
  // Holds the words that the search benchmark's query is made of.
  p.description = fmt::format("Boards of vendor {} with an iCE40 or ECP5 part, number {}", i % 50, i);
  p.maintainer = fmt::format("Maintainer {}", i % 30);
  return p;
}

void BM_VerifyAndDecodeAnIndexOf5000Packages(benchmark::State& state) {
  PackageIndex index{"2026-01-01T00:00:00Z", {}};
  for (int i = 0; i < 5000; ++i) index.packages.push_back(package(i));
  // Encoding and signing happen once out here; the loop times the verification and the decoding of
  // the same text.
  const auto text = test::indexText(index);
  const auto key = test::TestKey::make();
  const auto signature = key.sign(text);
  for (auto _ : state) {
    const auto verified = IndexSignature::verify(text, signature, {key.key});
    auto decoded = PackageIndex::decode(text);
    if (!verified || !decoded) state.SkipWithError("the index didn't check out");
    benchmark::DoNotOptimize(decoded);
  }
  state.counters["KiB"] = double(text.size()) / 1024;
}
BENCHMARK(BM_VerifyAndDecodeAnIndexOf5000Packages)->Unit(benchmark::kMillisecond);

void BM_SearchACatalogueOf2000PacksPerKeystroke(benchmark::State& state) {
  PackageIndex index{"g", {}};
  for (int i = 0; i < 2000; ++i) index.packages.push_back(package(i));
  const SourcedIndex sourced{{"https://packs.example.com/index.json", {}}, std::make_shared<const PackageIndex>(index),
                             IndexTrust::verified("k"), {}};
  // Built once, so the loop measures searching alone.
  const auto catalog = PackCatalog::build({sourced}, "1.0", PackageIndex::PackageType::packTypes());
  const std::string query = "ecp5 vendor 4";
  // One iteration searches for every prefix of the query, from "e" to all 13 characters. The
  // reported time covers them all: 2 ms a keystroke means 26 ms here.
  for (auto _ : state)
    for (std::size_t typed = 1; typed <= query.size(); ++typed) benchmark::DoNotOptimize(catalog.search(query.substr(0, typed)));
  // Divide the reported time by this to get the time of one keystroke.
  state.counters["keystrokes"] = double(query.size());
}
BENCHMARK(BM_SearchACatalogueOf2000PacksPerKeystroke)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
