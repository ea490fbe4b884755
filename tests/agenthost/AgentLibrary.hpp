#pragma once
// The library the agent tools are tested with: the shipped cores and a
// pack with one GPL core, whose add needs the user's consent.

#include "library/CoreLibrary.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace quarnel::test {

/// The shipped cores and a pack with one GPL core.
inline std::shared_ptr<const CoreLibrary> agentLibrary() {
  auto shipped = PackLoader::load(std::filesystem::path(QUARNEL_SOURCE_RESOURCES) / "packs" / "quarnel.cores");
  EXPECT_TRUE(shipped);
  Pack gpl{{1, "acme.gpl", "GPL cores", "1.0", PackType::library, {}, {}, {}}, {}, {}};
  gpl.contents["cores/gpl_blinker/core.json"] =
      R"({"schema": 1, "id": "gpl_blinker", "version": "2.1", "name": "GPL blinker", "description": "Blinks.",
          "licence": "GPL-3.0-or-later", "top": "gpl_blinker", "ports": [{"name": "clk", "dir": "in"}]})";
  gpl.contents["cores/gpl_blinker/rtl/gpl_blinker.v"] = "module gpl_blinker(input clk);\nendmodule\n";
  gpl.contents["cores/gpl_blinker/tb/gpl_blinker_tb.v"] = "module gpl_blinker_tb;\nendmodule\n";
  auto library = CoreLibrary::build({*shipped, gpl});
  EXPECT_TRUE(library.problems.empty());
  return std::make_shared<const CoreLibrary>(std::move(library));
}

}  // namespace quarnel::test
