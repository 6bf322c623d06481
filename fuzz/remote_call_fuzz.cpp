// Any bytes as a received call packet: decoding never crashes, overflows or hangs,
// and a call that decodes encodes again to bytes that decode to the same call.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/net/codec.h"
#include "tests/engine/net/sample_protocol.h"

namespace net = engine::net;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const net::Protocol protocol = sample::protocol();
  net::DecodedCall call;
  const net::CallDrop drop = net::decode_call(protocol, data, size, call);
  net::decode_hello(data, size);
  net::decode_assign(data, size);
  if (drop != net::CallDrop::None) return 0;

  std::string wire;
  if (!net::encode_call(protocol, call.id, call.args, wire)) std::abort();
  net::DecodedCall again;
  if (net::decode_call(protocol, reinterpret_cast<const std::uint8_t*>(wire.data()), wire.size(), again) !=
          net::CallDrop::None ||
      again.id != call.id)
    std::abort();
  std::string rewire;
  if (!net::encode_call(protocol, again.id, again.args, rewire) || rewire != wire) std::abort();
  return 0;
}
