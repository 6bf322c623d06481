/*
 * Falloff of an omni light: the linear remainder of its range raised to the falloff exponent.
 */
#include "engine/render/lights.h"

#include <algorithm>
#include <cmath>

namespace engine {

float OmniLight3D::attenuation_at(float distance) const {
  // Written negated so that a NaN range also gives 0.
  if (!(omni_range > 0.0f) || distance >= omni_range) return 0.0f;
  float t = std::max(0.0f, 1.0f - distance / omni_range);
  return std::pow(t, std::max(0.01f, omni_attenuation));
}

}  // namespace engine
