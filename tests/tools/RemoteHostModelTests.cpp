/*
 * Drives a host model through a probe the tests hold open, so that a check can be seen running,
 * finished, failed and dropped without any ssh. The probe notes each host it is asked for, then
 * waits for an answer or a stop. Its result reaches the model only when the manual executor is
 * run, by settle or by runPending, so checkState changes at points the test chooses.
 */
#include "tools/RemoteHostModel.hpp"

#include "common/TestSupport.hpp"
#include "support/SettingsStore.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace quarnel {
namespace {

using namespace std::chrono_literals;
using Result = std::expected<RemoteHost::Status, RemoteHost::Failure>;

// A probe that answers only when the test says so, or ends on a stop.
struct HeldProbe {
  std::mutex mutex;
  std::vector<std::string> asked;
  // Probes that saw a stop request, whether or not an answer had been allowed too.
  std::atomic<int> stopped = 0;
  std::atomic<bool> answer = false;

  // The callable keeps a pointer to this object, so the object must outlive the model: the tests
  // declare it first.
  RemoteHostModel::Probe probe() {
    return [this](const RemoteHost& host, std::stop_token stop) -> Result {
      {
        // Held for the note alone; held through the wait, it would block askedCount until the
        // probe ended.
        const std::lock_guard lock(mutex);
        asked.push_back(host.host);
      }
      // A probe nobody answers or stops gives its result after 20 s instead of hanging the test
      // program.
      const auto deadline = std::chrono::steady_clock::now() + 20s;
      while (!answer && !stop.stop_requested() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(1ms);
      if (stop.stop_requested()) ++stopped;
      // The host name is left empty here, yet the test expects "dark" in the message: the model
      // has to fill it in.
      if (host.host == "dark") return std::unexpected(RemoteHost::Failure{RemoteHost::Failure::NotAuthorized{}, ""});
      return RemoteHost::Status{"v2026.1", std::nullopt, std::nullopt};
    };
  }
  std::size_t askedCount() {
    const std::lock_guard lock(mutex);
    return asked.size();
  }
};

// Tests the condition before running the queue, so work may still be queued when it returns true;
// false after 10 s.
template <class Done>
bool settle(ManualExecutor& main, Done done) {
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    main.runPending();
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(RemoteHostModel, ChangesAreStoredAndAnEqualHostLeavesTheCheckAlone) {
  test::TempFolder folder;
  SettingsStore store(folder.path() / "settings.json");
  store.setValue("vivadoHost", Json{{"host", "box"}});
  ManualExecutor main;
  HeldProbe held;
  held.answer = true;
  RemoteHostModel model(main, &store, held.probe());
  ASSERT_EQ(model.host.get(), RemoteHost{"box"}) << "folders and work root take their defaults";

  model.check();
  // Even a probe that has already answered shows as Checking, since its result still waits in
  // main's queue.
  EXPECT_EQ(model.checkState.get(), RemoteHostModel::CheckState{RemoteHostModel::Checking{}});
  ASSERT_TRUE(settle(main, [&] { return std::holds_alternative<RemoteHost::Status>(model.checkState.get()); }));
  model.setHost(RemoteHost{"box"});
  EXPECT_TRUE(std::holds_alternative<RemoteHost::Status>(model.checkState.get())) << "nothing changed";

  model.setHost(RemoteHost{"me@other", "/v", "/q"});
  EXPECT_EQ(model.checkState.get(), RemoteHostModel::CheckState{RemoteHostModel::Unchecked{}});
  EXPECT_EQ(RemoteHost::load(store), (RemoteHost{"me@other", "/v", "/q"}));
  model.setHost(std::nullopt);
  EXPECT_FALSE(store.get<Json>("vivadoHost")) << "no host: the key goes";

  // A host that fails validation is never probed.
  model.setHost(RemoteHost{"-oProxyCommand=evil"});
  model.check();
  EXPECT_EQ(model.checkState.get(), RemoteHostModel::CheckState{RemoteHostModel::Unchecked{}});
  EXPECT_EQ(held.askedCount(), 1u);

  // A failure names the host the model holds.
  model.setHost(RemoteHost{"dark"});
  model.check();
  ASSERT_TRUE(settle(main, [&] { return std::holds_alternative<RemoteHost::Failure>(model.checkState.get()); }));
  EXPECT_NE(std::get<RemoteHost::Failure>(model.checkState.get()).message().find("dark refused the login"),
            std::string::npos);
}

TEST(RemoteHostModel, ANewerCheckOrAHostChangeEndsTheRunningCheck) {
  ManualExecutor main;
  HeldProbe held;
  RemoteHostModel model(main, nullptr, held.probe());
  model.setHost(RemoteHost{"box"});
  model.check();
  ASSERT_TRUE(settle(main, [&] { return held.askedCount() == 1; }));
  model.check();
  // answer stays false, so only a stop can end the first probe within settle's 10 s.
  ASSERT_TRUE(settle(main, [&] { return held.stopped == 1 && held.askedCount() == 2; }))
      << "the first check's ssh is ended";

  model.setHost(RemoteHost{"elsewhere"});
  ASSERT_TRUE(settle(main, [&] { return held.stopped == 2; }));
  // Delivers whatever the stopped probes posted; both return a Status, which would show here if it
  // were accepted.
  main.runPending();
  EXPECT_EQ(model.checkState.get(), RemoteHostModel::CheckState{RemoteHostModel::Unchecked{}})
      << "the old host's answer is dropped";
  EXPECT_TRUE(model.stopWork(10s));
}

}  // namespace
}  // namespace quarnel
