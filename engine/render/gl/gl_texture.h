#pragma once
// The GL texture of a Texture resource, uploaded on first use and again after its
// image changes. Needs a current GL context. Shared by the 3D renderer and the
// interface renderer so a texture is uploaded once.
#include "engine/render/texture.h"

namespace engine::gl {

// 0 when the texture has no image.
unsigned int texture_id(const Texture& texture);
// Registers a GPU-only texture (render targets): the texture then resolves to `id`.
void bind_external(const Texture& texture, unsigned int id);

}  // namespace engine::gl
