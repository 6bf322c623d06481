#pragma once
// Remote calls over UDP (ENet): a server that admits up to N clients and a client,
// both polled from the main loop. Both are nodes that poll on every frame (also
// while the tree is paused, so connections do not time out); poll() may also be
// called directly (benchmarks, start-up code without a tree).
//
// Peer ids: the server is peer 1. Each client gets the next id of a counter that
// starts at 2 and never goes back while the server runs, so a client that joins
// in a departed client's slot gets a new id. A client learns its id through the
// layer's own handshake (hello with the protocol fingerprint, then the id) before
// any game call is delivered on either side; the server's connected event fires
// at the same point. A client whose protocol differs is turned away.
//
// Receiving a call: its sender is the transport peer it came from, never a value
// in the payload. A call from a peer that may not make it, with the wrong
// argument count or types, that fails to decode or that comes on another channel
// than declared is dropped and counted in drops(); nothing else happens. A call
// runs only on the receiver: call() never runs the local handler.
//
// Handlers and events run inside poll(), on the main thread. They may send calls,
// kick peers, or close the endpoint; the endpoint notices and stops delivering.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/net/codec.h"
#include "engine/net/protocol.h"
#include "engine/scene/node.h"

struct _ENetHost;
struct _ENetPeer;

namespace engine::net {

enum class DisconnectReason : std::uint32_t {
  Lost = 0,          // the other side stopped answering
  Left = 1,          // the client closed its connection
  Kicked = 2,        // the server disconnected the client
  ServerClosed = 3,  // the server shut down
  ProtocolMismatch = 4,
  HandshakeTimeout = 5,
  // Client-side reasons for a connection that never became ready.
  CannotResolve = 16,
  NoAnswer = 17,
};

const char* disconnect_reason_name(DisconnectReason reason);

struct DropCounts {
  std::uint64_t wrong_sender = 0;
  std::uint64_t arity = 0;
  std::uint64_t types = 0;
  std::uint64_t undecodable = 0;
  std::uint64_t total() const { return wrong_sender + arity + types + undecodable; }
};

// What went out on the socket: ENet's datagrams with their ENet headers (add 28
// bytes per datagram for IPv4 and UDP).
struct Traffic {
  std::uint64_t bytes = 0;
  std::uint64_t datagrams = 0;
};

using CallHandler = std::function<void(PeerId from, const Args& args)>;

// What the server and the client share: the protocol, the handlers, the counters.
class RemoteEndpoint : public Node {
public:
  // Registers the handler of a declared call (replacing an earlier one). False when
  // the protocol has no such call.
  bool on_call(std::string_view name, CallHandler handler);
  const Protocol& protocol() const { return protocol_; }
  const DropCounts& drops() const { return drops_; }
  // Calls that were valid but had no handler on this side.
  std::uint64_t unhandled() const { return unhandled_; }
  // Bytes handed to ENet for sending, payloads only.
  std::uint64_t payload_bytes_sent() const { return payload_bytes_sent_; }

  virtual void poll() = 0;

protected:
  explicit RemoteEndpoint(Protocol protocol, std::string name);
  RemoteEndpoint(const RemoteEndpoint& other);
  ~RemoteEndpoint() override;

  void _process(double) override { poll(); }

  // Encodes and queues a call on `peer`. False (and a log line) when the call is
  // unknown, its arguments do not match or it breaks a cap.
  bool send_call(_ENetPeer* peer, CallId id, const Args& args);
  bool send_control(_ENetPeer* peer, const std::string& bytes);
  // Checks and runs one received call packet. `from_server` tells the authority
  // rule which side sent it.
  void deliver(PeerId from, bool from_server, std::uint8_t channel, const std::uint8_t* data, std::size_t size);
  void count(CallDrop drop);

  Protocol protocol_;
  std::vector<CallHandler> handlers_;
  DropCounts drops_;
  std::uint64_t unhandled_ = 0;
  std::uint64_t payload_bytes_sent_ = 0;
  std::string scratch_;
  DecodedCall decoded_;
  // Cleared by the destructor: handlers may free the node during poll().
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

class RemoteServer : public RemoteEndpoint {
  VM_NODE_CLASS(RemoteServer)
public:
  explicit RemoteServer(Protocol protocol, std::string name = "RemoteServer");
  ~RemoteServer() override;

