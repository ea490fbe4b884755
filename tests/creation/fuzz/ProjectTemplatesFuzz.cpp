// Fuzz target: a project template in a pack, with any manifest beside the
// shipped Blinky's design or any design text beside its manifest, loads
// as templates or a failure, and what loads renders for the iCEstick as a
// project's files or a failure. The first byte picks which.

#include "boards/BoardDefinition.hpp"
#include "common/FuzzInput.hpp"
#include "creation/LoadedTemplate.hpp"
#include "creation/TemplateRenderer.hpp"
#include "support/Files.hpp"
#include "support/UserFolders.hpp"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace quarnel;

namespace {

const std::filesystem::path shipped = resourcesFolder() / "packs" / "quarnel.boards";

std::string shippedFile(const std::filesystem::path& path) {
  auto text = readFile(shipped / path);
  if (!text) std::abort();
  return std::move(*text);
}

const BoardDefinition& board() {
  static const BoardDefinition made = [] {
    auto loaded = BoardDefinition::load(shippedFile("boards/icestick.fpgaboard"));
    if (!loaded) std::abort();
    return std::move(*loaded);
  }();
  return made;
}

void render(const std::string& manifest, const std::string& design) {
  Pack pack;
  pack.manifest.id = "quarnel.boards";
  pack.contents["templates/blinky/template.json"] = manifest;
  pack.contents["templates/blinky/files/src/top.v"] = design;
  const auto templates = LoadedTemplate::templates(pack);
  if (!templates) return (void)templates.error().text();
  for (const auto& loaded : *templates) {
    (void)TemplateRenderer::missingUses(loaded.manifest, board());
    const auto rendered = TemplateRenderer::render(loaded, board(), ConstraintFormat::pcf, "Blinky", {{"clk", {12.0}}});
    if (!rendered) (void)rendered.error().text();
  }
}

void manifest(std::string_view bytes) {
  static const std::string design = shippedFile("templates/blinky/files/src/top.v");
  render(std::string(bytes), design);
}

void design(std::string_view bytes) {
  static const std::string manifest = shippedFile("templates/blinky/template.json");
  render(manifest, std::string(bytes));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::dispatch(data, size, std::array<fuzz::Parser, 2>{manifest, design});
}
