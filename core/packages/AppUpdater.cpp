/*
 * Publishes the course of an update check through state: check() sets Checking, hands the feed
 * query to tasks_, and the result callback sets the outcome. While Checking stands canCheck() is
 * false, so a second call does nothing.
 */
#include "packages/AppUpdater.hpp"

namespace quarnel {

AppUpdater::AppUpdater(Executor& mainThread, std::optional<std::string> feed, std::string runningVersion,
                       AppUpdateCheck::Fetcher fetch)
    : state(feed ? State{Idle{}} : State{Unavailable{std::string(devReason)}}),
      feed_(std::move(feed)),
      running_(std::move(runningVersion)),
      fetch_(std::move(fetch)),
      tasks_(mainThread) {}

std::optional<std::string> AppUpdater::feedOf(const BuildInfo& build, bool testEnvironment) {
  if (testEnvironment) return std::nullopt;
  return BuildInfo::appcastURL(build.channel);
}

void AppUpdater::check() {
  if (!canCheck()) return;
  state.set(Checking{});
  // The work lambda holds its own copies of feed, version and fetcher and so reads no member from
  // the worker thread.
  tasks_.start(
      [feed = *feed_, running = running_, fetch = fetch_](std::stop_token stop) {
        return AppUpdateCheck::check(feed, running, fetch, stop);
      },
      [this](std::expected<std::optional<AppUpdateCheck::Release>, AppUpdateCheck::Failure> result) {
        if (!result) state.set(Failed{result.error().message()});
        else if (*result) state.set(Available{**result});
        else state.set(UpToDate{});
      });
}

}  // namespace quarnel
