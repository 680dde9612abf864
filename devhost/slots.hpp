// Connection slots. Connections that have not authenticated share two bounded pools:
// - waiting ones (an HTTP connection, or a socket that has not yet asked for the WebSocket):
//   when the pool is full, or one peer address holds its share, a new connection pushes out the
//   oldest waiting connection of the address holding the most, so idle or slow sockets cannot
//   keep a real client from connecting and one address cannot crowd out the others;
// - held ones (WebSockets that have been sent `welcome` and may be answering it over a slow
//   link): never pushed out for a newcomer; when the pool or the address's share is full, the
//   newcomer is refused instead. They leave it by authenticating or by their sign-in deadline.
// Authenticated WebSockets hold slots of a separate pool that nothing unauthenticated can take.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>

namespace devhost {

struct SlotLimits {
  std::size_t waiting = 32;
  std::size_t waiting_per_address = 16;
  std::size_t held = 64;
  std::size_t held_per_address = 16;
  std::size_t authenticated = 64;
};

class ConnectionSlots {
 public:
  using Ticket = std::uint64_t;
  using Evict = std::function<void()>;
  // Whether a waiting connection is in the middle of a request (its bytes have arrived): such a
  // connection is pushed out only when no idle one of the address is left.
  using Busy = std::function<bool()>;

  explicit ConnectionSlots(SlotLimits limits) : limits_(limits) {}

  // A new unauthenticated connection from `address` (the key that groups peers; see
  // peer_address_key). Makes room by pushing out waiting connections (their `evict` runs and
  // closes them). Returns how many were pushed out.
  std::size_t admit(Ticket* ticket, const std::string& address, Evict evict, Busy busy = nullptr);
  // A waiting connection is about to be sent `welcome`: it moves to the held pool and is never
  // pushed out again. False when the held pool or its address's share is full (the connection
  // stays waiting and should be refused).
  bool hold(Ticket ticket);
  // Moves a waiting or held connection to the authenticated pool; false when that pool is full
  // (the connection stays where it was). True when it is already authenticated.
  bool promote(Ticket ticket);
  // Gives the slot back (idempotent).
  void release(Ticket ticket);

  std::size_t waiting() const { return waiting_.size(); }
  std::size_t held() const { return held_.size(); }
  std::size_t authenticated() const { return authenticated_.size(); }

 private:
  struct Waiting {
    std::string address;
    Evict evict;
    Busy busy;
  };
  // The oldest idle waiting connection of `address` (else its oldest busy one); end() when it
  // has none.
  std::map<Ticket, Waiting>::iterator oldest_of(const std::string& address);
  // The same for the address that holds the most waiting connections.
  std::map<Ticket, Waiting>::iterator victim();
  void count(std::map<std::string, std::size_t>& counts, const std::string& address, int by);

  SlotLimits limits_;
  Ticket next_ = 1;
  std::map<Ticket, Waiting> waiting_;  // ordered by age
  std::map<std::string, std::size_t> waiting_by_address_;
  std::map<Ticket, std::string> held_;
  std::map<std::string, std::size_t> held_by_address_;
  std::set<Ticket> authenticated_;
};

// The key that groups a peer's connections: the IPv4 address itself (IPv4-mapped IPv6 ones
// included), or the /64 prefix of an IPv6 address, since one machine commonly owns a whole /64.
std::string peer_address_key(const std::string& address);

}  // namespace devhost
