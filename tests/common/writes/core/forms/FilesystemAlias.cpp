// std::filesystem's changes through another alias, a using-declaration and
// argument-dependent lookup.
#include <algorithm>
#include <filesystem>
#include <vector>

namespace stdfs = std::filesystem;
using std::filesystem::remove_all;

void filesystemAlias(const stdfs::path& p, std::vector<int>& numbers) {
  stdfs::remove(p);  // flagged: std::filesystem::remove by a path
  remove_all(p);  // flagged: std::filesystem::remove_all by a path
  remove(p);  // flagged: std::filesystem::remove by a path
  create_directories(p / "a");  // flagged: std::filesystem::create_directories by a path
  numbers.erase(std::remove(numbers.begin(), numbers.end(), 3), numbers.end());
  (void)stdfs::exists(p);
  (void)is_directory(p);
}
