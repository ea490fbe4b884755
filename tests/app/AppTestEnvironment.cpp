// The application object every widget test needs, made once per test
// process on the offscreen platform (the shared test main has pointed the
// user folders at a temporary one already).
#include "agent/AgentSetup.hpp"
#include "shell/Application.hpp"
#include "support/UnfocusedWheelFilter.hpp"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <chrono>

#include <cstdio>
#include <cstdlib>

namespace {

class ApplicationEnvironment final : public ::testing::Environment {
 public:
  void SetUp() override {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "app_tests";
    static char* argv[] = {name, nullptr};
    app_ = new QApplication(argc, argv);
    // The rule every window of the application follows from its launch.
    quarnel::UnfocusedWheelFilter::install();
  }
  void TearDown() override {
    // The shared models' threads end and are joined as when the
    // application quits, not left running while the process exits.
    quarnel::Application::stopSharedWork(std::chrono::seconds(10));
    delete app_;
    app_ = nullptr;
  }

 private:
  QApplication* app_ = nullptr;
};

// The agent's set-up is the application's, shared by every test of the
// process: a test that sets its readiness, or shows a view that looks for
// the CLI, would hand the next test a CLI found missing. Each test ends
// with the set-up as it began, once any look it started has answered.
class AgentSetupRestore final : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override {
    auto& setup = quarnel::Application::agentSetup();
    readiness_ = setup.readiness.get();
    checked_ = setup.hasChecked.get();
  }
  void OnTestEnd(const ::testing::TestInfo& test) override {
    auto& setup = quarnel::Application::agentSetup();
    if (!QTest::qWaitFor([&] { return !setup.isChecking.get(); }, 20000))
      std::fprintf(stderr, "%s.%s left a look for the agent's CLI running.\n", test.test_suite_name(), test.name());
    setup.readiness.set(readiness_);
    setup.hasChecked.set(checked_);
  }

 private:
  quarnel::AgentSetup::Readiness readiness_;
  bool checked_ = false;
};

const auto* registered = ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);
const auto* restoring = [] {
  auto* listener = new AgentSetupRestore;
  ::testing::UnitTest::GetInstance()->listeners().Append(listener);
  return listener;
}();

}  // namespace
