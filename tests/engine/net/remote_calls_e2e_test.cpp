// Remote calls over real UDP on the loopback: a server and two clients in one
// scene tree, stepped frame by frame, with the seeded relay between them where
// loss, delay and reordering matter.
#include "engine/net/remote_calls.h"

#include <enet/enet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "engine/net/udp_relay.h"
#include "engine/scene/scene_tree.h"
#include "tests/engine/net/sample_protocol.h"

namespace {

using namespace engine::net;
using engine::Vec2;

class RemoteCalls : public ::testing::Test {
protected:
  void SetUp() override {
    server = tree.root()->add<RemoteServer>(sample::protocol());
    ASSERT_TRUE(server->listen(0, 16, "127.0.0.1"));
    server->on_peer_connected([this](PeerId id) { joined.push_back(id); });
    server->on_peer_disconnected([this](PeerId id, DisconnectReason r) { left.emplace_back(id, r); });
  }

  RemoteClient* add_client(std::uint16_t port = 0) {
    auto* c = tree.root()->add<RemoteClient>(sample::protocol());
    // The handshake may need a few resends through a lossy relay.
    c->set_connect_timeout(20.0);
    EXPECT_TRUE(c->connect("127.0.0.1", port ? port : server->port()));
    return c;
  }

  // Steps the tree (which polls every endpoint) and the relay until `done` or the
  // wall-clock limit; the limit only guards against a hang.
  bool pump(const std::function<bool()>& done, double seconds = 10.0) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      relay.poll();
      tree.step_tick();
      std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return true;
  }
  void pump_for(double seconds) {
    pump([] { return false; }, seconds);
  }

  engine::SceneTree tree;
  RemoteServer* server = nullptr;
  UdpRelay relay;
  std::vector<PeerId> joined;
  std::vector<std::pair<PeerId, DisconnectReason>> left;
};

TEST_F(RemoteCalls, EachClientLearnsItsIdBeforeAnyGameCall) {
  // The server greets each client the moment it joins, on another channel too.
  server->on_peer_connected([this](PeerId id) {
    joined.push_back(id);
    server->call(id, "burst", {0, Value::array({"early"})});
    server->call(id, "welcome", {});
  });
  std::vector<std::string> seen[2];
  RemoteClient* clients[2] = {add_client(), add_client()};
  for (int i = 0; i < 2; ++i) {
    RemoteClient* c = clients[i];
    c->on_connected([&seen, i, c](PeerId own) { seen[i].push_back("connected " + std::to_string(own) + " " + std::to_string(c->id())); });
    c->on_call("welcome", [&seen, i, c](PeerId from, const Args&) {
      seen[i].push_back("welcome from " + std::to_string(from) + " as " + std::to_string(c->id()));
    });
  }
  ASSERT_TRUE(pump([&] { return seen[0].size() == 2 && seen[1].size() == 2; }));

  const PeerId a = clients[0]->id(), b = clients[1]->id();
  EXPECT_GT(a, kServerPeer);
  EXPECT_GT(b, kServerPeer);
  EXPECT_NE(a, b);
  EXPECT_EQ(seen[0], (std::vector<std::string>{"connected " + std::to_string(a) + " " + std::to_string(a),
                                               "welcome from 1 as " + std::to_string(a)}));
  EXPECT_EQ(seen[1][1], "welcome from 1 as " + std::to_string(b));
  EXPECT_EQ(server->peers(), joined);
  EXPECT_EQ(joined.size(), 2u);
}

TEST_F(RemoteCalls, ServerOnlyCallsFromAClientAreDroppedAndCounted) {
  RemoteClient* c = add_client();
  int server_ran = 0, client_ran = 0;
  std::vector<PeerId> action_senders;
  server->on_call("welcome", [&](PeerId, const Args&) { ++server_ran; });
  server->on_call("snapshot", [&](PeerId, const Args&) { ++server_ran; });
  server->on_call("request_action", [&](PeerId from, const Args&) { action_senders.push_back(from); });
  c->on_call("welcome", [&](PeerId, const Args&) { ++client_ran; });
  ASSERT_TRUE(pump([&] { return c->is_connected(); }));

  c->call("welcome", {});
  c->call("snapshot", {sample::snapshot(2)});
  c->call("request_action", {"mine"});
  server->call(c->id(), "welcome", {});
  ASSERT_TRUE(pump([&] { return action_senders.size() == 1 && client_ran == 1; }));
  EXPECT_EQ(server_ran, 0);
  EXPECT_EQ(server->drops().wrong_sender, 2u);
  EXPECT_EQ(action_senders, (std::vector<PeerId>{c->id()}));
  EXPECT_EQ(c->drops().total(), 0u);
}

