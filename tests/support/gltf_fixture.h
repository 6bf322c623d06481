#pragma once
// Helpers for tests that write glTF fixtures through the system's tinygltf.
#include <tiny_gltf.h>

#include <cstddef>

namespace test_support {

// Appends `size` bytes to the model's first buffer (4-byte aligned, as accessors
// need) and returns the index of a new buffer view over them.
inline int append_buffer_view(tinygltf::Model& m, const void* data, std::size_t size) {
  if (m.buffers.empty()) m.buffers.emplace_back();
  auto& buf = m.buffers[0].data;
  while (buf.size() % 4) buf.push_back(0);
  tinygltf::BufferView v;
  v.buffer = 0;
  v.byteOffset = buf.size();
  v.byteLength = size;
  buf.insert(buf.end(), static_cast<const unsigned char*>(data), static_cast<const unsigned char*>(data) + size);
  m.bufferViews.push_back(v);
  return static_cast<int>(m.bufferViews.size() - 1);
}

}  // namespace test_support
