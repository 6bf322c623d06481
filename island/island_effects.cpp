// World effects (floating text, ring, burst) and the generated sounds with their
// mute and focus rules.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <numbers>

#include "core/player.h"
#include "core/resource_art.h"
#include "engine/audio/audio_stream.h"
#include "engine/audio/audio_stream_player.h"
#include "engine/math/random.h"
#include "engine/os/os.h"
#include "engine/render/label3d.h"
#include "engine/render/material.h"
#include "engine/render/mesh_instance3d.h"
#include "engine/render/primitive_meshes.h"
#include "island/island_survival.h"

namespace game {

namespace {

using engine::Vec3;

// Fixed, so a clip's noise comes out the same on every run.
constexpr std::uint64_t kNoiseSeed = 71;
// Each sample moves the noise 15% of the way to a fresh random value. That smooths white noise
// into a duller rush and, starting from 0, keeps it within -1 to 1.
constexpr double kNoiseFollow = 0.15;
// Below the 16-bit limit of 32767, so a clamped sample fits the cast with room to spare.
constexpr double kPcmScale = 24000.0;
constexpr double kTextLife = 0.75, kTextRise = 1.4, kRingLife = 0.25, kRingGrowth = 2.5;
const engine::Color kHitColour = engine::Color::rgb8(0xff, 0xd8, 0x5a);
const engine::Color kOtherColour = engine::Color::rgb8(0x6c, 0xf0, 0xff);
const engine::Color kGold = engine::Color::rgb8(0xd4, 0xac, 0x64);

// The text is taken by value, so the lowering touches only a copy. The cast to unsigned char
// matters because tolower is undefined for negative char values.
bool contains_wood(std::string text) {
  for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
  return text.find("wood") != std::string::npos;
}

// The shared noise: every clip restarts the same generator, so all share one sequence.
template <class F>
std::vector<std::int16_t> generate(double seconds, F&& shape) {
  const int count = int(seconds * IslandSurvival::SAMPLE_RATE);
  std::vector<std::int16_t> out(static_cast<std::size_t>(count));
  engine::Random rng(kNoiseSeed);
  double noise = 0.0;
  // The shape gets the time in seconds and the current noise. Since n stays below count, t stays
  // below the clip length, which the fade in effect_samples relies on.
  for (int n = 0; n < count; ++n) {
    const double t = double(n) / IslandSurvival::SAMPLE_RATE;
    noise += kNoiseFollow * (rng.randf_range(-1.0, 1.0) - noise);
    out[std::size_t(n)] = std::int16_t(std::trunc(kPcmScale * std::clamp(shape(t, noise), -1.0, 1.0)));
  }
  return out;
}

}  // namespace

// A tone and the noise under one fade. The weights sum to 0.95, so the clamp in generate does not
// cut these clips.
std::vector<std::int16_t> IslandSurvival::effect_samples(double frequency) {
  return generate(EFFECT_SECONDS, [frequency](double t, double noise) {
    // The cube drops fast: halfway through the clip the level is 0.125, and it nears 0 at the end,
    // so the clip does not stop with a click.
    const double fade = std::pow(1.0 - t / EFFECT_SECONDS, 3.0);
    return (0.35 * std::sin(2.0 * std::numbers::pi * frequency * t) + 0.6 * noise) * fade;
  });
}

std::vector<std::int16_t> IslandSurvival::ocean_samples() {
  return generate(OCEAN_SECONDS, [](double t, double noise) {
    // The swell scales the noise between 0.15 and 0.85. Its sine makes exactly one turn per clip,
    // so the level matches where the loop joins.
    const double swell = noise * (0.5 + 0.35 * std::sin(2.0 * std::numbers::pi * t / OCEAN_SECONDS));
    // Opens briefly every 4 seconds, at t = 1, 5, 9. The power narrows it: half a second off the
    // peak it is about 0.0002. Without the max, the even power would also open it on the negative
    // half, at t = 3.
    const double gate = std::pow(std::max(0.0, std::sin(std::numbers::pi * t / 2.0)), 24.0);
    // The inner sine bends the pitch: the phase 1400t + 90 sin(4t) gives a frequency sweeping
    // between 1040 and 1760 Hz, heard only while the gate is open.
    return swell + 0.06 * std::sin(2.0 * std::numbers::pi * (1400.0 * t + 90.0 * std::sin(4.0 * t))) * gate;
  });
}

void IslandSurvival::build_sounds() {
  for (const auto& [kind, frequency] : SOUND_KINDS) {
    auto* player = add<engine::AudioStreamPlayer>(std::string("Sound_") + kind);
    player->set_stream(engine::audio::AudioStream::from_pcm16(effect_samples(frequency), SAMPLE_RATE));
    player->set_volume_db(EFFECT_DB);
    player->set_max_voices(EFFECT_VOICES);
    effect_players[kind] = player;
  }
  auto loop = engine::audio::AudioStream::from_pcm16(ocean_samples(), SAMPLE_RATE);
  if (loop) loop->set_loop(true);
  ambience = add<engine::AudioStreamPlayer>("OceanAmbience");
  ambience->set_stream(std::move(loop));
  ambience->set_volume_db(OCEAN_DB);
  // Comes last because it may start the ambience, which needs its stream and volume by then.
  apply_audio_state();
}

// Focus has its own flag beside the mute, so regaining focus does not undo a mute.
void IslandSurvival::set_focus(bool focused) {
  audio_suspended = !focused;
  apply_audio_state();
}

// Brings the players in line with the two flags and can be called at any time. Effects that are
// cut off here stay silent afterwards; only the ambience resumes.
void IslandSurvival::apply_audio_state() {
  if (muted || audio_suspended) {
    if (ambience) ambience->stop();
    for (auto& [kind, player] : effect_players) player->stop();
    return;
  }
  // The is_playing test keeps a repeated call from starting the running loop again.
  if (ambience && !ambience->is_playing() && engine::os().has_display()) ambience->play();
}

// An unknown kind is silent. The range is measured from the player; without a player the sound
// plays at any distance.
void IslandSurvival::play_effect_sound(const Vec3& point, std::string_view kind) {
  if (muted || audio_suspended) return;
  auto it = effect_players.find(kind);
  if (it == effect_players.end()) return;
  if (game && game->player && glm::distance(game->player->global_position(), point) > SOUND_RANGE) return;
  it->second->play();
}

// Mining and gathering show only a burst of pieces; there the text just picks the look. For
// "gather", a text containing "wood" in any case gives wood and "+2 FISH" gives herb. Other kinds
// get the text, a burst and a ring.
void IslandSurvival::effect(const Vec3& point, const std::string& text, std::string_view kind) {
  if (engine::os().has_display()) play_effect_sound(point, kind);
  if (kind == "mine" || kind == "gather") {
    resource_art::burst(this, point, kind == "mine" ? "stone" : contains_wood(text) ? "wood" : "herb");
    return;
  }
  const bool hit = kind == "hit";
  float_text(point, text, hit);
  if (game) game->_burst(point, hit ? kGold : kOtherColour);
  ring(point, hit);
}

void IslandSurvival::float_text(const Vec3& point, const std::string& text, bool hit) {
  auto* label = add<engine::Label3D>("EffectText", text);
  label->font_size = 42;
  label->outline_size = 8;
  label->billboard = true;
  label->no_depth_test = true;
  label->modulate = hit ? kHitColour : kOtherColour;
  const Vec3 start = point + Vec3(0.0f, 1.0f, 0.0f);
  label->set_position(start);
  // The entry keeps the node's id, not its pointer, so _process can tell when the label is already
  // gone.
  fading_.push_back({label->id(), 0.0, kTextLife, true, start});
}

void IslandSurvival::ring(const Vec3& point, bool hit) {
  auto material = std::make_shared<engine::StandardMaterial>();
  material->albedo = hit ? kHitColour : kOtherColour;
  material->unshaded = true;
  auto* ring = add<engine::MeshInstance3D>("EffectRing");
  ring->mesh = engine::torus_mesh(0.4f, 0.46f, 32, 4, material);
  ring->cast_shadow = engine::VisualInstance3D::ShadowCasting::Off;
  // Lifted slightly so the flat ring does not lie in the ground at the point.
  const Vec3 start = point + Vec3(0.0f, 0.12f, 0.0f);
  ring->set_position(start);
  ring->set_scale(Vec3(1.0f, 0.2f, 1.0f));
  fading_.push_back({ring->id(), 0.0, kRingLife, false, start});
}

void IslandSurvival::_process(double delta) {
  step_camp();
  if (panel_open()) refresh_camp_rows();
  std::erase_if(fading_, [delta](Fading& f) {
    // A node freed elsewhere is no longer found, and its entry is simply dropped.
    auto* node = dynamic_cast<engine::Node3D*>(engine::object_db::get(f.node));
    if (!node) return true;
    f.age += delta;
    // Runs from 0 to 1 over the life. A text aged 0.375 of 0.75 has share 0.5: it has risen 0.7
    // and is half transparent.
    const double share = std::min(1.0, f.age / f.life);
    if (share >= 1.0) {
      node->queue_free();
      return true;
    }
    if (f.text) {
      node->set_position(f.start + Vec3(0.0f, float(kTextRise * share), 0.0f));
      if (auto* l = dynamic_cast<engine::Label3D*>(node)) {
        l->modulate.a = float(1.0 - share);
        l->outline_modulate.a = float(1.0 - share);
      }
    } else {
      // Grows from 1 to 2.5 times the width, so 1.75 halfway; the height stays at the 0.2 that
      // ring() set.
      const float s = float(1.0 + (kRingGrowth - 1.0) * share);
      node->set_scale(Vec3(s, 0.2f, s));
    }
    return false;
  });
  update_placement_ui();
  refresh_panel();
}

}  // namespace game
