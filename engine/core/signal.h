#pragma once
// A small signal: callbacks connected to a named event ("pressed", "confirmed",
// "state_changed"...). A callback may be tied to a node; it is dropped once that
// node is freed, so a signal never calls into a dead object.
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "engine/core/object_db.h"

namespace engine {

template <class... Args>
class Signal {
public:
  using Callback = std::function<void(Args...)>;
  using ConnectionId = std::uint64_t;

  ConnectionId connect(Callback cb) { return add(kInvalidObjectId, std::move(cb)); }
  // Tied to `owner`: skipped and removed once the owner node no longer exists.
  ConnectionId connect(ObjectId owner, Callback cb) { return add(owner, std::move(cb)); }

  void disconnect(ConnectionId id) {
    for (auto& s : slots_)
      if (s.id == id) s.cb = nullptr;
  }
  void disconnect_all() { slots_.clear(); }
  bool empty() const {
    for (auto& s : slots_)
      if (s.cb) return false;
    return true;
  }

  void emit(Args... args) {
    // Callbacks may connect or disconnect while we run: iterate by index over a
    // size taken first, and compact afterwards.
    const std::size_t n = slots_.size();
    ++depth_;
    for (std::size_t i = 0; i < n && i < slots_.size(); ++i) {
      if (!slots_[i].cb) continue;
      if (slots_[i].owner != kInvalidObjectId && !object_db::is_alive(slots_[i].owner)) {
        slots_[i].cb = nullptr;
        continue;
      }
      auto cb = slots_[i].cb;  // copy: the slot may be cleared by the call
      cb(args...);
    }
    if (--depth_ == 0) {
      std::erase_if(slots_, [](const Slot& s) { return !s.cb; });
    }
  }

private:
  struct Slot {
    ConnectionId id;
    ObjectId owner;
    Callback cb;
  };
  ConnectionId add(ObjectId owner, Callback cb) {
    ConnectionId id = ++next_;
    slots_.push_back({id, owner, std::move(cb)});
    return id;
  }
  std::vector<Slot> slots_;
  ConnectionId next_ = 0;
  int depth_ = 0;
};

}  // namespace engine
