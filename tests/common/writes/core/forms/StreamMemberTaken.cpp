// A stream's open taken by its address and called through it, beside
// members taken so that open nothing.
#include <filesystem>
#include <fstream>
#include <functional>

void streamMemberTaken(const std::filesystem::path& p) {
  void (std::ofstream::*open)(const std::string&, std::ios_base::openmode) = &std::ofstream::open;  // flagged: taken
  std::ofstream out;
  (out.*open)(p.string(), std::ios::out);
  using PathOpen = void (std::fstream::*)(const std::filesystem::path&, std::ios_base::openmode);
  std::fstream both;
  std::invoke(static_cast<PathOpen>(&std::fstream::open), both, p, std::ios::in);  // flagged: taken by its address
  bool (std::ofstream::*isOpen)() const = &std::ofstream::is_open;
  void (std::ofstream::*close)() = &std::ofstream::close;
  (void)(out.*isOpen)();
  (out.*close)();
}
