/*
 * Hands out tickets for messages and decides which may run, at most limit_ at once. A ticket goes
 * from add through a waiting lane to next, and finish must follow to free its place.
 */
#include "bridge/InFlight.hpp"

#include <algorithm>

namespace quarnel::bridge {

InFlight::InFlight(std::size_t limit) : limit_(limit) {}

InFlight::Ticket InFlight::add(std::optional<std::string> key, bool quick) {
  const Ticket ticket = ++last_;
  (quick ? waitingQuick_ : waiting_).push_back(ticket);
  if (key) {
    keys_[*key] = ticket;
    keyOf_[ticket] = std::move(*key);
  }
  return ticket;
}

std::optional<InFlight::Ticket> InFlight::next() {
  if (running_.size() >= limit_) return std::nullopt;
  // Quick tickets go first, but they too wait when all places are taken.
  auto& lane = waitingQuick_.empty() ? waiting_ : waitingQuick_;
  if (lane.empty()) return std::nullopt;
  const Ticket ticket = lane.front();
  lane.pop_front();
  running_.insert(ticket);
  return ticket;
}

void InFlight::finish(Ticket ticket) {
  running_.erase(ticket);
  // A ticket that never started is dropped from its lane as well.
  for (auto* lane : {&waitingQuick_, &waiting_})
    if (auto found = std::ranges::find(*lane, ticket); found != lane->end()) lane->erase(found);
  if (auto key = keyOf_.find(ticket); key != keyOf_.end()) {
    // When a later message reused the key, the entry now holds the newer ticket and must stay.
    if (auto entry = keys_.find(key->second); entry != keys_.end() && entry->second == ticket) keys_.erase(entry);
    keyOf_.erase(key);
  }
}

std::optional<InFlight::Ticket> InFlight::find(const std::string& key) const {
  if (auto found = keys_.find(key); found != keys_.end()) return found->second;
  return std::nullopt;
}

}  // namespace quarnel::bridge
