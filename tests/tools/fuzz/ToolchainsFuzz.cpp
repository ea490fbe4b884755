// Fuzz target: the toolchain changelog service's documents, the record of
// an installed toolchain, the openXC7 add-on's manifest and part inventory
// and the build names a toolchain carries read as values or failures; a
// family's history gives its changes, and a record that reads is written
// and read back as the same record. The first byte picks which.

#include "common/FuzzInput.hpp"
#include "tools/InstalledToolchain.hpp"
#include "tools/OpenXC7Addon.hpp"
#include "tools/PartInventory.hpp"
#include "tools/ToolchainChangelog.hpp"

#include <cstdint>
#include <string_view>

using namespace quarnel;
using Changelog = ToolchainChangelog;

namespace {

void changelogIndex(std::string_view bytes) {
  const auto index = Changelog::parseIndex(bytes);
  if (!index) return;
  for (const auto& [arch, builds] : index->arches) (void)Changelog::windowStart(builds.latest, builds.first, 365);
}

void qualities(std::string_view bytes) { (void)Changelog::parseBuildQualities(bytes); }

void history(std::string_view bytes) {
  const auto family = Changelog::parseFamilyHistory(bytes);
  if (!family) return;
  const auto& builds = family->builds;
  const std::string installed = builds.empty() ? "2025-01-01" : builds.back().build;
  const auto offered = builds.empty() ? std::nullopt : std::optional(builds.front().build);
  const auto start = Changelog::windowStart(offered.value_or(installed), std::nullopt, family->historyDays);
  const auto changes = Changelog::changes(family->family, family->label, {*family}, Changelog::BuildQualities{},
                                          installed, offered, offered, start, {"LFE5U85F"});
  (void)changes.itemCount();
  (void)changes.deviceItemCount();
}

void buildDetail(std::string_view bytes) { (void)Changelog::parseBuildDetail(bytes); }

void record(std::string_view bytes) {
  if (const auto read = fuzz::readsBack<InstalledToolchain::Record>(bytes)) (void)recordText(*read);
}

void addon(std::string_view bytes) { (void)decodeJsonText<OpenXC7Addon>(bytes); }
void inventory(std::string_view bytes) { (void)decodeJsonText<PartInventory>(bytes); }

void names(std::string_view bytes) {
  (void)Changelog::normalizeBuild(bytes);
  (void)Changelog::deviceKey(bytes);
  (void)PartInventory::isPlainName(bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::dispatch(data, size, std::array<fuzz::Parser, 8>{changelogIndex, qualities, history, buildDetail, record,
                                                                 addon, inventory, names});
}
