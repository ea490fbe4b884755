// The application object every widget test needs, made once per test
// process on the offscreen platform (the shared test main has pointed the
// user folders at a temporary one already).
#include "shell/Application.hpp"

#include <gtest/gtest.h>

#include <QApplication>

#include <chrono>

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

const auto* registered = ::testing::AddGlobalTestEnvironment(new ApplicationEnvironment);

}  // namespace
