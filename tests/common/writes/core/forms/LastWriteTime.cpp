// A file's time set by its path, beside the time read.
#include <filesystem>

void lastWriteTime(const std::filesystem::path& p, std::filesystem::file_time_type t) {
  std::filesystem::last_write_time(p, t);  // flagged: std::filesystem::last_write_time by a path
  std::error_code ignored;
  last_write_time(p, t, ignored);  // flagged: std::filesystem::last_write_time by a path
  (void)std::filesystem::last_write_time(p);
}
