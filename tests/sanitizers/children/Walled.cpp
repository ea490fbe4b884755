// A program of a sanitizer build that runs the programs its arguments name
// ("PROGRAM [ARGUMENT...]", several parted by "--") one after the other,
// each behind a write wall, as every tool of a project runs, their output
// discarded, and ends with status 0 whatever they did: a report of each
// program's must still reach the wrapper's folder, though every walled run
// is process 2 of a namespace of its own.
#include "tools/Runner.hpp"
#include "tools/WriteWall.hpp"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  const char* temporary = std::getenv("TMPDIR");
  std::string folder = std::string(temporary && *temporary ? temporary : "/tmp") + "/quarnel-walled-XXXXXX";
  if (!::mkdtemp(folder.data())) return 2;
  bool started = true;
  for (int first = 1; first < argc;) {
    int last = first;
    while (last < argc && std::string_view(argv[last]) != "--") ++last;
    quarnel::Runner::Request request;
    request.executable = argv[first];
    request.arguments.assign(argv + first + 1, argv + last);
    request.writeWall = quarnel::WriteWall::within(folder);
    started = quarnel::Runner::run(request, nullptr).has_value() && started;
    first = last + 1;
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return started ? 0 : 2;
}
