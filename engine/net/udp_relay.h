#pragma once
// A loopback UDP relay for tests and benchmarks: clients send to the relay's port,
// the relay forwards to the server from one socket per client (so the server sees
// each client apart) and carries the replies back. On the way, in both directions,
// it drops, delays and reorders datagrams by a seeded random generator, so loss,
// delay and reordering really happen on the wire. Polled like the network layers.
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

#include "engine/math/random.h"

namespace engine::net {

struct RelayConditions {
  double loss = 0.0;           // chance that a datagram is dropped
  double min_delay_ms = 0.0;   // each datagram waits a uniform time in [min, max]
  double max_delay_ms = 0.0;
  double reorder = 0.0;        // chance that a datagram is held back by an extra max delay + 5 ms
  std::uint64_t seed = 1;
};

struct RelayStats {
  std::uint64_t forwarded = 0;
  std::uint64_t dropped = 0;
  // Datagrams that left after one that arrived later on the same route.
  std::uint64_t reordered = 0;
};

class UdpRelay {
public:
  UdpRelay() = default;
  ~UdpRelay();
  UdpRelay(const UdpRelay&) = delete;
  UdpRelay& operator=(const UdpRelay&) = delete;

  // Listens on 127.0.0.1 (port 0 picks a free one) and forwards to 127.0.0.1:server_port.
  bool start(std::uint16_t server_port, const RelayConditions& conditions, std::uint16_t listen_port = 0);
  void stop();
  std::uint16_t port() const { return port_; }
  void set_conditions(const RelayConditions& conditions);

  // Receives what has arrived and sends what is due.
  void poll();
  const RelayStats& stats() const { return stats_; }

private:
  struct Datagram {
    double due;
    std::uint64_t order;  // arrival order on its route
    int route;            // index into routes_
    bool to_server;
    std::vector<std::uint8_t> bytes;
  };
  struct Route {
    std::uint32_t client_host = 0;
    std::uint16_t client_port = 0;
    int upstream = -1;  // socket toward the server
    std::uint64_t next_order[2] = {0, 0};
    std::uint64_t last_sent[2] = {0, 0};
    bool sent_any[2] = {false, false};
  };
  void take(int route, bool to_server, const std::uint8_t* data, std::size_t size, double now);
  int route_for(std::uint32_t host, std::uint16_t port);

  int socket_ = -1;
  std::uint16_t port_ = 0;
  std::uint16_t server_port_ = 0;
  RelayConditions conditions_;
  Random random_;
  std::vector<Route> routes_;
  std::map<std::pair<std::uint32_t, std::uint16_t>, int> by_client_;
  std::vector<Datagram> queue_;
  RelayStats stats_;
};

}  // namespace engine::net