// A peer that speaks the handshake but sends bytes of its own making, as a
// modified client could.
class RawPeer {
public:
  explicit RawPeer(std::uint16_t port) {
    host_ = enet_host_create(nullptr, 1, static_cast<std::size_t>(sample::protocol().channel_count()), 0, 0);
    ENetAddress a;
    enet_address_set_host_ip(&a, "127.0.0.1");
    a.port = port;
    peer_ = enet_host_connect(host_, &a, static_cast<std::size_t>(sample::protocol().channel_count()), 0);
  }
  ~RawPeer() { enet_host_destroy(host_); }
  void send(std::uint8_t channel, const std::string& bytes) {
    enet_peer_send(peer_, channel, enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
  }
  // Services the connection; returns the id once assigned.
  PeerId poll() {
    ENetEvent e;
    while (enet_host_service(host_, &e, 0) > 0) {
      if (e.type == ENET_EVENT_TYPE_CONNECT) send(0, encode_hello(sample::protocol().fingerprint()));
      if (e.type == ENET_EVENT_TYPE_RECEIVE) {
        if (auto id = decode_assign(e.packet->data, e.packet->dataLength)) id_ = *id;
        enet_packet_destroy(e.packet);
      }
    }
    return id_;
  }

private:
  ENetHost* host_;
  ENetPeer* peer_;
  PeerId id_ = kNoPeer;
};

TEST_F(RemoteCalls, MalformedCallsAreDroppedAndTheSenderComesFromTheTransport) {
  std::vector<std::pair<PeerId, std::string>> actions;
  server->on_call("request_action", [&](PeerId from, const Args& args) { actions.emplace_back(from, args[0].as_text()); });
  server->on_call("authenticate", [&](PeerId, const Args&) { actions.emplace_back(0, "authenticate ran"); });
  RemoteClient* honest = add_client();
  RawPeer raw(server->port());
  PeerId raw_id = kNoPeer;
  ASSERT_TRUE(pump([&] { return (raw_id = raw.poll()) != kNoPeer && honest->is_connected(); }));

  const Protocol p = sample::protocol();
  Protocol liar;  // same names, other argument lists
  liar.declare("authenticate", CallAuthority::AnyPeer, Transfer::Reliable, 0, {ValueType::Int});
  liar.declare("welcome", CallAuthority::ServerOnly, Transfer::Reliable, 0, {});
  liar.declare("submit_input", CallAuthority::AnyPeer, Transfer::Reliable, 0, {});
  liar.declare("request_action", CallAuthority::AnyPeer, Transfer::Reliable, 0, {ValueType::Text, ValueType::Int});
  std::string wire;
  encode_call(liar, 0, {12345}, wire);
  raw.send(0, wire);  // wrong type
  encode_call(liar, 3, {"mine", 7}, wire);
  raw.send(0, wire);  // wrong count
  raw.send(0, "\x01\x03\x01\x04\x7F");  // a text that runs past the packet
  encode_call(p, *p.find("request_action"), {"sword"}, wire);
  raw.send(1, wire);  // a declared call on another channel
  // The payload claims to be the honest client; the sender is still the raw peer.
  encode_call(p, *p.find("request_action"), {"as " + std::to_string(honest->id())}, wire);
  raw.send(0, wire);
  honest->call("request_action", {"heal"});

  ASSERT_TRUE(pump([&] {
    raw.poll();
    return actions.size() == 2;
  }));
  pump_for(0.05);
  raw.poll();
  EXPECT_EQ(server->drops().types, 1u);
  EXPECT_EQ(server->drops().arity, 1u);
  EXPECT_EQ(server->drops().undecodable, 2u);
  ASSERT_EQ(actions.size(), 2u);
  for (const auto& [from, text] : actions) EXPECT_EQ(from, text == "heal" ? honest->id() : raw_id) << text;
}

TEST_F(RemoteCalls, ReliableCallsAllArriveInOrderUnderTwentyPercentLoss) {
  ASSERT_TRUE(relay.start(server->port(), {.loss = 0.2, .min_delay_ms = 1, .max_delay_ms = 15, .reorder = 0.1, .seed = 7}));
  RemoteClient* clients[2] = {add_client(relay.port()), add_client(relay.port())};
  std::map<PeerId, std::vector<std::int64_t>> at_server;
  std::vector<std::int64_t> at_client[2];
  server->on_call("ping", [&](PeerId from, const Args& args) {
    at_server[from].push_back(args[0].as_int());
    server->call(from, "pong", {args[0].as_int()});
  });
  for (int i = 0; i < 2; ++i)
    clients[i]->on_call("pong", [&at_client, i](PeerId, const Args& args) { at_client[i].push_back(args[0].as_int()); });
  ASSERT_TRUE(pump([&] { return clients[0]->is_connected() && clients[1]->is_connected(); }, 30));

  constexpr int kCalls = 150;
  for (int n = 0; n < kCalls; ++n) {
    for (auto* c : clients) c->call("ping", {n});
    if (n % 10 == 0) pump_for(0.002);
  }
  ASSERT_TRUE(pump([&] { return at_client[0].size() == kCalls && at_client[1].size() == kCalls; }, 60));

  std::vector<std::int64_t> expected(kCalls);
  for (int n = 0; n < kCalls; ++n) expected[n] = n;
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(at_server[clients[i]->id()], expected);
    EXPECT_EQ(at_client[i], expected);
  }
  EXPECT_GT(relay.stats().dropped, relay.stats().forwarded / 10) << "the relay did not drop enough to test loss";
}

