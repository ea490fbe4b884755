// The setup's runs besides the check: the CLI's sign-in and sign-out, and
// installing Quarnel's copy of the CLI.

#include "agent/AgentSetup.hpp"

#include "agent/ClaudeInvocation.hpp"
#include "support/TextCompare.hpp"

#include <algorithm>
#include <utility>

namespace quarnel {

namespace {

// The result is a view into the argument, so it must not outlive that text.
std::string_view trimmed(std::string_view text) {
  constexpr std::string_view blanks = " \t\r\n\v\f";
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

// The last line with something on it, error output before standard output.
std::optional<std::string> lastLine(const Collector& output) {
  // Standard output is looked at only when standard error has nothing but blanks.
  for (const auto stream : {Runner::Stream::standardError, Runner::Stream::standardOutput}) {
    const auto text = output.text(stream);
    std::string_view rest = text;
    // Walks backwards one line at a time. For "a\n\n" it sees two empty lines, cuts each off
    // together with its line break, and then returns "a".
    while (!rest.empty()) {
      const auto end = rest.find_last_of('\n', rest.size() - 1);
      const auto line = trimmed(end == std::string_view::npos ? rest : rest.substr(end + 1));
      if (!line.empty()) return std::string(line);
      rest = end == std::string_view::npos ? std::string_view{} : rest.substr(0, end);
    }
  }
  return std::nullopt;
}

}  // namespace

void AgentSetup::startSignIn(std::string origin) {
  // Needs a check that has found an executable. The return comes before the origin is set, so a
  // second view can't take over a running sign-in.
  if (!chosen_ || login_) return;
  signInOrigin.set(std::move(origin));
  Runner::Request request{.executable = *chosen_,
                          .arguments = {"auth", "login"},
                          .environment = options_.environment,
                          .removedEnvironment = ClaudeInvocation::removedEnvironment(),
                          .timeout = options_.signInLimit};
  // Lines reach the main executor in order, before the end of the run.
  auto started = Runner::start(request, [&main = main_, alive = std::weak_ptr(alive_), this](const Runner::Line& line) {
    // A posted line can wait in the executor longer than the setup lives, so `this` is used only
    // while `alive_` still exists.
    main.post([alive, line, this] {
      if (alive.lock()) loginLine(line);
    });
  });
  // login_ is still null here, so the user can simply try again; loginEnded is not called for a
  // run that never started.
  if (!started) {
    signIn.set(SignInFailed{"Claude Code didn't start: " + started.error().message()});
    return;
  }
  login_ = std::make_shared<Login>(std::move(*started));
  signIn.set(SignInWaiting{});
  // The task holds its own Process value, so waiting for the end doesn't read login_ from another
  // thread.
  tasks_.start([process = login_->process](std::stop_token stop) { return process.finish(stop); },
               [this](Runner::Result result) { loginEnded(result); });
}

void AgentSetup::loginLine(const Runner::Line& line) {
  if (!login_) return;
  const auto read = ClaudeAuthStatus::parseLoginLine(line.text);
  if (!read) return;
  if (const auto* address = std::get_if<ClaudeAuthStatus::Address>(&*read)) {
    // The address only fills in a waiting state, so a late line can't overwrite another state. A
    // later address replaces an earlier one.
    if (std::holds_alternative<SignInWaiting>(signIn.get())) signIn.set(SignInWaiting{address->url});
  } else {
    // Only remembered for now: loginEnded shows the last problem if the run fails, and a run that
    // succeeds ignores it.
    login_->lastProblem = std::get<ClaudeAuthStatus::Problem>(*read).text;
  }
}

void AgentSetup::loginEnded(const Runner::Result& result) {
  // Copied out first, because the reset on the next line lets go of the Login that holds it.
  const auto problem = login_ ? login_->lastProblem : std::nullopt;
  login_.reset();
  // Cancelling and timing out are tested before the exit status, so a sign-in the user stopped
  // ends idle and not as a failure.
  if (result.wasCancelled) signIn.set(SignInIdle{});
  else if (result.timedOut) signIn.set(SignInFailed{"The sign-in timed out. Try again."});
  else if (!result.succeeded()) signIn.set(SignInFailed{problem.value_or("Claude Code couldn't sign in.")});
  else signIn.set(SignInIdle{});
  // A successful run doesn't change `readiness` by itself; the new check reads the sign-in state,
  // after a failure too.
  refresh();
}

void AgentSetup::submitSignInCode(std::string_view code) {
  const auto text = trimmed(code);
  if (text.empty() || !login_) return;
  (void)login_->process.sendLine(text);  // input closed: the run has ended and says so itself
}

void AgentSetup::cancelSignIn() {
  // While a run exists the state is left alone, since loginEnded sets it once the run is over.
  // Without one, this clears a failure still on show.
  if (login_) login_->process.stop();
  else signIn.set(SignInIdle{});
}

void AgentSetup::signOut() {
  if (!chosen_ || isSigningOut.get()) return;
  // This flag is also the guard against a second sign-out, so it is set before the task starts.
  isSigningOut.set(true);
  signOutProblem.set(std::nullopt);
  Runner::Request request{.executable = *chosen_,
                          .arguments = {"auth", "logout"},
                          .environment = options_.environment,
                          .removedEnvironment = ClaudeInvocation::removedEnvironment(),
                          .timeout = options_.signOutLimit};
  tasks_.start(
      [request](std::stop_token stop) -> std::optional<std::string> {
        Collector output;
        const auto run = Runner::run(request, output.handler(), stop);
        if (!run) return "Claude Code didn't start: " + run.error().message();
        if (run->succeeded()) return std::nullopt;
        return lastLine(output).value_or("Claude Code couldn't sign out.");
      },
      [this](std::optional<std::string> problem) {
        // The problem is set before the flag falls, so whoever reacts to the end of the sign-out
        // finds its outcome in place.
        signOutProblem.set(std::move(problem));
        isSigningOut.set(false);
        refresh();
      });
}

void AgentSetup::applyPackageIndex(const PackageIndex& index) {
  pendingIndex_ = {};
  const auto release = index.agentRelease(indexPackage);
  recommended.set(release ? std::optional(Release{release->version, release->download.size}) : std::nullopt);
}

void AgentSetup::applyPackageIndexWhenAsked(std::function<std::optional<PackageIndex>()> read) {
  pendingIndex_ = std::move(read);
}

void AgentSetup::readPendingIndex() {
  if (!pendingIndex_) return;
  // The reader is taken out before it is called, so it runs once at most, even when it gives no
  // index.
  if (const auto index = std::exchange(pendingIndex_, {})()) applyPackageIndex(*index);
}

bool AgentSetup::canInstall() const {
  const auto& release = recommended.get();
  if (!release || !options_.store || !options_.npm) return false;
  // Only a release newer than the newest copy is an update; an older one
  // the index still recommends is not offered.
  const auto& copies = managed.get();
  // A release equal to the newest copy is not offered either, as the comparison must come out
  // above 0.
  return copies.empty() || numericCompare(release->version, copies.front().version) > 0;
}

void AgentSetup::removeManaged(std::string version) {
  if (!options_.store) return;
  tasks_.start(
      [store = *options_.store, version = std::move(version)](std::stop_token) {
        return AgentInstaller::remove(store, version);
      },
      [this](std::optional<std::string> failure) {
        // The check that follows reads the store again, so `managed` shows what is really there
        // whether or not the removal worked.
        if (failure) installState.set(InstallFailed{{AgentInstaller::Failure::FileSystem{*failure}}});
        refresh();
      });
}

void AgentSetup::install() {
  // Must come before canInstall, which depends on the release that a waiting index may bring.
  readPendingIndex();
  if (!canInstall() || installStop_) return;
  const auto& release = *recommended.get();
  installState.set(InstallRunning{AgentInstaller::Downloading{0, release.size}});
  const auto npm = options_.npm();
  // installStop_ is not set yet, so this failure doesn't block another try once npm is there.
  if (!npm) {
    installState.set(InstallFailed{{AgentInstaller::Failure::Download{"npm wasn't found; install Node.js and npm first."}}});
    return;
  }
  AgentInstaller::Request request{.version = release.version,
                                  .size = release.size,
                                  .store = *options_.store,
                                  .npm = *npm,
                                  .environment = options_.environment};
  // The install has a stop source of its own, so cancelInstall can end it without stopping the
  // other tasks.
  installStop_ = std::make_shared<std::stop_source>();
  auto progress = [&main = main_, alive = std::weak_ptr(alive_), this](const AgentInstaller::Phase& phase) {
    main.post([alive, phase, this] {
      // A report that arrives after the end changes nothing.
      if (alive.lock() && std::holds_alternative<InstallRunning>(installState.get()))
        installState.set(InstallRunning{phase});
    });
  };
  tasks_.start(
      [request, progress, own = installStop_, probe = probe_](std::stop_token stop) {
        // Passes a stop of the task on to the install's own source, so the installer has just one
        // token to watch for both kinds of stop.
        std::stop_callback forward(stop, [own] { own->request_stop(); });
        return AgentInstaller::install(request, progress, probe, own->get_token());
      },
      [this](std::expected<AgentInstaller::Installed, AgentInstaller::Failure> result) {
        installEnded(std::move(result));
      });
}

void AgentSetup::installEnded(std::expected<AgentInstaller::Installed, AgentInstaller::Failure> result) {
  // Cleared before the state changes, so whoever reacts to the end sees isInstalling() false and
  // can start again.
  installStop_.reset();
  if (result || std::holds_alternative<AgentInstaller::Failure::Cancelled>(result.error().value))
    installState.set(InstallIdle{});
  else
    installState.set(InstallFailed{result.error()});
  // Brings the new copy into `managed` and chooses the executable again.
  refresh();
}

void AgentSetup::cancelInstall() {
  // Only asks: the state stays InstallRunning until installEnded receives the result.
  if (installStop_) installStop_->request_stop();
}

}  // namespace quarnel
