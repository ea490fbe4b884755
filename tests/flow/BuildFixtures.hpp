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

}  // namespace quarnel::test

namespace quarnel {
/// Records print as their JSON form in test failures.
template <class T>
  requires requires(JsonOut& out, const T& value) { writeJson(out, value); }
void PrintTo(const T& value, std::ostream* os) {
  *os << encodeJson(value).dump();
}
}  // namespace quarnel
