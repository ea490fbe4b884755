#include "mcp/NodeClient.hpp"

#include "common/TestSupport.hpp"
#include "support/Files.hpp"
#include "tools/Runner.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace quarnel::test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

bool prepareNodeClient(const fs::path& source, const fs::path& folder) {
  const auto npm = programPath("npm");
  if (!npm || !programPath("node")) return false;
  fs::create_directories(folder);
  // CTest runs tests as processes side by side; one installs while the
  // others wait.
  const int lock = ::open((folder / ".install.lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
  ::flock(lock, LOCK_EX);
  struct Unlock {
    int fd;
    ~Unlock() { ::close(fd); }
  } unlock{lock};
  const bool installed = fs::exists(folder / "node_modules" / "@modelcontextprotocol" / "sdk") &&
                         readFile(source / "package-lock.json") == readFile(folder / "package-lock.json");
  if (!installed) {
    for (const char* file : {"package.json", "package-lock.json"})
      fs::copy_file(source / file, folder / file, fs::copy_options::overwrite_existing);
    auto ran = Runner::run(Runner::Request{.executable = *npm, .arguments = {"ci", "--no-audit", "--no-fund"},
                                           .workingDirectory = folder, .timeout = 300s},
                           [](const Runner::Line&) {});
    if (!ran || !ran->succeeded()) return false;
  }
  // ES modules find their packages next to the script, so the scripts run
  // from the folder that holds node_modules. Another test may be running a
  // script right now: one that changed is replaced whole, never rewritten
  // in place.
  for (const auto& entry : fs::directory_iterator(source)) {
    const auto extension = entry.path().extension();
    if (extension != ".mjs" && extension != ".py") continue;
    const auto script = readFile(entry.path());
    const auto target = folder / entry.path().filename();
    if (script && readFile(target) != script && !writeFileAtomically(target, *script)) return false;
  }
  return true;
}

}  // namespace quarnel::test
