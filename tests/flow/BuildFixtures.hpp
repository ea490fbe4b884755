#pragma once
// Output captured from the real tools on a small counter for hx1k tq144.

#include "support/Json.hpp"

#include <filesystem>
#include <ostream>
#include <fstream>
#include <sstream>
#include <string>

namespace quarnel::test {

inline std::filesystem::path buildFixtures() {
  return std::filesystem::path(QUARNEL_TESTS_DIR) / "flow" / "fixtures";
}

inline std::string buildFixture(const std::string& name) {
  std::ifstream in(buildFixtures() / name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The iCEstick's pins for a counter on five LEDs: an HX1K in the TQ144
// package with its 12 MHz clock.
inline constexpr const char* icestickPins =
    "set_io clk 21\nset_io led[0] 99\nset_io led[1] 98\nset_io led[2] 97\nset_io led[3] 96\nset_io led[4] 95\n";

// A top `top` whose `instances` leaves sit on nets it never declares, each
// a warning of its own (the names differ in letters, not numbers), and whose
// one instance of the module `nowhere`, which no source declares, fails
// the synthesis after them all.
inline std::string missingModuleAfterWarnings(int instances) {
  std::string text = "module leaf(input a, output y);\n  assign y = ~a;\nendmodule\n\n"
                     "module top(input clk, output led);\n";
  for (int i = 0; i < instances; ++i) {
    std::string net = "w_";
    for (int n = i; n > 0 || net.size() == 2; n /= 26) net += char('a' + n % 26);
    text += "  leaf u" + std::to_string(i) + "(.a(" + net + "), .y());\n";
  }
  return text + "  nowhere u_missing(.a(clk), .y(led));\nendmodule\n";
}

}  // namespace quarnel::test

namespace quarnel {
/// Records print as their JSON form in test failures.
template <class T>
  requires requires(JsonOut& out, const T& value) { writeJson(out, value); }
void PrintTo(const T& value, std::ostream* os) {
  *os << encodeJson(value).dump();
}
}  // namespace quarnel
