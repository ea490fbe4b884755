// A program of the address build that runs the program its arguments name
// behind a write wall, as every tool of a project runs, its output
// discarded, and ends with status 0 whatever that program did: a report of
// the program's must still reach the wrapper's folder.
#include "tools/Runner.hpp"
#include "tools/WriteWall.hpp"

#include <cstdlib>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const char* temporary = std::getenv("TMPDIR");
  std::string folder = std::string(temporary && *temporary ? temporary : "/tmp") + "/quarnel-walled-XXXXXX";
  if (!::mkdtemp(folder.data())) return 2;
  quarnel::Runner::Request request;
  request.executable = argv[1];
  request.arguments.assign(argv + 2, argv + argc);
  request.writeWall = quarnel::WriteWall::within(folder);
  const bool started = quarnel::Runner::run(request, nullptr).has_value();
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return started ? 0 : 2;
}
