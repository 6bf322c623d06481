/*
 * Carries declared calls between a server and its clients over ENet, driven by poll() without
 * blocking. A client resolves the host, connects and sends a hello with its protocol fingerprint;
 * the server compares it, marks the client ready and answers with the assigned id. From then on
 * both sides send through send_call and receive through deliver, which filters each packet before
 * its handler runs. Callbacks may close the connection or free the node, so the poll loops keep a
 * share of alive_ and test it before they touch members again.
 */
#include "engine/net/remote_calls.h"

#include <enet/enet.h>
#include <netdb.h>
#include <sys/socket.h>
#include <netinet/in.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "engine/net/net_log.h"

namespace engine::net {

namespace {

double now_seconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

bool enet_ready() {
  // The static runs the initialisation once per process; a failure is remembered and not retried,
  // though each later call logs it again.
  static const bool ok = enet_initialize() == 0;
  if (!ok) log_line("net: ENet could not be initialised");
  return ok;
}

// Incoming packets past the protocol's packet cap are refused by ENet itself, before
// reassembly, so a peer cannot make the host buffer large fragments.
void limit_host(ENetHost* host, const Protocol& protocol) {
  // With the default cap of 32768 bytes this gives 32832 for one packet and 525312 for the data
  // one peer may have waiting.
  host->maximumPacketSize = protocol.limits().max_packet + 64;
  host->maximumWaitingData = 16 * (protocol.limits().max_packet + 64);
}

// The id is stored in the peer's data pointer itself, not behind it. A null pointer reads as 0,
// which is kNoPeer, so a forgotten peer matches no client.
PeerId id_of(const ENetPeer* peer) { return static_cast<PeerId>(reinterpret_cast<std::uintptr_t>(peer->data)); }

constexpr std::size_t kMaxEarlyCalls = 256;

}  // namespace

const char* disconnect_reason_name(DisconnectReason reason) {
  switch (reason) {
    case DisconnectReason::Lost: return "lost";
    case DisconnectReason::Left: return "left";
    case DisconnectReason::Kicked: return "kicked";
    case DisconnectReason::ServerClosed: return "server closed";
    case DisconnectReason::ProtocolMismatch: return "protocol mismatch";
    case DisconnectReason::HandshakeTimeout: return "handshake timeout";
    case DisconnectReason::CannotResolve: return "cannot resolve host";
    case DisconnectReason::NoAnswer: return "no answer";
  }
  return "unknown";
}

// Endpoint ----------------------------------------------------------------------

RemoteEndpoint::RemoteEndpoint(Protocol protocol, std::string name)
    : Node(std::move(name)), protocol_(std::move(protocol)), handlers_(protocol_.call_count()) {
  // Processing stays on while the tree is paused, so the connection is still served.
  set_process(true);
  set_process_mode(ProcessMode::Always);
}

// A copy takes the protocol and the handlers but no connection, and it gets an alive flag of its
// own.
RemoteEndpoint::RemoteEndpoint(const RemoteEndpoint& other)
    : Node(other), protocol_(other.protocol_), handlers_(other.handlers_) {}

// A poll() further up the stack holds a share of this flag and learns from it that the node is
// gone.
RemoteEndpoint::~RemoteEndpoint() { *alive_ = false; }

// Handlers are indexed by call id. A second handler for the same name replaces the first.
bool RemoteEndpoint::on_call(std::string_view name, CallHandler handler) {
  const auto id = protocol_.find(name);
  if (!id) {
    log_line("net: no remote call named \"" + std::string(name) + "\" to handle");
    return false;
  }
  handlers_[*id] = std::move(handler);
  return true;
}

// Encodes into scratch_ and queues one packet on the declared channel. True means that ENet
// accepted the packet, not that it arrived.
bool RemoteEndpoint::send_call(ENetPeer* peer, CallId id, const Args& args) {
  if (!peer) return false;
  if (!encode_call(protocol_, id, args, scratch_)) {
    // The id may be out of range here, so it is checked before the name is looked up for the
    // message.
    log_line("net: remote call \"" + (id < protocol_.call_count() ? protocol_.call(id).name : std::string("?")) +
             "\" not sent: its arguments do not match the declaration or break a cap");
    return false;
  }
  const CallDecl& decl = protocol_.call(id);
  const enet_uint32 flags =
      decl.transfer == Transfer::Reliable ? ENET_PACKET_FLAG_RELIABLE : ENET_PACKET_FLAG_UNRELIABLE_FRAGMENT;
  ENetPacket* packet = enet_packet_create(scratch_.data(), scratch_.size(), flags);
  if (!packet) return false;
  // ENet owns the packet once it is queued; when queueing fails it is still ours and must be
  // destroyed here.
  if (enet_peer_send(peer, decl.channel, packet) != 0) {
    enet_packet_destroy(packet);
    return false;
  }
  payload_bytes_sent_ += scratch_.size();
  return true;
}

// Handshake messages go reliably on channel 0, the one channel where either side looks for them.
// They are not calls, so they skip the protocol's encoder.
bool RemoteEndpoint::send_control(ENetPeer* peer, const std::string& bytes) {
  ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
  if (!packet) return false;
  if (enet_peer_send(peer, 0, packet) != 0) {
    enet_packet_destroy(packet);
    return false;
  }
  payload_bytes_sent_ += bytes.size();
  return true;
}

void RemoteEndpoint::count(CallDrop drop) {
  switch (drop) {
    case CallDrop::None: break;
    case CallDrop::Undecodable: ++drops_.undecodable; break;
    case CallDrop::WrongSender: ++drops_.wrong_sender; break;
    case CallDrop::Arity: ++drops_.arity; break;
    case CallDrop::Types: ++drops_.types; break;
  }
}

// Checks run from cheap to costly: the call id and its channel, then who may send it, and only
// then the arguments. A client's ServerOnly call is thus counted as WrongSender without its
// arguments being decoded. Drops are counted, not logged.
void RemoteEndpoint::deliver(PeerId from, bool from_server, std::uint8_t channel, const std::uint8_t* data,
                             std::size_t size) {
  const auto id = peek_call(protocol_, data, size);
  if (!id || protocol_.call(*id).channel != channel) return count(CallDrop::Undecodable);
  const CallDecl& decl = protocol_.call(*id);
  if (decl.authority == CallAuthority::ServerOnly && !from_server) return count(CallDrop::WrongSender);
  const CallDrop drop = decode_call(protocol_, data, size, decoded_);
  if (drop != CallDrop::None) return count(drop);
  const CallHandler& handler = handlers_[*id];
  if (!handler) {
    ++unhandled_;
    return;
  }
  // The handler may send calls (which reuse the scratch buffers) or free this node.
  Args args = std::move(decoded_.args);
  // Called through a copy, because the handler may replace itself with on_call or destroy the
  // stored one along with the node.
  CallHandler keep = handler;
  keep(from, args);
}

// Server ------------------------------------------------------------------------

RemoteServer::RemoteServer(Protocol protocol, std::string name) : RemoteEndpoint(std::move(protocol), std::move(name)) {}

RemoteServer::RemoteServer(const RemoteServer& other) : RemoteEndpoint(other) {}

RemoteServer::~RemoteServer() { close(); }

// Closes any running server first, so a failed listen leaves the node not listening.
bool RemoteServer::listen(std::uint16_t port, int max_peers, const std::string& bind_address) {
  close();
  if (!protocol_.valid()) {
    log_line("net: server not started: " + protocol_.error());
    return false;
  }
  if (!enet_ready()) return false;
  ENetAddress address;
  address.host = ENET_HOST_ANY;
  address.port = port;
  if (!bind_address.empty() && enet_address_set_host_ip(&address, bind_address.c_str()) != 0) {
    log_line("net: server not started: \"" + bind_address + "\" is not an IPv4 address");
    return false;
  }
  if (max_peers < 1) max_peers = 1;
  host_ = enet_host_create(&address, static_cast<std::size_t>(max_peers),
                           static_cast<std::size_t>(protocol_.channel_count()), 0, 0);
  if (!host_) {
    log_line("net: cannot bind UDP port " + std::to_string(port));
    return false;
  }
  limit_host(host_, protocol_);
  ENetAddress bound;
  // Asks the socket for its real port: with port 0 the system picks one, and port_ then holds that
  // number.
  port_ = enet_socket_get_address(host_->socket, &bound) == 0 ? bound.port : port;
  return true;
}

// Tells each client that the server is closing and drops all state without running a disconnect
// callback, including events still queued by kick. next_id_ is not reset, so a later listen does
// not hand out old ids again.
void RemoteServer::close() {
  if (!host_) return;
  for (auto& [id, c] : clients_) {
    c.peer->data = nullptr;
    enet_peer_disconnect_now(c.peer, static_cast<enet_uint32>(DisconnectReason::ServerClosed));
  }
  enet_host_flush(host_);
  enet_host_destroy(host_);
  host_ = nullptr;
  clients_.clear();
  join_order_.clear();
  pending_events_.clear();
  port_ = 0;
}

bool RemoteServer::is_connected(PeerId id) const {
  auto it = clients_.find(id);
  return it != clients_.end() && it->second.ready;
}

// Holds only clients that passed the handshake, in the order they did so.
std::vector<PeerId> RemoteServer::peers() const { return join_order_; }

// The totals belong to the ENet host, so they start from zero again after each listen.
Traffic RemoteServer::traffic() const {
  if (!host_) return {};
  return {host_->totalSentData, host_->totalSentPackets};
}

bool RemoteServer::call(PeerId to, std::string_view name, const Args& args) {
  const auto id = protocol_.find(name);
  if (!id) {
    log_line("net: no remote call named \"" + std::string(name) + "\"");
    return false;
  }
  return call(to, *id, args);
}

// Refuses a client that has not finished its handshake; nothing is queued for later.
bool RemoteServer::call(PeerId to, CallId id, const Args& args) {
  auto it = clients_.find(to);
  if (it == clients_.end() || !it->second.ready) return false;
  return send_call(it->second.peer, id, args);
}

// Clearing the peer's data first makes anything ENet still reports for it resolve to kNoPeer, so
// it is ignored. A client that never became ready is not in join_order_, and erasing it there does
// nothing.
void RemoteServer::forget(PeerId id) {
  auto it = clients_.find(id);
  if (it == clients_.end()) return;
  it->second.peer->data = nullptr;
  clients_.erase(it);
  std::erase(join_order_, id);
}

// Packets already queued for the client go out before the disconnect. The node forgets the client
// at once, but the disconnect callback waits for the next poll(), so it never runs inside the
// caller of kick.
void RemoteServer::kick(PeerId id) {
  auto it = clients_.find(id);
  if (it == clients_.end()) return;
  // Read before forget() erases the entry. A client that never became ready was never announced,
  // so its removal is not reported either.
  const bool was_ready = it->second.ready;
  enet_peer_disconnect_later(it->second.peer, static_cast<enet_uint32>(DisconnectReason::Kicked));
  forget(id);
  if (was_ready) pending_events_.push_back({id, DisconnectReason::Kicked});
}

void RemoteServer::handle_receive(ENetPeer* peer, std::uint8_t channel, const std::uint8_t* data, std::size_t size) {
  const PeerId id = id_of(peer);
  auto it = clients_.find(id);
  if (it == clients_.end()) return;  // a peer on its way out
  if (!it->second.ready) {
    // Until the client is ready, only a hello on channel 0 counts. Anything else is counted and
    // dropped, and the client stays until the handshake timeout.
    const auto fingerprint = channel == 0 ? decode_hello(data, size) : std::nullopt;
    if (!fingerprint) {
      count(CallDrop::Undecodable);
      return;
    }
    if (*fingerprint != protocol_.fingerprint()) {
      enet_peer_disconnect_later(peer, static_cast<enet_uint32>(DisconnectReason::ProtocolMismatch));
      forget(id);
      return;
    }
    // The client is ready and its id is queued before the callback runs, so the callback can
    // already make calls to it.
    it->second.ready = true;
    join_order_.push_back(id);
    send_control(peer, encode_assign(id));
    if (connected_fn_) connected_fn_(id);
    return;
  }
  deliver(id, false, channel, data, size);
}

// Runs queued kick events first, then drops clients with an overdue handshake, then drains ENet's
// events.
void RemoteServer::poll() {
  if (!host_) return;
  const auto alive = alive_;
  // Moved out before the loop because a callback may kick another client; that event then waits
  // for the next poll() instead of changing the list being walked.
  auto events = std::move(pending_events_);
  pending_events_.clear();
  for (const auto& [id, reason] : events) {
    if (disconnected_fn_) disconnected_fn_(id, reason);
    if (!*alive || !host_) return;
  }

  const double now = now_seconds();
  // Collected first, since forget() erases from clients_ and would break the loop over it. With a
  // timeout of 5 s, a client that connected at 10.0 is late at 15.2.
  std::vector<PeerId> late;
  for (const auto& [id, c] : clients_)
    if (!c.ready && now - c.since > handshake_timeout_) late.push_back(id);
  for (PeerId id : late) {
    enet_peer_disconnect_later(clients_[id].peer, static_cast<enet_uint32>(DisconnectReason::HandshakeTimeout));
    forget(id);
  }

  ENetEvent event;
  // A timeout of 0 keeps this from blocking. host_ is tested on each round because a callback may
  // have called close().
  while (host_ && enet_host_service(host_, &event, 0) > 0) {
    switch (event.type) {
      case ENET_EVENT_TYPE_CONNECT: {
        // Stops at the largest 32-bit int, so the increment below cannot overflow and no id is
        // used twice.
        if (next_id_ == 0x7FFFFFFF) {
          enet_peer_disconnect_now(event.peer, static_cast<enet_uint32>(DisconnectReason::ServerClosed));
          break;
        }
        const PeerId id = next_id_++;
        event.peer->data = reinterpret_cast<void*>(static_cast<std::uintptr_t>(id));
        clients_[id] = Client{event.peer, false, now};
        break;
      }
      case ENET_EVENT_TYPE_RECEIVE:
        handle_receive(event.peer, event.channelID, event.packet->data, event.packet->dataLength);
        // A received packet belongs to the receiver, not to the host, so this holds even if the
        // handler closed the server or freed the node.
        enet_packet_destroy(event.packet);
        break;
      case ENET_EVENT_TYPE_DISCONNECT: {
        const PeerId id = event.peer->data ? id_of(event.peer) : kNoPeer;
        auto it = clients_.find(id);
        if (it == clients_.end()) break;
        const bool was_ready = it->second.ready;
        forget(id);
        // The number comes from the other end, so only Left is taken from it; a client that claims
        // Kicked, or one that timed out, is reported as Lost.
        const auto reason = event.data == static_cast<enet_uint32>(DisconnectReason::Left) ? DisconnectReason::Left
                                                                                           : DisconnectReason::Lost;
        if (was_ready && disconnected_fn_) disconnected_fn_(id, reason);
        break;
      }
      case ENET_EVENT_TYPE_NONE: break;
    }
    // Must come before the loop condition, which reads host_ from a node that may be gone.
    if (!*alive) return;
  }
  // Sends what the callbacks queued now instead of at the next poll().
  if (host_) enet_host_flush(host_);
}

// Client ------------------------------------------------------------------------

// A name lookup on its own thread; the main loop polls `done`.
struct RemoteClient::Resolve {
  // Guards the three fields below; ok and host mean something only once done is true.
  std::mutex mutex;
  bool done = false;
  bool ok = false;
  std::uint32_t host = 0;  // network byte order, as ENet keeps it
};

RemoteClient::RemoteClient(Protocol protocol, std::string name) : RemoteEndpoint(std::move(protocol), std::move(name)) {}

// The connect timeout is a setting, so it goes with the copy; the connection does not.
RemoteClient::RemoteClient(const RemoteClient& other) : RemoteEndpoint(other), connect_timeout_(other.connect_timeout_) {}

RemoteClient::~RemoteClient() { disconnect(); }

// True means that an attempt has begun. The outcome comes through the callbacks, and failed_fn_
// may run before this returns if ENet cannot start the connection.
bool RemoteClient::connect(const std::string& host, std::uint16_t port) {
  disconnect();
  if (!protocol_.valid()) {
    log_line("net: client not started: " + protocol_.error());
    return false;
  }
  if (!enet_ready()) return false;
  host_ = enet_host_create(nullptr, 1, static_cast<std::size_t>(protocol_.channel_count()), 0, 0);
  if (!host_) {
    log_line("net: cannot open a UDP socket for the client");
    return false;
  }
  limit_host(host_, protocol_);
  port_ = port;
  // One clock covers lookup, connection and handshake: with a 5 s limit, a lookup of 3 s leaves 2
  // s for the rest.
  started_ = now_seconds();
  ENetAddress numeric;
  // A numeric address needs no lookup, so it skips the thread and the Resolving state.
  if (enet_address_set_host_ip(&numeric, host.c_str()) == 0) {
    start_enet_connect(numeric.host);
    return true;
  }
  state_ = State::Resolving;
  resolve_ = std::make_shared<Resolve>();
  // getaddrinfo blocks and cannot be cancelled, so the thread is detached. It holds its own share
  // of the result and a copy of the host name and never touches the node, which may be freed
  // meanwhile.
  std::thread([r = resolve_, host] {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    const bool ok = getaddrinfo(host.c_str(), nullptr, &hints, &found) == 0 && found;
    std::uint32_t address = 0;
    if (ok) address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr.s_addr;
    if (found) freeaddrinfo(found);
    // Locked only after the lookup, so the main loop never waits for it.
    std::lock_guard lock(r->mutex);
    r->ok = ok;
    r->host = address;
    r->done = true;
  }).detach();
  return true;
}

void RemoteClient::start_enet_connect(std::uint32_t address_host) {
  ENetAddress address;
  address.host = address_host;
  address.port = port_;
  peer_ = enet_host_connect(host_, &address, static_cast<std::size_t>(protocol_.channel_count()), 0);
  if (!peer_) {
    fail(DisconnectReason::NoAnswer);
    return;
  }
  state_ = State::Connecting;
}

// Returns every member to its idle value and runs no callback, so it may be called at any time,
// even twice. A lookup still running keeps its own share of the result, which nobody reads any
// more.
void RemoteClient::teardown() {
  if (host_) {
    enet_host_flush(host_);
    enet_host_destroy(host_);
  }
  host_ = nullptr;
  peer_ = nullptr;
  resolve_.reset();
  early_.clear();
  state_ = State::Idle;
  id_ = kNoPeer;
}

// Drops the peer without telling the other end. The callback comes last, when the state is Idle
// again, so it can call connect() at once.
void RemoteClient::fail(DisconnectReason reason) {
  if (peer_) enet_peer_reset(peer_);
  peer_ = nullptr;
  teardown();
  if (failed_fn_) failed_fn_(reason);
}

void RemoteClient::disconnect() {
  if (peer_ && state_ != State::Idle) {
    // Straight away: the node may be gone before a graceful close could finish.
    enet_peer_disconnect_now(peer_, static_cast<enet_uint32>(DisconnectReason::Left));
  }
  teardown();
}

bool RemoteClient::call(std::string_view name, const Args& args) {
  const auto id = protocol_.find(name);
  if (!id) {
    log_line("net: no remote call named \"" + std::string(name) + "\"");
    return false;
  }
  return call(*id, args);
}

// Calls made before the server has assigned an id are refused, not queued.
bool RemoteClient::call(CallId id, const Args& args) {
  if (state_ != State::Connected) return false;
  return send_call(peer_, id, args);
}

void RemoteClient::poll() {
  if (state_ == State::Idle) return;
  const auto alive = alive_;
  if (state_ == State::Resolving) {
    bool done, ok;
    std::uint32_t address;
    {
      // Copies the fields under one lock and releases it before anything below can run a callback.
      std::lock_guard lock(resolve_->mutex);
      done = resolve_->done;
      ok = resolve_->ok;
      address = resolve_->host;
    }
    if (!done) {
      if (now_seconds() - started_ > connect_timeout_) fail(DisconnectReason::CannotResolve);
      return;
    }
    resolve_.reset();
    if (!ok) return fail(DisconnectReason::CannotResolve);
    start_enet_connect(address);
    if (state_ != State::Connecting) return;
  }
  if (state_ != State::Connected && now_seconds() - started_ > connect_timeout_) return fail(DisconnectReason::NoAnswer);

  ENetEvent event;
  while (host_ && enet_host_service(host_, &event, 0) > 0) {
    switch (event.type) {
      case ENET_EVENT_TYPE_CONNECT:
        state_ = State::Handshaking;
        send_control(peer_, encode_hello(protocol_.fingerprint()));
        break;
      case ENET_EVENT_TYPE_RECEIVE: {
        const std::uint8_t* data = event.packet->data;
        const std::size_t size = event.packet->dataLength;
        const std::uint8_t channel = event.channelID;
        // ENet keeps order only within a channel, so a call on another channel may overtake the id
        // sent on channel 0. Such packets are kept in early_ and replayed once the id is here.
        if (state_ == State::Handshaking) {
          const auto assigned = channel == 0 ? decode_assign(data, size) : std::nullopt;
          if (assigned) {
            state_ = State::Connected;
            id_ = *assigned;
            // Moved to a local because the connected callback may disconnect, which clears early_.
            auto early = std::move(early_);
            early_.clear();
            // Destroyed before the callbacks, since the loop below can return early.
            enet_packet_destroy(event.packet);
            if (connected_fn_) connected_fn_(id_);
            for (auto& [ch, bytes] : early) {
              // An earlier callback may have freed the node or ended the connection; the rest of
              // the packets are then dropped.
              if (!*alive || state_ != State::Connected) return;
              deliver(kServerPeer, true, ch, reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
            }
            break;
          }
          // Bounds what is stored while waiting: after 256 packets, further ones are dropped and
          // counted as undecodable.
          if (early_.size() < kMaxEarlyCalls)
            early_.emplace_back(channel, std::string(reinterpret_cast<const char*>(data), size));
          else
            count(CallDrop::Undecodable);
          enet_packet_destroy(event.packet);
          break;
        }
        if (state_ == State::Connected) deliver(kServerPeer, true, channel, data, size);
        enet_packet_destroy(event.packet);
        break;
      }
      case ENET_EVENT_TYPE_DISCONNECT: {
        const auto reason = static_cast<DisconnectReason>(event.data);
        // Read before teardown(), which sets the state back to Idle.
        const bool was_connected = state_ == State::Connected;
        // ENet has already reset this peer, so the pointer is dropped, not disconnected again.
        peer_ = nullptr;
        teardown();
        if (was_connected) {
          // After a working connection only Kicked and ServerClosed pass through; any other number
          // is reported as Lost.
          if (disconnected_fn_)
            disconnected_fn_(reason == DisconnectReason::Kicked || reason == DisconnectReason::ServerClosed
                                 ? reason
                                 : DisconnectReason::Lost);
        } else if (failed_fn_) {
          // Before that, the server's reason is passed on, such as ProtocolMismatch after a
          // refused hello, while Lost becomes NoAnswer.
          failed_fn_(reason == DisconnectReason::Lost ? DisconnectReason::NoAnswer : reason);
        }
        return;
      }
      case ENET_EVENT_TYPE_NONE: break;
    }
    if (!*alive) return;
  }
  if (host_) enet_host_flush(host_);
}

}  // namespace engine::net
