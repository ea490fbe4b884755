#include "bridge/InFlight.hpp"

#include <algorithm>

namespace quarnel::bridge {

InFlight::InFlight(std::size_t limit) : limit_(limit) {}

InFlight::Ticket InFlight::add(std::optional<std::string> key) {
  const Ticket ticket = ++last_;
  waiting_.push_back(ticket);
  if (key) {
    keys_[*key] = ticket;
    keyOf_[ticket] = std::move(*key);
  }
  return ticket;
}

std::optional<InFlight::Ticket> InFlight::next() {
  if (waiting_.empty() || running_.size() >= limit_) return std::nullopt;
  const Ticket ticket = waiting_.front();
  waiting_.pop_front();
  running_.insert(ticket);
  return ticket;
}

void InFlight::finish(Ticket ticket) {
  running_.erase(ticket);
  if (auto found = std::ranges::find(waiting_, ticket); found != waiting_.end()) waiting_.erase(found);
  if (auto key = keyOf_.find(ticket); key != keyOf_.end()) {
    if (auto entry = keys_.find(key->second); entry != keys_.end() && entry->second == ticket) keys_.erase(entry);
    keyOf_.erase(key);
  }
}

std::optional<InFlight::Ticket> InFlight::find(const std::string& key) const {
  if (auto found = keys_.find(key); found != keys_.end()) return found->second;
  return std::nullopt;
}

}  // namespace quarnel::bridge
