/*
 * Finds out in a background task whether a usable CLI exists, and publishes the answer through the
 * observed fields. The task works on copies taken when refresh is called and hands back one
 * Checked value, from which the result handler updates the fields. The verdict itself comes from
 * judge, which depends on its arguments alone, and two further functions turn that verdict into
 * text for the user. The executable and sign-in state of one check are kept as input for the next.
 */
#include "agent/AgentSetup.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <charconv>

namespace quarnel {

AgentSetup::AgentSetup(Executor& main, Resolve resolve, Probe probe)
    : AgentSetup(main, std::move(resolve), std::move(probe), Options{}) {}

AgentSetup::AgentSetup(Executor& main, Resolve resolve, Probe probe, Options options)
    : main_(main), resolve_(std::move(resolve)), probe_(std::move(probe)), options_(std::move(options)),
      tasks_(main) {
  // Filled before the first check, so canInstall can already compare a release with the copies on
  // disk.
  if (options_.store) managed.set(AgentInstaller::installed(*options_.store));
}

// Both runs are asked to stop before the members go. tasks_ is declared last and therefore
// destroyed first, while the fields its handlers use still exist.
AgentSetup::~AgentSetup() {
  if (login_) login_->process.stop();
  if (installStop_) installStop_->request_stop();
}

void AgentSetup::refresh(std::function<void()> done) {
  // Queued before the test below, so a caller that arrives during a check is told when that check
  // ends.
  if (done) waiting_.push_back(std::move(done));
  if (isChecking.get()) return;
  isChecking.set(true);
  // The task captures no `this`. The chosen path is read here, on the caller's side, and not
  // inside the task.
  tasks_.start(
      [resolve = resolve_, probe = probe_, auth = options_.auth, store = options_.store, discover = options_.discover,
       chosenPath = options_.chosenPath ? options_.chosenPath() : std::nullopt, previous = auth_,
       previousExecutable = chosen_](std::stop_token stop) {
        Checked checked;
        if (store) checked.managed = AgentInstaller::installed(*store);
        std::optional<std::string> output;
        if (discover) {
          // One managed copy is enough to drop all the others, so the choice below is made among
          // managed copies only.
          checked.installs = discover(checked.managed, stop);
          if (std::ranges::any_of(checked.installs, [](const auto& i) { return i.kind == ClaudeLocator::Kind::managed; }))
            std::erase_if(checked.installs, [](const auto& i) { return i.kind != ClaudeLocator::Kind::managed; });
          if (const auto chosen = ClaudeLocator::install(checked.installs, chosenPath)) {
            checked.executable = chosen->url;
            // The version goes back to text because judge parses text, as it does for the probe's
            // output. A copy without a version leaves `output` empty and is judged UnknownVersion.
            if (chosen->version) output = chosen->version->text();
          }
        } else {
          checked.executable = resolve();
          if (checked.executable) output = probe(*checked.executable, stop);
        }
        checked.readiness = judge(checked.executable, output);
        // Only a CLI new enough for the panel is asked whether it is signed in.
        if (auth && std::holds_alternative<Ready>(checked.readiness)) {
          checked.auth = auth(*checked.executable, stop);
          // A check that can't tell (timed out, cancelled) keeps what the
          // last one read of the same copy.
          if (!checked.auth && previousExecutable == checked.executable) checked.auth = previous;
          checked.readiness = judge(checked.executable, output, checked.auth);
        }
        return checked;
      },
      [this](Checked result) {
        // The private fields change before the observed ones, so whoever reacts to `readiness`
        // already finds the matching executable in chosenExecutable().
        chosen_ = std::move(result.executable);
        auth_ = std::move(result.auth);
        if (options_.store) managed.set(std::move(result.managed));
        installs.set(std::move(result.installs));
        readiness.set(std::move(result.readiness));
        isChecking.set(false);
        hasChecked.set(true);
        // The list is emptied before the calls, and isChecking is already false. A callback may
        // therefore call refresh: it starts a new check and queues into a new list, not the one
        // being walked.
        for (auto& done : std::exchange(waiting_, {})) done();
      });
}

std::optional<std::filesystem::path> AgentSetup::readyExecutable() const {
  if (const auto* ready = std::get_if<Ready>(&readiness.get())) return ready->executable;
  return std::nullopt;
}

// The order decides which problem is reported first: a CLI that is both too old and signed out
// gives TooOld, because the version is tested before the sign-in state.
AgentSetup::Readiness AgentSetup::judge(const std::optional<std::filesystem::path>& executable,
                                        const std::optional<std::string>& versionOutput,
                                        const std::optional<ClaudeAuthStatus>& auth) {
  if (!executable) return NotInstalled{};
  const auto version = versionOutput ? parseVersion(*versionOutput) : std::nullopt;
  if (!version) return UnknownVersion{};
  if (*version < minimum) return TooOld{*version};
  // A status that could not be read does not count as signed out.
  if (auth && !auth->signedIn) return NotSignedIn{*executable};
  return Ready{*executable, *version};
}

// The visitor needs an overload for each state, so a new alternative in Readiness doesn't compile
// until it has a sentence here and a reason in sendBlockedReason.
std::optional<std::string> AgentSetup::notReadyMessage(const Readiness& readiness) {
  struct Sentence {
    std::optional<std::string> operator()(const Checking&) const { return "Looking for Claude Code\u2026"; }
    std::optional<std::string> operator()(const NotInstalled&) const {
      return "The agent needs Claude Code. Quarnel can install Anthropic\u2019s build for you; you sign in with "
             "your own Claude account.";
    }
    std::optional<std::string> operator()(const UnknownVersion&) const {
      return "Claude Code was found, but its version couldn't be read. Check it in Terminal with \u201Cclaude "
             "--version\u201D.";
    }
    std::optional<std::string> operator()(const TooOld& old) const {
      return fmt::format("Claude Code {} is too old for the agent panel ({} or newer is needed). Install "
                         "Quarnel\u2019s copy, or update yours with \u201Cclaude update\u201D.",
                         old.version.text(), minimum.text());
    }
    std::optional<std::string> operator()(const NotSignedIn&) const {
      return "Claude Code isn't signed in. Sign in once in Terminal; Quarnel never sees your credentials.";
    }
    std::optional<std::string> operator()(const Ready&) const { return std::nullopt; }
  };
  return std::visit(Sentence{}, readiness);
}

std::optional<std::string> AgentSetup::sendBlockedReason(const Readiness& readiness) {
  struct Reason {
    std::optional<std::string> operator()(const Checking&) const { return "Looking for Claude Code\u2026"; }
    std::optional<std::string> operator()(const NotInstalled&) const { return "Claude Code isn\u2019t installed"; }
    std::optional<std::string> operator()(const UnknownVersion&) const {
      return "Claude Code\u2019s version is unknown";
    }
    std::optional<std::string> operator()(const TooOld&) const { return "Claude Code is too old"; }
    std::optional<std::string> operator()(const NotSignedIn&) const { return "Not signed in to Claude"; }
    std::optional<std::string> operator()(const Ready&) const { return std::nullopt; }
  };
  return std::visit(Reason{}, readiness);
}

}  // namespace quarnel
