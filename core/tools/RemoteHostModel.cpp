/*
 * Holds the remote host setting and the state of its check as two observed values. A check runs
 * the probe as a task and publishes its result only while it is still the latest. Both `setHost`
 * and `check` stop the previous probe and raise `generation_`, so a late answer is dropped.
 */
#include "tools/RemoteHostModel.hpp"

#include "support/SettingsStore.hpp"

namespace quarnel {

RemoteHostModel::RemoteHostModel(Executor& mainThread, SettingsStore* store, Probe probe)
    : mainThread_(mainThread), store_(store), probe_(std::move(probe)), tasks_(mainThread) {
  // Stored data that doesn't decode gives no host and stays until the next change.
  if (store_) host.set(RemoteHost::load(*store_));
}

RemoteHostModel::Probe RemoteHostModel::sshProbe() {
  return [](const RemoteHost& remote, std::stop_token stop) { return remote.probe(RemoteHost::sshExecutable(), stop); };
}

void RemoteHostModel::setHost(std::optional<RemoteHost> changed) {
  if (changed == host.get()) return;
  host.set(std::move(changed));
  if (running_) running_->request_stop();
  // A stop may reach a probe that has already answered. If generation 3 was running, the number is
  // now 4 and the result carrying 3 is ignored.
  ++generation_;
  checkState.set(Unchecked{});
  if (!store_) return;
  if (!host.get() || !host.get()->save(*store_)) store_->remove(std::string(RemoteHost::settingsKey));
}

void RemoteHostModel::check() {
  if (!host.get() || !host.get()->validate().empty()) return;
  if (running_) running_->request_stop();
  // A stop source stays stopped once asked, so each check gets a fresh one.
  running_.emplace();
  const std::uint64_t generation = ++generation_;
  checkState.set(Checking{});
  tasks_.start(
      [probe = probe_, remote = *host.get(), own = running_->get_token()](std::stop_token group) {
        // Either stop ends ssh: a newer check or the application's end.
        std::stop_source both;
        std::stop_callback fromCheck(own, [&] { both.request_stop(); });
        std::stop_callback fromGroup(group, [&] { both.request_stop(); });
        return probe(remote, both.get_token());
      },
      [this, generation, remote = *host.get()](std::expected<RemoteHost::Status, RemoteHost::Failure> result) {
        // `host` is public and may be set without raising the number, so the host itself is
        // compared too.
        if (generation != generation_ || host.get() != remote) return;
        if (result) {
          checkState.set(std::move(*result));
          return;
        }
        auto failure = std::move(result.error());
        failure.host = remote.host;  // the sentences name the host as the user typed it
        checkState.set(std::move(failure));
      });
}

}  // namespace quarnel
