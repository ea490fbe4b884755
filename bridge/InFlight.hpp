#pragma once
// The bridge's requests: the table from id key to request, and the order in
// which they get a slot. At most `limit` requests run at once; later ones
// wait in order while the reader keeps reading, so a cancellation still
// reaches a waiting request as well as a running one. Quick requests (those
// that run no tool, such as a ping) wait ahead of tool calls, so that they
// reach the application before a burst of calls written just before them. A later message with
// the same id key takes the key over. Plain bookkeeping for the one event
// thread: no locks, no I/O.

#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace quarnel::bridge {

class InFlight {
 public:
  using Ticket = std::uint64_t;
  explicit InFlight(std::size_t limit = 256);

  /// A new request behind the waiting ones of its kind (a quick one ahead
  /// of every waiting slow one), stored under its key when it has one.
  Ticket add(std::optional<std::string> key, bool quick = false);
  /// The next waiting request when a slot is free; it runs until `finish`.
  std::optional<Ticket> next();
  /// Ends a waiting or running request: its slot and its key entry (when
  /// still its own) are freed.
  void finish(Ticket ticket);
  /// The request stored under the key.
  std::optional<Ticket> find(const std::string& key) const;
  bool isRunning(Ticket ticket) const { return running_.contains(ticket); }
  /// Whether `next` would give a request.
  bool canStart() const {
    return running_.size() < limit_ && !(waitingQuick_.empty() && waiting_.empty());
  }
  /// Whether a request stored under a key has not finished yet.
  bool hasStored() const { return !keys_.empty(); }

 private:
  std::size_t limit_;
  Ticket last_ = 0;
  std::deque<Ticket> waitingQuick_;
  std::deque<Ticket> waiting_;
  std::set<Ticket> running_;
  std::map<std::string, Ticket> keys_;
  std::map<Ticket, std::string> keyOf_;
};

}  // namespace quarnel::bridge
