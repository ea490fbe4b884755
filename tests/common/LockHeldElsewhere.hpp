#pragma once
// Another process holding an flock on a file: flock(1) with a sleep, started
// and waited for until the system lists its lock. Needs "flock" installed.

#include "common/TestSupport.hpp"
#include "support/LockHolder.hpp"
#include "tools/Runner.hpp"

#include <chrono>
#include <expected>
#include <filesystem>
#include <thread>

namespace quarnel::test {

/// The holder, to be stopped and finished by the test; an error when flock
/// can't be started.
inline std::expected<Runner::Process, Runner::Failure> holdLockElsewhere(const std::filesystem::path& file) {
  std::filesystem::create_directories(file.parent_path());
  auto child = Runner::start(
      Runner::Request{.executable = programPath("flock").value_or("flock"), .arguments = {file.string(), "sleep", "30"}},
      [](const Runner::Line&) {});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (child && !LockHolder::of(file) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return child;
}

}  // namespace quarnel::test
