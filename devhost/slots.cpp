#include "slots.hpp"

#include <vector>

namespace devhost {

std::size_t ConnectionSlots::admit(Ticket* ticket, Evict evict) {
  std::vector<Evict> evicted;
  while (!pending_.empty() && pending_.size() >= pending_limit_) {
    evicted.push_back(std::move(pending_.begin()->second));
    pending_.erase(pending_.begin());
  }
  *ticket = next_++;
  pending_.emplace(*ticket, std::move(evict));
  // Run after the bookkeeping: an evict may release its ticket right away.
  for (auto& each : evicted) {
    if (each) each();
  }
  return evicted.size();
}

bool ConnectionSlots::promote(Ticket ticket) {
  if (authenticated_.count(ticket) != 0) return true;
  auto it = pending_.find(ticket);
  if (it == pending_.end()) return false;
  if (authenticated_.size() >= authenticated_limit_) return false;
  pending_.erase(it);
  authenticated_.insert(ticket);
  return true;
}

void ConnectionSlots::release(Ticket ticket) {
  pending_.erase(ticket);
  authenticated_.erase(ticket);
}

}  // namespace devhost
