/*
 * Makes the library in memory, deriving each core's fields from its index alone, so that the same
 * count yields the same library in each benchmark that uses it.
 */
#pragma once
// A library of 2,000 cores as a large set of installed packs would give:
// names, descriptions, keywords, a licence, a few files each and, on every
// tenth core, a translation.

#include "library/CoreLibrary.hpp"

#include <fmt/format.h>

namespace quarnel::bench {

// Several remainders of the index vary the data independently. Core 42 becomes i2c_0042 with
// licence CC0-1.0, keyword bus0, an ice40 result (42 % 3 is 0) and no translation.
inline CoreLibrary largeLibrary(int count = 2000) {
  static const char* kinds[] = {"uart", "spi", "i2c", "fifo", "pwm", "timer", "crc", "dma", "vga", "sdram"};
  static const char* licences[] = {"MIT", "Apache-2.0", "CC0-1.0", "LGPL-2.1-only", "GPL-3.0-or-later"};
  CoreLibrary library;
  library.cores.reserve(std::size_t(count));
  for (int i = 0; i < count; ++i) {
    LibraryCore core;
    const std::string kind = kinds[i % 10];
    auto& m = core.manifest;
    m.id = fmt::format("{}_{:04}", kind, i);
    m.version = "1.0.0";
    m.name = fmt::format("{} controller {}", kind, i);
    m.description = fmt::format("A {} block with configurable width, tested on several families. Variant {}.", kind, i);
    m.licence = licences[i % 5];
    // The top, the module in the rtl file and the entry in modules all use the id, so they must
    // change together.
    m.top = m.id;
    m.keywords = std::vector<std::string>{kind, "peripheral", fmt::format("bus{}", i % 7)};
    m.ports = {{"clk", CoreManifest::Port::Direction::in, std::nullopt, std::nullopt},
               {"data", CoreManifest::Port::Direction::out, 8, "The byte."}};
    if (i % 3 == 0) m.families = std::map<std::string, CoreManifest::FamilyResult>{{"ice40", {true, {}, {}, 120.0}}};
    // The kinds also repeat every ten cores, so the translated ones are all of kind uart: 200 of
    // the default 2,000.
    if (i % 10 == 0)
      m.localized = std::map<std::string, CoreManifest::LocalizedText>{
          {"de", {fmt::format("{}-Steuerung {}", kind, i), "Ein Baustein mit einstellbarer Breite."}}};
    // A hundred cores share a pack, which makes 20 packs for 2,000 cores.
    core.packID = fmt::format("bench.pack{}", i / 100);
    core.packVersion = "1.0";
    core.files["rtl/" + m.id + ".v"] = "module " + m.id + "(input clk, output [7:0] data);\nendmodule\n";
    core.files["tb/" + m.id + "_tb.v"] = "module " + m.id + "_tb;\nendmodule\n";
    core.modules = {m.id};
    library.cores.push_back(std::move(core));
  }
  return library;
}

}  // namespace quarnel::bench
