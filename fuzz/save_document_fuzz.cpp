// Any bytes as a save document: parsing and reading never crash, overflow or hang,
// and what is read writes back to a document that reads the same again.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/save_document.h"

namespace sd = game::save_document;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  sd::Parsed parsed = sd::parse(text);
  if (!parsed.ok()) return 0;
  // One write settles absent values to their start values; from there the
  // keys must survive a write and a read unchanged.
  auto reread = [](const sd::ControllerKeys& k) {
    engine::Json doc = engine::Json::object();
    doc["version"] = sd::VERSION;
    sd::write_controller_keys(k, doc);
    sd::Parsed again = sd::parse(engine::write_json(doc));
    if (!again.ok()) std::abort();
    return sd::read_controller_keys(again.document);
  };
  const sd::ControllerKeys settled = reread(sd::read_controller_keys(parsed.document));
  if (!(reread(settled) == settled)) std::abort();
  return 0;
}
