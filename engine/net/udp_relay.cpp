/*
 * Carries datagrams between clients and one server on the loopback address, with loss and delay
 * added. poll() drives it: it drains the listening socket and the upstream sockets, take() drops
 * each datagram or queues it with a due time, and poll() then sends what is due. The queue and the
 * client map refer to routes by index, so routes_ only grows until stop() clears all three
 * together.
 */
#include "engine/net/udp_relay.h"

#include <enet/enet.h>

#include <algorithm>
#include <chrono>

namespace engine::net {

namespace {

double now_ms() {
  using namespace std::chrono;
  return duration<double, std::milli>(steady_clock::now().time_since_epoch()).count();
}

int open_socket(std::uint16_t port) {
  if (enet_initialize() != 0) return -1;
  ENetSocket s = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
  if (s == ENET_SOCKET_NULL) return -1;
  ENetAddress address;
  enet_address_set_host_ip(&address, "127.0.0.1");
  address.port = port;
  // Non-blocking mode is what ends the receive loops in poll(): with nothing waiting, a read
  // returns 0 instead of stalling the caller.
  if (enet_socket_set_option(s, ENET_SOCKOPT_NONBLOCK, 1) != 0 || enet_socket_bind(s, &address) != 0) {
    enet_socket_destroy(s);
    return -1;
  }
  return static_cast<int>(s);
}

// Reads one waiting datagram; 0 when none.
int receive(int socket, ENetAddress& from, std::uint8_t* buffer, std::size_t size) {
  ENetBuffer b;
  b.data = buffer;
  b.dataLength = size;
  return enet_socket_receive(static_cast<ENetSocket>(socket), &from, &b, 1);
}

void send_to(int socket, std::uint32_t host, std::uint16_t port, std::vector<std::uint8_t>& bytes) {
  ENetAddress to;
  to.host = host;
  to.port = port;
  ENetBuffer b;
  b.data = bytes.data();
  b.dataLength = bytes.size();
  enet_socket_send(static_cast<ENetSocket>(socket), &to, &b, 1);
}

}  // namespace

UdpRelay::~UdpRelay() { stop(); }

bool UdpRelay::start(std::uint16_t server_port, const RelayConditions& conditions, std::uint16_t listen_port) {
  stop();
  socket_ = open_socket(listen_port);
  if (socket_ < 0) return false;
  ENetAddress bound;
  enet_socket_get_address(static_cast<ENetSocket>(socket_), &bound);
  port_ = bound.port;
  server_port_ = server_port;
  set_conditions(conditions);
  return true;
}

void UdpRelay::set_conditions(const RelayConditions& conditions) {
  conditions_ = conditions;
  // Restarts the random sequence, so equal seeds and equal arrivals give equal decisions.
  // Datagrams already queued keep their due times.
  random_.seed(conditions.seed);
}

void UdpRelay::stop() {
  for (auto& r : routes_)
    if (r.upstream >= 0) enet_socket_destroy(static_cast<ENetSocket>(r.upstream));
  if (socket_ >= 0) enet_socket_destroy(static_cast<ENetSocket>(socket_));
  socket_ = -1;
  port_ = 0;
  routes_.clear();
  by_client_.clear();
  queue_.clear();
}

int UdpRelay::route_for(std::uint32_t host, std::uint16_t port) {
  auto key = std::make_pair(host, port);
  auto it = by_client_.find(key);
  if (it != by_client_.end()) return it->second;
  Route r;
  r.client_host = host;
  r.client_port = port;
  // A separate socket gives this client its own source port toward the server. On failure nothing
  // is stored, so the client's next datagram tries again.
  r.upstream = open_socket(0);
  if (r.upstream < 0) return -1;
  routes_.push_back(r);
  const int index = static_cast<int>(routes_.size()) - 1;
  by_client_.emplace(key, index);
  return index;
}

void UdpRelay::take(int route, bool to_server, const std::uint8_t* data, std::size_t size, double now) {
  Route& r = routes_[static_cast<std::size_t>(route)];
  // Numbered before the loss test, so a dropped datagram leaves a gap; the reorder count compares
  // by size and does not mind.
  const std::uint64_t order = r.next_order[to_server]++;
  if (random_.randf() < conditions_.loss) {
    ++stats_.dropped;
    return;
  }
  double delay = random_.randf_range(conditions_.min_delay_ms, conditions_.max_delay_ms);
  // With delays of 20 to 50 ms a held datagram waits 75 to 105 ms, so one that arrives just after
  // it and is not held leaves first.
  if (random_.randf() < conditions_.reorder) delay += conditions_.max_delay_ms + 5.0;
  queue_.push_back({now + delay, order, route, to_server, std::vector<std::uint8_t>(data, data + size)});
}

void UdpRelay::poll() {
  if (socket_ < 0) return;
  // One time stamp for the whole poll: with no delay and no reordering, everything read now gets
  // the same due time, keeps its reading order through the stable sort and leaves in this same
  // call.
  const double now = now_ms();
  std::uint8_t buffer[65536];
  ENetAddress from;
  int n;
  while ((n = receive(socket_, from, buffer, sizeof buffer)) > 0) {
    const int route = route_for(from.host, from.port);
    if (route >= 0) take(route, true, buffer, static_cast<std::size_t>(n), now);
  }
  for (std::size_t i = 0; i < routes_.size(); ++i)
    while ((n = receive(routes_[i].upstream, from, buffer, sizeof buffer)) > 0)
      take(static_cast<int>(i), false, buffer, static_cast<std::size_t>(n), now);

  // Due datagrams leave in order of their due time.
  std::stable_sort(queue_.begin(), queue_.end(), [](const Datagram& a, const Datagram& b) { return a.due < b.due; });
  std::size_t sent = 0;
  std::uint32_t loopback;
  {
    ENetAddress a;
    enet_address_set_host_ip(&a, "127.0.0.1");
    loopback = a.host;
  }
  for (; sent < queue_.size() && queue_[sent].due <= now; ++sent) {
    Datagram& d = queue_[sent];
    Route& r = routes_[static_cast<std::size_t>(d.route)];
    const int dir = d.to_server ? 1 : 0;
    // Compared with the highest number sent so far: if 0, 1, 2 leave as 2, 0, 1, both 0 and 1
    // count.
    if (r.sent_any[dir] && d.order < r.last_sent[dir]) ++stats_.reordered;
    r.last_sent[dir] = std::max(r.last_sent[dir], d.order);
    r.sent_any[dir] = true;
    if (d.to_server)
      send_to(r.upstream, loopback, server_port_, d.bytes);
    else
      send_to(socket_, r.client_host, r.client_port, d.bytes);
    ++stats_.forwarded;
  }
  queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(sent));
}

}  // namespace engine::net
