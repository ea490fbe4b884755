/*
 * Builds the part models of a schematic from the cores' manifests. For each core with a schematic
 * member it resolves the part pins to core ports and their directions, then files a model under
 * each part key the core names.
 */
#include "library/CoreLibrary.hpp"

namespace quarnel {

namespace {

SchematicPartModel::Direction modelDirection(CoreManifest::Port::Direction direction) {
  switch (direction) {
    case CoreManifest::Port::Direction::in: return SchematicPartModel::Direction::input;
    case CoreManifest::Port::Direction::out: return SchematicPartModel::Direction::output;
    case CoreManifest::Port::Direction::inout: return SchematicPartModel::Direction::bidirectional;
  }
  // Reached only by a value outside the enumerators, since the switch names all three.
  return SchematicPartModel::Direction::input;
}

}  // namespace

SchematicModels CoreLibrary::schematicModels(const std::vector<LibraryCore>& cores) {
  SchematicModels models;
  for (const auto& core : cores) {
    const auto& manifest = core.manifest;
    if (!manifest.schematic) continue;
    const auto& package = *manifest.schematic;
    std::map<std::string, SchematicPartModel::Port> pins;
    for (const auto& [pin, portName] : package.pins) {
      const auto port = std::ranges::find(manifest.ports, portName, &CoreManifest::Port::name);
      // A pin whose port the manifest doesn't list is left out of the model; a core that passed
      // LibraryCore::checkPorts has no such pin.
      if (port != manifest.ports.end()) pins.emplace(pin, SchematicPartModel::Port{portName, modelDirection(port->dir)});
    }
    // The models of one core differ in their key alone. try_emplace leaves a key that is already
    // there untouched, so the order of the cores decides.
    for (const auto& key : package.parts)
      models.try_emplace(key, SchematicPartModel{key, manifest.top, pins, package.clocks.value_or(std::vector<std::string>{}),
                                                 package.asyncInputs.value_or(std::vector<std::string>{}),
                                                 package.oneShot});
  }
  return models;
}

}  // namespace quarnel
