// Connection slots. Connections that have not authenticated (HTTP requests, WebSockets before
// `auth`/`refresh`) share a small pool of their own: when it is full, a new connection pushes the
// oldest of them out instead of being refused, so idle or slow sockets cannot keep a real client
// from connecting. Authenticated WebSockets hold slots of a separate pool that nothing
// unauthenticated can take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>

namespace devhost {

class ConnectionSlots {
 public:
  using Ticket = std::uint64_t;
  using Evict = std::function<void()>;

  ConnectionSlots(std::size_t pending_limit, std::size_t authenticated_limit)
      : pending_limit_(pending_limit), authenticated_limit_(authenticated_limit) {}

  // A new unauthenticated connection. When the pool is full the oldest pending connection is
  // released and its `evict` runs (it closes that connection). Returns how many were pushed out.
  std::size_t admit(Ticket* ticket, Evict evict);
  // Moves a pending connection to the authenticated pool; false when that pool is full (the
  // connection stays pending). True when it is already authenticated.
  bool promote(Ticket ticket);
  // Gives the slot back (idempotent).
  void release(Ticket ticket);

  std::size_t pending() const { return pending_.size(); }
  std::size_t authenticated() const { return authenticated_.size(); }

 private:
  std::size_t pending_limit_;
  std::size_t authenticated_limit_;
  Ticket next_ = 1;
  std::map<Ticket, Evict> pending_;  // ordered by age
  std::set<Ticket> authenticated_;
};

}  // namespace devhost
