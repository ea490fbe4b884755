#pragma once
// The real agent CLI, installed from npm at the version pinned in
// tests/agent/real/cli into the build tree, and the fake model API it is
// pointed at. Shared by the core tests and the window tests; both install
// into the one build folder under one lock.

#include "common/TestSupport.hpp"
#include "support/Files.hpp"
#include "tools/Runner.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace quarnel::test {

inline const std::filesystem::path realAgentFolder = std::string(QUARNEL_TESTS_DIR) + "/agent/real";

/// The pinned CLI's executable, installed on first use; none without node,
/// npm or the package.
inline std::optional<std::filesystem::path> realAgentCLI() {
  namespace fs = std::filesystem;
  using namespace std::chrono_literals;
  static const std::optional<fs::path> installed = []() -> std::optional<fs::path> {
    const fs::path source = QUARNEL_AGENT_CLI_SOURCE;
    const fs::path folder = QUARNEL_AGENT_CLI_FOLDER;
    const fs::path claude = folder / "node_modules/@anthropic-ai/claude-code/bin/claude.exe";
    const auto npm = programPath("npm");
    if (!npm || !programPath("node")) return std::nullopt;
    std::error_code error;
    fs::create_directories(folder, error);
    // Test processes run side by side; one installs.
    const int lock = ::open((folder / ".install.lock").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    if (lock < 0) return std::nullopt;
    ::flock(lock, LOCK_EX);
    struct Unlock {
      int fd;
      ~Unlock() { ::close(fd); }
    } unlock{lock};
    const auto install = [&] {
      for (const char* file : {"package.json", "package-lock.json"})
        fs::copy_file(source / file, folder / file, fs::copy_options::overwrite_existing, error);
      Collector output;
      Runner::Request request{*npm, {"ci", "--no-audit", "--no-fund"}, folder, {}, {}, 120s, std::nullopt};
      const auto run = Runner::run(request, output.handler());
      return run && run->succeeded();
    };
    const bool current = readFile(source / "package-lock.json") == readFile(folder / "package-lock.json") &&
                         fs::exists(claude);
    if (!current && !install()) return std::nullopt;
    auto version = Runner::capture(claude, {"--version"});
    // npm leaves an optional package it couldn't fetch (a full disk, a lost
    // download) without failing, and the CLI's stand-in that says so in its
    // place: an install that doesn't run is made again once.
    if (!version && current && install()) version = Runner::capture(claude, {"--version"});
    if (!version) return std::nullopt;
    std::ofstream(folder / "installed-version.txt") << *version << "\n";
    return claude;
  }();
  return installed;
}

/// Why realAgentCLI() found none.
inline std::string agentCLIMissing() {
  const auto missing = missingPrograms({"node", "npm"});
  return missing.empty() ? "npm could not install the agent CLI pinned in tests/agent/real/cli." : missing;
}

/// What the CLI runs with: a home of its own and the fake API at `port`.
/// `bin` comes first on PATH.
inline std::map<std::string, std::string> realAgentEnvironment(const std::filesystem::path& home,
                                                               const std::filesystem::path& bin, int port) {
  return {{"HOME", home.string()},
          {"ANTHROPIC_API_KEY", "dummy"},
          {"ANTHROPIC_BASE_URL", "http://127.0.0.1:" + std::to_string(port)},
          {"CLAUDE_CODE_DISABLE_NONESSENTIAL_TRAFFIC", "1"},
          {"PATH", bin.string() + ":/usr/local/bin:/usr/bin:/bin"}};
}

/// The fake model API: a node script on 127.0.0.1 that prints its port
/// first and answers with the scripted turn named `script`; it says "saw
/// the marker" for each request that holds `marker`, when one is given.
class FakeModelAPI {
 public:
  explicit FakeModelAPI(const std::filesystem::path& writePath, std::string script = "turn", std::string marker = {}) {
    using namespace std::chrono_literals;
    Runner::Request request{*programPath("node"), {(realAgentFolder / "fake-model-api.mjs").string()}, std::nullopt,
                            {{"FAKE_WRITE_PATH", writePath.string()}, {"FAKE_SCRIPT", script}, {"FAKE_MARKER", marker}},
                            {}, std::nullopt, std::nullopt};
    auto started = Runner::start(request, [this](const Runner::Line& line) {
      std::scoped_lock lock(mutex_);
      if (line.stream != Runner::Stream::standardOutput) return;
      if (!announced_) {
        announced_ = true;
        port_.set_value(std::atoi(line.text.c_str()));
      } else {
        said_ += line.text + "\n";
      }
    });
    if (!started) return;
    process_.emplace(*started);
    auto future = port_.get_future();
    if (future.wait_for(10s) == std::future_status::ready) port = future.get();
  }
  ~FakeModelAPI() {
    if (!process_) return;
    process_->stop();
    process_->finish();
  }
  FakeModelAPI(const FakeModelAPI&) = delete;
  FakeModelAPI& operator=(const FakeModelAPI&) = delete;

  /// The lines the script printed after its port, one per request it answered.
  std::string said() const {
    std::scoped_lock lock(mutex_);
    return said_;
  }

  int port = 0;

 private:
  mutable std::mutex mutex_;
  bool announced_ = false;
  std::string said_;
  std::promise<int> port_;
  std::optional<Runner::Process> process_;
};

}  // namespace quarnel::test
