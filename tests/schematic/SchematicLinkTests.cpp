/*
 * Checks the JSON form of SchematicLink in both directions, including which keys may be missing.
 */
#include "schematic/SchematicLink.hpp"

#include <gtest/gtest.h>

namespace quarnel {
namespace {

TEST(SchematicLink, RoundTripsAndKeepsTheImportTimeAsWritten) {
  // The import time is held as text, so the date strategy passed to encodeJson must leave it
  // alone.
  const SchematicLink link{"hw/counter.kicad_sch", "counter", "src/schematic/counter.v",
                           "2026-01-31T23:59:58Z"};
  const Json json = encodeJson(link, DateStrategy::deferredToDate);
  EXPECT_EQ(json, Json::parse(R"({"path": "hw/counter.kicad_sch", "module": "counter",
    "file": "src/schematic/counter.v", "lastImport": "2026-01-31T23:59:58Z"})"));
  EXPECT_EQ(decodeJsonText<SchematicLink>(json.dump()).value(), link);
}

TEST(SchematicLink, ImportTimeMayBeMissingAndIsThenLeftOut) {
  // An explicit null reads the same as a missing key, and writing the link back leaves the key
  // out.
  const auto link = decodeJsonText<SchematicLink>(
      R"({"path": "/Users/ann/boards/io.kicad_sch", "module": "io", "file": "src/schematic/io.v", "lastImport": null})");
  ASSERT_TRUE(link);
  EXPECT_EQ(link->lastImport, std::nullopt);
  EXPECT_EQ(encodeJson(*link), Json::parse(R"({"path": "/Users/ann/boards/io.kicad_sch", "module": "io",
    "file": "src/schematic/io.v"})"));
}

TEST(SchematicLink, PathModuleAndFileAreRequiredTexts) {
  // The first three texts each lack one required key; the last two have a value of the wrong type.
  // lastImport may be missing, but a number is refused.
  for (const char* text : {
           R"({"module": "m", "file": "f"})",
           R"({"path": "p", "file": "f"})",
           R"({"path": "p", "module": "m"})",
           R"({"path": "p", "module": "m", "file": "f", "lastImport": 790000000})",
           R"({"path": ["p"], "module": "m", "file": "f"})",
       })
    EXPECT_FALSE(decodeJsonText<SchematicLink>(text)) << text;
}

}  // namespace
}  // namespace quarnel