TEST_F(RemoteCalls, UnreliableInOrderCallsNeverArriveOutOfOrderAndLargeOnesStayUnreliable) {
  ASSERT_TRUE(relay.start(server->port(), {.loss = 0.1, .min_delay_ms = 0, .max_delay_ms = 30, .reorder = 0.3, .seed = 11}));
  RemoteClient* c = add_client(relay.port());
  std::vector<std::int64_t> got;
  std::size_t large_got = 0;
  c->on_call("burst", [&](PeerId, const Args& args) {
    got.push_back(args[0].as_int());
    if (args[1].as_array().size() > 1) ++large_got;
  });
  ASSERT_TRUE(pump([&] { return c->is_connected(); }, 30));

  // Every fourth call is larger than a datagram and goes as fragments.
  constexpr int kCalls = 400;
  const Value small = Value::array({"x"});
  Value large = Value::array();
  for (int i = 0; i < 4; ++i) large.push(std::string(1000, 'x'));
  for (int n = 0; n < kCalls; ++n) {
    ASSERT_TRUE(server->call(c->id(), "burst", {n, n % 4 == 0 ? large : small}));
    pump_for(0.001);
  }
  pump_for(0.3);

  ASSERT_FALSE(got.empty());
  for (std::size_t i = 1; i < got.size(); ++i) ASSERT_LT(got[i - 1], got[i]) << "at " << i;
  EXPECT_GT(relay.stats().reordered, 0u) << "the relay did not reorder";
  // A reliable transport would have repaired every loss.
  EXPECT_LT(got.size(), static_cast<std::size_t>(kCalls));
  EXPECT_GT(large_got, 0u);
  EXPECT_LT(large_got, static_cast<std::size_t>(kCalls / 4));
}

