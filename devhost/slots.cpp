#include "slots.hpp"

#include <boost/asio/ip/address.hpp>
#include <vector>

namespace devhost {

void ConnectionSlots::count(std::map<std::string, std::size_t>& counts, const std::string& address,
                            int by) {
  auto& n = counts[address];
  n = by > 0 ? n + 1 : (n > 0 ? n - 1 : 0);
  if (n == 0) counts.erase(address);
}

std::map<ConnectionSlots::Ticket, ConnectionSlots::Waiting>::iterator ConnectionSlots::oldest_of(
    const std::string& address) {
  auto busy = waiting_.end();
  for (auto it = waiting_.begin(); it != waiting_.end(); ++it) {
    if (it->second.address != address) continue;
    if (!it->second.busy || !it->second.busy()) return it;
    if (busy == waiting_.end()) busy = it;
  }
  return busy;
}

std::map<ConnectionSlots::Ticket, ConnectionSlots::Waiting>::iterator ConnectionSlots::victim() {
  std::string busiest;
  std::size_t most = 0;
  for (const auto& [address, n] : waiting_by_address_) {
    if (n > most) {
      most = n;
      busiest = address;
    }
  }
  auto it = oldest_of(busiest);
  return it != waiting_.end() ? it : waiting_.begin();
}

std::size_t ConnectionSlots::admit(Ticket* ticket, const std::string& address, Evict evict,
                                   Busy busy) {
  std::vector<Evict> evicted;
  auto push_out = [&](std::map<Ticket, Waiting>::iterator it) {
    evicted.push_back(std::move(it->second.evict));
    count(waiting_by_address_, it->second.address, -1);
    waiting_.erase(it);
  };
  // The address's own share first: its oldest waiting connection makes room.
  while (waiting_by_address_.count(address) != 0 &&
         waiting_by_address_[address] >= limits_.waiting_per_address) {
    auto it = oldest_of(address);
    if (it == waiting_.end()) break;
    push_out(it);
  }
  while (!waiting_.empty() && waiting_.size() >= limits_.waiting) push_out(victim());
  *ticket = next_++;
  waiting_.emplace(*ticket, Waiting{address, std::move(evict), std::move(busy)});
  count(waiting_by_address_, address, +1);
  // Run after the bookkeeping: an evict may release its ticket right away.
  for (auto& each : evicted) {
    if (each) each();
  }
  return evicted.size();
}

bool ConnectionSlots::hold(Ticket ticket) {
  if (held_.count(ticket) != 0 || authenticated_.count(ticket) != 0) return true;
  auto it = waiting_.find(ticket);
  if (it == waiting_.end()) return false;
  const std::string address = it->second.address;
  const auto mine = held_by_address_.find(address);
  if (held_.size() >= limits_.held ||
      (mine != held_by_address_.end() && mine->second >= limits_.held_per_address)) {
    return false;
  }
  count(waiting_by_address_, address, -1);
  waiting_.erase(it);
  held_.emplace(ticket, address);
  count(held_by_address_, address, +1);
  return true;
}

bool ConnectionSlots::promote(Ticket ticket) {
  if (authenticated_.count(ticket) != 0) return true;
  if (authenticated_.size() >= limits_.authenticated) return false;
  if (auto it = waiting_.find(ticket); it != waiting_.end()) {
    count(waiting_by_address_, it->second.address, -1);
    waiting_.erase(it);
  } else if (auto held = held_.find(ticket); held != held_.end()) {
    count(held_by_address_, held->second, -1);
    held_.erase(held);
  } else {
    return false;
  }
  authenticated_.insert(ticket);
  return true;
}

void ConnectionSlots::release(Ticket ticket) {
  if (auto it = waiting_.find(ticket); it != waiting_.end()) {
    count(waiting_by_address_, it->second.address, -1);
    waiting_.erase(it);
  }
  if (auto it = held_.find(ticket); it != held_.end()) {
    count(held_by_address_, it->second, -1);
    held_.erase(it);
  }
  authenticated_.erase(ticket);
}

std::string peer_address_key(const std::string& text) {
  boost::system::error_code ec;
  auto address = boost::asio::ip::make_address(text, ec);
  if (ec) return text;
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, address.to_v6()).to_string();
  }
  if (address.is_v4()) return address.to_string();
  auto bytes = address.to_v6().to_bytes();
  std::fill(bytes.begin() + 8, bytes.end(), 0);
  return boost::asio::ip::address_v6(bytes).to_string() + "/64";
}

}  // namespace devhost
