// The standard file streams and C streams, by the mode they open in.
#include <cstdio>
#include <filesystem>
#include <fstream>

void streams(const std::filesystem::path& p) {
  std::ofstream log(p);  // flagged: std::ofstream opened for writing
  std::fstream both(p);  // flagged: std::fstream opened for writing
  std::ifstream in(p);
  std::ifstream updated(p, std::ios::in | std::ios::out);  // flagged: std::ifstream opened for writing
  std::ofstream later;
  later.open(p, std::ios::app);  // flagged: std::ofstream opened for writing
  std::filebuf buffer;
  buffer.open(p, std::ios::in);
  std::fclose(std::fopen(p.c_str(), "a"));  // flagged: fopen() of a path for writing
  std::fclose(std::fopen(p.c_str(), "rb"));
}