TEST_F(RemoteCalls, DisconnectAndKickReachTheOtherSide) {
  RemoteClient* leaving = add_client();
  RemoteClient* kicked = add_client();
  std::vector<std::string> events;
  leaving->on_disconnected([&](DisconnectReason r) { events.push_back(std::string("leaving saw ") + disconnect_reason_name(r)); });
  kicked->on_disconnected([&](DisconnectReason r) { events.push_back(std::string("kicked saw ") + disconnect_reason_name(r)); });
  ASSERT_TRUE(pump([&] { return leaving->is_connected() && kicked->is_connected(); }));
  const PeerId leaving_id = leaving->id(), kicked_id = kicked->id();

  leaving->disconnect();
  ASSERT_TRUE(pump([&] { return left.size() == 1; }));
  EXPECT_EQ(left[0], std::make_pair(leaving_id, DisconnectReason::Left));

  server->kick(kicked_id);
  EXPECT_FALSE(server->is_connected(kicked_id));
  EXPECT_FALSE(server->call(kicked_id, "welcome", {}));
  ASSERT_TRUE(pump([&] { return left.size() == 2 && !events.empty(); }));
  EXPECT_EQ(left[1], std::make_pair(kicked_id, DisconnectReason::Kicked));
  EXPECT_EQ(events, (std::vector<std::string>{"kicked saw kicked"}));
  EXPECT_FALSE(kicked->is_connected());
  EXPECT_EQ(kicked->id(), kNoPeer);
  EXPECT_TRUE(server->peers().empty());
}

TEST_F(RemoteCalls, AClientJoiningInADepartedClientsSlotGetsANewId) {
  // Two slots: the third client can only take the first one's.
  server->listen(0, 2, "127.0.0.1");
  RemoteClient* first = add_client();
  RemoteClient* second = add_client();
  ASSERT_TRUE(pump([&] { return first->is_connected() && second->is_connected(); }));
  const PeerId first_id = first->id();
  first->disconnect();
  ASSERT_TRUE(pump([&] { return left.size() == 1; }));

  RemoteClient* third = add_client();
  ASSERT_TRUE(pump([&] { return third->is_connected(); }));
  EXPECT_NE(third->id(), first_id);
  EXPECT_NE(third->id(), second->id());
  EXPECT_GT(third->id(), second->id());
}

TEST_F(RemoteCalls, FailedConnectionsAreReported) {
  struct Case {
    const char* what;
    std::string host;
    bool other_protocol;
    bool closed_port;
    DisconnectReason expected;
  };
  // A port that nobody answers on: a bound and closed server's.
  RemoteServer gone(sample::protocol());
  ASSERT_TRUE(gone.listen(0, 1, "127.0.0.1"));
  const std::uint16_t dead_port = gone.port();
  gone.close();
  const Case cases[] = {
      {"nobody on the port", "127.0.0.1", false, true, DisconnectReason::NoAnswer},
      {"another protocol", "127.0.0.1", true, false, DisconnectReason::ProtocolMismatch},
      {"a name that does not resolve", "no-such-host.invalid", false, false, DisconnectReason::CannotResolve},
  };
  for (const Case& c : cases) {
    Protocol protocol = sample::protocol();
    if (c.other_protocol) protocol.declare("newer", CallAuthority::AnyPeer, Transfer::Reliable, 0, {});
    auto* client = tree.root()->add<RemoteClient>(protocol);
    client->set_connect_timeout(1.0);
    std::vector<DisconnectReason> failed;
    bool connected = false;
    client->on_connection_failed([&](DisconnectReason r) { failed.push_back(r); });
    client->on_connected([&](PeerId) { connected = true; });
    ASSERT_TRUE(client->connect(c.host, c.closed_port ? dead_port : server->port())) << c.what;
    ASSERT_TRUE(pump([&] { return !failed.empty(); })) << c.what;
    pump_for(0.05);
    EXPECT_EQ(failed, std::vector<DisconnectReason>{c.expected}) << c.what;
    EXPECT_FALSE(connected) << c.what;
    EXPECT_EQ(client->state(), RemoteClient::State::Idle) << c.what;
  }
  EXPECT_TRUE(joined.empty());

  // A name that does resolve goes through the same path to a connection.
  RemoteClient* by_name = tree.root()->add<RemoteClient>(sample::protocol());
  ASSERT_TRUE(by_name->connect("localhost", server->port()));
  EXPECT_EQ(by_name->state(), RemoteClient::State::Resolving);
  ASSERT_TRUE(pump([&] { return by_name->is_connected(); }));
}

}  // namespace
