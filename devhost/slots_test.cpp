#include "slots.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <vector>

namespace devhost {
namespace {

// A pool and the connections it pushed out, by name.
struct Pool {
  explicit Pool(SlotLimits limits) : slots(limits) {}
  ConnectionSlots::Ticket admit(const std::string& name, const std::string& address,
                                bool busy = false) {
    ConnectionSlots::Ticket ticket = 0;
    slots.admit(
        &ticket, address, [this, name] { evicted.push_back(name); },
        [this, name] { return busy_names.count(name) != 0; });
    if (busy) busy_names.insert(name);
    return ticket;
  }
  ConnectionSlots slots;
  std::vector<std::string> evicted;
  std::set<std::string> busy_names;
};

TEST(ConnectionSlots, AnAddressPushesOutItsOwnIdleConnectionsFirst) {
  Pool pool({/*waiting=*/4, /*per address=*/2, /*held=*/8, /*held per address=*/1, 8});
  pool.admit("other", "10.0.0.9");
  pool.admit("phone", "10.0.0.1", /*busy=*/true);  // its request is arriving
  pool.admit("idle-1", "10.0.0.1");
  pool.admit("idle-2", "10.0.0.1");  // the address's share is full: its idle one goes
  EXPECT_EQ(pool.evicted, (std::vector<std::string>{"idle-1"}));
  pool.admit("idle-3", "10.0.0.1");
  EXPECT_EQ(pool.evicted, (std::vector<std::string>{"idle-1", "idle-2"}));
  // The pool is full: the busiest address gives way, never the other one.
  pool.admit("third", "10.0.0.3");
  pool.admit("fourth", "10.0.0.4");
  EXPECT_EQ(pool.evicted, (std::vector<std::string>{"idle-1", "idle-2", "idle-3"}));
  EXPECT_EQ(pool.slots.waiting(), 4u);
}

TEST(ConnectionSlots, AHeldConnectionIsNeverPushedOutAndItsShareIsBounded) {
  Pool pool({2, 2, 3, 2, 8});
  const auto phone = pool.admit("phone", "10.0.0.1");
  ASSERT_TRUE(pool.slots.hold(phone));
  for (int i = 0; i < 50; ++i) pool.admit("idle-" + std::to_string(i), "10.0.0.1");
  EXPECT_EQ(std::count(pool.evicted.begin(), pool.evicted.end(), "phone"), 0);
  EXPECT_TRUE(pool.slots.promote(phone));
  EXPECT_EQ(pool.slots.held(), 0u);

  // Two held per address, three in all: beyond that a newcomer is refused, not the held pushed.
  const auto a = pool.admit("a", "10.0.0.5");
  EXPECT_TRUE(pool.slots.hold(a));
  EXPECT_TRUE(pool.slots.hold(pool.admit("b", "10.0.0.5")));
  EXPECT_FALSE(pool.slots.hold(pool.admit("a2", "10.0.0.5")));
  EXPECT_TRUE(pool.slots.hold(pool.admit("c", "10.0.0.6")));
  EXPECT_FALSE(pool.slots.hold(pool.admit("d", "10.0.0.7")));
  pool.slots.release(a);
  EXPECT_TRUE(pool.slots.hold(pool.admit("e", "10.0.0.7")));
}

TEST(ConnectionSlots, PeersAreGroupedByAddressAndIpv6ByItsSlash64) {
  EXPECT_EQ(peer_address_key("192.0.2.7"), "192.0.2.7");
  EXPECT_EQ(peer_address_key("::ffff:192.0.2.7"), "192.0.2.7");
  EXPECT_EQ(peer_address_key("2001:db8:1:2:aaaa::1"), peer_address_key("2001:db8:1:2:bbbb::9"));
  EXPECT_NE(peer_address_key("2001:db8:1:2::1"), peer_address_key("2001:db8:1:3::1"));
}

}  // namespace
}  // namespace devhost
