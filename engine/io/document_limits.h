#pragma once
// Size limits shared by everything that reads or carries the save document: the
// game's loader, the account service's progress store and the cloud copy's upload
// check all refuse a document larger than this, so a copy one accepts the others
// take back.
#include <cstddef>

namespace engine {

// The largest save document, in bytes, that the game writes or accepts.
inline constexpr std::size_t kSaveDocumentMaxBytes = std::size_t{64} << 20;

// Room for the wrapping of a document in a request or reply (the account
// service's progress call, the cloud panel's download).
inline constexpr std::size_t kSaveEnvelopeBytes = std::size_t{64} << 10;

}  // namespace engine