  // Opens the UDP port (0 picks a free one) on `bind_address` (empty: every
  // interface). False, with a log line, when the protocol is invalid or the port
  // cannot be bound.
  bool listen(std::uint16_t port, int max_peers, const std::string& bind_address = "");
  bool is_listening() const { return host_ != nullptr; }
  std::uint16_t port() const { return port_; }
  // Disconnects every client (reason ServerClosed) and closes the port.
  void close();

  void poll() override;

  // Sends a call to one client that has finished its handshake.
  bool call(PeerId to, std::string_view name, const Args& args);
  bool call(PeerId to, CallId id, const Args& args);
  // Disconnects a client after what was already queued for it is sent. Its
  // disconnected event (reason Kicked) follows on the next poll.
  void kick(PeerId id);

  Traffic traffic() const;
  bool is_connected(PeerId id) const;
  // Ready clients, in the order they joined.
  std::vector<PeerId> peers() const;

  void on_peer_connected(std::function<void(PeerId)> fn) { connected_fn_ = std::move(fn); }
  void on_peer_disconnected(std::function<void(PeerId, DisconnectReason)> fn) { disconnected_fn_ = std::move(fn); }

  // A client that has not said hello by then is dropped (default 5 s).
  void set_handshake_timeout(double seconds) { handshake_timeout_ = seconds; }

private:
  RemoteServer(const RemoteServer& other);
  struct Client {
    _ENetPeer* peer = nullptr;
    bool ready = false;
    double since = 0.0;
  };
  void handle_receive(_ENetPeer* peer, std::uint8_t channel, const std::uint8_t* data, std::size_t size);
  void forget(PeerId id);

  _ENetHost* host_ = nullptr;
  std::uint16_t port_ = 0;
  PeerId next_id_ = kServerPeer + 1;
  std::map<PeerId, Client> clients_;
  std::vector<PeerId> join_order_;
  std::vector<std::pair<PeerId, DisconnectReason>> pending_events_;
  std::function<void(PeerId)> connected_fn_;
  std::function<void(PeerId, DisconnectReason)> disconnected_fn_;
  double handshake_timeout_ = 5.0;
};

class RemoteClient : public RemoteEndpoint {
  VM_NODE_CLASS(RemoteClient)
public:
  enum class State { Idle, Resolving, Connecting, Handshaking, Connected };

  explicit RemoteClient(Protocol protocol, std::string name = "RemoteClient");
  ~RemoteClient() override;

  // Starts connecting; the host name is resolved off the main thread. False, with
  // a log line, when the client cannot be started (invalid protocol, no socket);
  // otherwise exactly one of the connected and failed events follows.
  bool connect(const std::string& host, std::uint16_t port);
  // Closes the connection (the server sees reason Left). No event on this side.
  void disconnect();
  void poll() override;

  State state() const { return state_; }
  bool is_connected() const { return state_ == State::Connected; }
  // This client's peer id once connected, else kNoPeer.
  PeerId id() const { return id_; }

  // Sends a call to the server (once connected).
  bool call(std::string_view name, const Args& args);
  bool call(CallId id, const Args& args);

  void on_connected(std::function<void(PeerId own_id)> fn) { connected_fn_ = std::move(fn); }
  void on_connection_failed(std::function<void(DisconnectReason)> fn) { failed_fn_ = std::move(fn); }
  void on_disconnected(std::function<void(DisconnectReason)> fn) { disconnected_fn_ = std::move(fn); }

  // Time allowed from connect() to a finished handshake (default 5 s).
  void set_connect_timeout(double seconds) { connect_timeout_ = seconds; }

private:
  RemoteClient(const RemoteClient& other);
  struct Resolve;
  void start_enet_connect(std::uint32_t address_host);
  void fail(DisconnectReason reason);
  void teardown();

  State state_ = State::Idle;
  _ENetHost* host_ = nullptr;
  _ENetPeer* peer_ = nullptr;
  PeerId id_ = kNoPeer;
  std::uint16_t port_ = 0;
  double started_ = 0.0;
  double connect_timeout_ = 5.0;
  std::shared_ptr<Resolve> resolve_;
  // Calls that arrive between the connection and the id (other channels can
  // overtake the handshake); delivered right after it.
  std::vector<std::pair<std::uint8_t, std::string>> early_;
  std::function<void(PeerId)> connected_fn_;
  std::function<void(DisconnectReason)> failed_fn_;
  std::function<void(DisconnectReason)> disconnected_fn_;
};

}  // namespace engine::net
