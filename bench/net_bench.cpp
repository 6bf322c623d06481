#include <benchmark/benchmark.h>

#include <chrono>

#include "engine/net/codec.h"
#include "engine/net/remote_calls.h"
#include "tests/engine/net/sample_protocol.h"

namespace net = engine::net;

// One snapshot call as the server sends it to each of 16 players, 10 times a second.
static void BM_Snapshot16Encode(benchmark::State& state) {
  const net::Protocol protocol = sample::protocol();
  const net::CallId id = *protocol.find("snapshot");
  const net::Args args = {sample::snapshot(16)};
  std::string wire;
  for (auto _ : state) {
    if (!net::encode_call(protocol, id, args, wire)) state.SkipWithError("encode failed");
    benchmark::DoNotOptimize(wire.data());
  }
  state.counters["bytes"] = static_cast<double>(wire.size());
  // Payload per player per second at 10 snapshots a second (the budget is 16 KB/s
  // with the transport's headers).
  state.counters["payload_B_per_s"] = static_cast<double>(wire.size() * 10);
}
BENCHMARK(BM_Snapshot16Encode)->Unit(benchmark::kMicrosecond);

static void BM_Snapshot16Decode(benchmark::State& state) {
  const net::Protocol protocol = sample::protocol();
  std::string wire;
  net::encode_call(protocol, *protocol.find("snapshot"), {sample::snapshot(16)}, wire);
  net::DecodedCall call;
  for (auto _ : state) {
    if (net::decode_call(protocol, reinterpret_cast<const std::uint8_t*>(wire.data()), wire.size(), call) !=
        net::CallDrop::None)
      state.SkipWithError("decode failed");
    benchmark::DoNotOptimize(call.args.data());
  }
  state.counters["bytes"] = static_cast<double>(wire.size());
}
BENCHMARK(BM_Snapshot16Decode)->Unit(benchmark::kMicrosecond);

// A reliable call from a client to the server and the server's reliable answer,
// over real UDP on the loopback, both ends polled in turn as two main loops would.
static void BM_ReliableRoundTripLoopback(benchmark::State& state) {
  net::RemoteServer server(sample::protocol());
  net::RemoteClient client(sample::protocol());
  if (!server.listen(0, 16, "127.0.0.1") || !client.connect("127.0.0.1", server.port())) {
    state.SkipWithError("cannot open the loopback connection");
    return;
  }
  std::int64_t answered = -1;
  server.on_call("ping", [&](net::PeerId from, const net::Args& a) { server.call(from, "pong", {a[0].as_int()}); });
  client.on_call("pong", [&](net::PeerId, const net::Args& a) { answered = a[0].as_int(); });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!client.is_connected() && std::chrono::steady_clock::now() < until) {
    server.poll();
    client.poll();
  }
  if (!client.is_connected()) {
    state.SkipWithError("no connection");
    return;
  }
  std::int64_t n = 0;
  for (auto _ : state) {
    client.call("ping", {++n});
    while (answered != n) {
      client.poll();
      server.poll();
    }
  }
}
BENCHMARK(BM_ReliableRoundTripLoopback)->Unit(benchmark::kMicrosecond);

// The snapshot stream on the wire: one client, snapshots of 16 players sent at the
// server's rate (10 a second), counted as datagrams with their ENet, UDP and IPv4
// headers. The budget is 16 KB/s per player.
static void BM_Snapshot16WireTraffic(benchmark::State& state) {
  net::RemoteServer server(sample::protocol());
  net::RemoteClient client(sample::protocol());
  if (!server.listen(0, 16, "127.0.0.1") || !client.connect("127.0.0.1", server.port())) {
    state.SkipWithError("cannot open the loopback connection");
    return;
  }
  int received = 0;
  client.on_call("snapshot", [&](net::PeerId, const net::Args&) { ++received; });
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!client.is_connected() && std::chrono::steady_clock::now() < until) {
    server.poll();
    client.poll();
  }
  if (!client.is_connected()) {
    state.SkipWithError("no connection");
    return;
  }
  const net::Args args = {sample::snapshot(16, 32)};
  const net::Traffic before = server.traffic();
  int sent = 0;
  for (auto _ : state) {
    server.call(client.id(), "snapshot", args);
    ++sent;
    while (received < sent) {
      server.poll();
      client.poll();
    }
  }
  const net::Traffic after = server.traffic();
  const double per_snapshot =
      static_cast<double>((after.bytes - before.bytes) + 28 * (after.datagrams - before.datagrams)) / sent;
  state.counters["wire_bytes"] = per_snapshot;
  state.counters["wire_B_per_s"] = per_snapshot * 10;
}
BENCHMARK(BM_Snapshot16WireTraffic)->Unit(benchmark::kMicrosecond);
