#pragma once
// A 3D world: the space that physics bodies, lights, cameras and meshes share.
// The tree's root has one; an offscreen viewport may own another. Subsystems
// (physics, renderer) keep their per-world state here, keyed by type, so the scene
// layer needs to know nothing about them.
#include <memory>
#include <typeindex>
#include <unordered_map>

namespace engine {

class World3D {
public:
  World3D() = default;
  World3D(const World3D&) = delete;
  World3D& operator=(const World3D&) = delete;

  template <class T>
  T* find() const {
    auto it = slots_.find(std::type_index(typeid(T)));
    return it == slots_.end() ? nullptr : static_cast<T*>(it->second.get());
  }
  template <class T>
  T& get_or_create() {
    auto key = std::type_index(typeid(T));
    auto it = slots_.find(key);
    if (it == slots_.end()) {
      it = slots_.emplace(key, std::shared_ptr<void>(new T(), [](void* p) { delete static_cast<T*>(p); })).first;
    }
    return *static_cast<T*>(it->second.get());
  }

private:
  std::unordered_map<std::type_index, std::shared_ptr<void>> slots_;
};

}  // namespace engine
