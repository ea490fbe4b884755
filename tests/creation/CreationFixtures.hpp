#pragma once
// Small packs, boards and templates for the tests of new projects.

#include "boards/BoardDefinition.hpp"
#include "packs/PackLoader.hpp"
#include "creation/LoadedTemplate.hpp"

#include <map>
#include <string>
#include <utility>

namespace quarnel::test {

inline Pack packOf(std::string id, std::map<std::string, std::string> contents) {
  Pack pack;
  pack.manifest.id = std::move(id);
  pack.manifest.name = pack.manifest.id;
  pack.manifest.version = "1.0.0";
  pack.contents = std::move(contents);
  return pack;
}

/// A template manifest's text with the given id, name and extra keys.
inline std::string manifestText(const std::string& id, const std::string& name, const std::string& extra = "") {
  return R"({"schema": 1, "id": ")" + id + R"(", "name": ")" + name + R"(", "description": "d", "uses": ["clk"])" +
         (extra.empty() ? "" : ", " + extra) + "}";
}

/// An iCEstick-like board: "clk" at 12 MHz and the given LEDs, UART and buttons.
inline BoardDefinition stickBoard(int leds = 5, bool uart = false, int buttons = 0) {
  BoardDefinition board;
  board.id = "acme.stick";
  board.name = "Acme Stick";
  board.vendor = "Acme";
  board.target = {"ice40", "hx1k", "tq144", std::nullopt};
  board.clocks = {BoardClock{.name = "clk", .pin = "21", .frequencyMHz = 12}};
  const char* ledPins[] = {"99", "98", "97", "96", "95"};
  for (int i = 0; i < leds; ++i)
    board.signals.push_back({.name = "led[" + std::to_string(i) + "]", .pin = ledPins[i], .group = "LEDs"});
  if (uart) {
    board.signals.push_back({.name = "uart_tx", .pin = "8"});
    board.signals.push_back({.name = "uart_rx", .pin = "9"});
  }
  const char* buttonPins[] = {"78", "79", "80"};
  for (int i = 0; i < buttons; ++i)
    board.signals.push_back({.name = "btn[" + std::to_string(i) + "]", .pin = buttonPins[i], .activeLow = true});
  return board;
}

/// A loaded template of its own with the given files.
inline LoadedTemplate loadedTemplate(ProjectTemplate manifest, std::map<std::string, std::string> files) {
  return LoadedTemplate{std::move(manifest), "test.pack", std::move(files), {}};
}

inline ProjectTemplate manifestWith(std::string id, std::vector<TemplateUse> uses) {
  ProjectTemplate manifest;
  manifest.id = id;
  manifest.name = std::move(id);
  manifest.description = "d";
  manifest.uses = std::move(uses);
  return manifest;
}

}  // namespace quarnel::test
