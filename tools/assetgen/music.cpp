// The ten island tracks: a seeded score per track (chords, bass, arpeggio, melody, soft
// percussion) played by a small additive/FM synth into a buffer that is one loop long.
// Every note, echo and filter state wraps around the buffer's end into its start, so the
// file repeats without a seam. Mono 16-bit at 22050 Hz keeps the data small.
#include "generators.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace assetgen {

namespace {

constexpr int kRate = kMusicSampleRate;
constexpr double kTau = 6.283185307179586;

// splitmix64: small, fast and the same everywhere.
struct Rng {
  uint64_t s;
  uint32_t next() {
    s += 0x9E3779B97F4A7C15ull;
    uint64_t z = s;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return static_cast<uint32_t>((z ^ (z >> 31)) >> 32);
  }
  double unit() { return next() / 4294967296.0; }
  int below(int n) { return static_cast<int>(next() % static_cast<uint32_t>(n)); }
};

enum class Voice { Pad, Bell, Keys, Pluck, Flute, Bass, Marimba, Kick, Shaker };

enum class Arp { None, Up, UpDown, Broken, Pulse };
enum class BassLine { None, Whole, RootFifth, Walking };

using Scale = std::array<int, 7>;
constexpr Scale kMajor = {0, 2, 4, 5, 7, 9, 11};
constexpr Scale kMinor = {0, 2, 3, 5, 7, 8, 10};
constexpr Scale kDorian = {0, 2, 3, 5, 7, 9, 10};
constexpr Scale kLydian = {0, 2, 4, 6, 7, 9, 11};
constexpr Scale kMixolydian = {0, 2, 4, 5, 7, 9, 10};

struct Style {
  const char* stem;
  uint64_t seed;
  double bpm;
  int bars;            // 4/4 bars in one loop
  int root;            // MIDI note of the tonic
  Scale scale;
  std::vector<int> chords;  // scale degree of each bar's chord, cycled
  bool sevenths;       // pad chords with their seventh
  const char* form;    // one letter per four-bar phrase
  Voice lead;
  int lead_octave;     // octaves above the tonic
  double lead_density; // chance of a new note on an eighth
  Voice arp_voice;
  Arp arp;
  int arp_octave;      // below the melody's, so the two keep apart
  BassLine bass;
  Voice pad;           // Voice::Kick means no pad
  bool drums;
  double loudness_db;  // RMS target
  double cutoff_hz;    // the master low-pass
  double reverb;       // wet share
};

const std::vector<Style>& styles() {
  static const std::vector<Style> s = {
      // A calm dawn: D major, rising bell arpeggios, a flute over soft pads.
      {"campus_morning", 0xda57, 76, 16, 62, kMajor, {0, 4, 5, 3}, false, "AABA", Voice::Flute, 1,
       0.42, Voice::Bell, Arp::Up, 0, BassLine::Whole, Voice::Pad, false, -20.0, 5200, 0.30},
      // A quiet camp: F major, a plucked guitar-like figure, sparse keys, no drums.
      {"quiet_library", 0xca3b, 64, 12, 65, kMajor, {0, 2, 3, 0, 5, 3, 4, 4}, true, "ABA",
       Voice::Keys, 1, 0.30, Voice::Pluck, Arp::Broken, 0, BassLine::Whole, Voice::Pad, false, -21.5,
       4200, 0.26},
      // Mountain air: E dorian, open fifths, a wandering flute and marimba.
      {"mountain_air", 0x3a17, 84, 16, 64, kDorian, {0, 6, 3, 0}, false, "ABAB", Voice::Flute, 1,
       0.38, Voice::Marimba, Arp::UpDown, 0, BassLine::RootFifth, Voice::Pad, false, -20.0, 5600,
       0.34},
      // An orchard walk: G major, walking bass, marimba tune and a light shaker.
      {"orchard_walk", 0x0c4a, 104, 20, 67, kMajor, {0, 3, 4, 0, 5, 3, 1, 4}, false, "AABAC",
       Voice::Marimba, 1, 0.55, Voice::Pluck, Arp::Pulse, 0, BassLine::Walking, Voice::Kick, true,
       -19.0, 6200, 0.18},
      // A starlit terrace: E-flat lydian, celesta arpeggios over seventh chords.
      {"starlight_terrace", 0x57a2, 70, 16, 63, kLydian, {0, 1, 0, 4}, true, "ABAC", Voice::Bell,
       2, 0.34, Voice::Bell, Arp::UpDown, 1, BassLine::Whole, Voice::Pad, false, -21.0, 6000, 0.40},
      // A moonlit crossing: C minor, slow swelling pads, low bass, a sparse bell.
      {"galaxy_drift", 0x6a1d, 58, 12, 60, kMinor, {0, 5, 2, 6}, true, "ABA", Voice::Bell, 1, 0.18,
       Voice::Keys, Arp::Broken, 0, BassLine::Whole, Voice::Pad, false, -22.0, 3600, 0.42},
      // A sunlit clearing: A mixolydian, bright pluck pulse, soft kick and shaker, flute tune.
      {"solar_day", 0x501a, 112, 20, 69, kMixolydian, {0, 6, 3, 0, 0, 4, 3, 6}, false, "AABAB",
       Voice::Flute, 1, 0.50, Voice::Pluck, Arp::Up, 0, BassLine::RootFifth, Voice::Pad, true,
       -18.5, 6800, 0.20},
      // A gentle discovery: B-flat major, pizzicato ostinato answered by a bell.
      {"gentle_discovery", 0x9e01, 90, 16, 58, kMajor, {0, 1, 3, 4}, false, "ABAB", Voice::Bell, 2,
       0.40, Voice::Pluck, Arp::Broken, 1, BassLine::RootFifth, Voice::Pad, false, -20.5, 5400,
       0.28},
      // An evening by the forge: A minor, warm low plucks and keys, slow and close.
      {"evening_museum", 0xf047, 66, 12, 57, kMinor, {0, 3, 6, 2, 5, 3, 4, 4}, true, "ABA",
       Voice::Keys, 1, 0.32, Voice::Pluck, Arp::Broken, 0, BassLine::RootFifth, Voice::Pad, false,
       -21.0, 3900, 0.24},
      // Returning home: E major, a hymn-like keys tune over a full pad and bell arpeggio.
      {"returning_home", 0x4e3e, 80, 16, 64, kMajor, {0, 5, 3, 4, 0, 5, 1, 4}, false, "ABAC",
       Voice::Keys, 1, 0.36, Voice::Bell, Arp::Up, 0, BassLine::RootFifth, Voice::Pad, false, -20.0,
       5000, 0.32},
  };
  return s;
}

// One cycle of a waveform with a few harmonics, looked up with linear steps: a tenth of
// the cost of std::sin, and far below the 16-bit noise floor in error.
class Wave {
public:
  static constexpr int kSize = 4096;
  explicit Wave(std::array<double, 3> harmonics) {
    for (int i = 0; i <= kSize; ++i) {
      double v = 0;
      for (int h = 0; h < 3; ++h) v += harmonics[static_cast<size_t>(h)] * std::sin(kTau * (h + 1) * i / kSize);
      table_[static_cast<size_t>(i)] = v;
    }
  }
  double operator()(double cycles) const {
    long whole = static_cast<long>(cycles);
    if (cycles < whole) --whole;
    const double x = (cycles - whole) * kSize;
    const int i = static_cast<int>(x);
    const double f = x - i;
    return table_[static_cast<size_t>(i)] + (table_[static_cast<size_t>(i) + 1] - table_[static_cast<size_t>(i)]) * f;
  }

private:
  std::array<double, kSize + 1> table_{};
};

const Wave sine({1.0, 0.0, 0.0});
const Wave pad_wave({1.0, 0.22, 0.06});
const Wave flute_wave({1.0, 0.12, 0.04});
const Wave bass_wave({1.0, 0.28, 0.08});

const std::array<double, 7> kPluckWeights = {0, 1.0, 0.379, 0.215, 0.144, 0.105, 0.081};

double midi_hz(double m) { return 440.0 * std::pow(2.0, (m - 69.0) / 12.0); }

// A raised-cosine ramp from 0 to 1 over `len` seconds.
double ramp(double t, double len) {
  if (t <= 0) return 0;
  if (t >= len) return 1;
  return 0.5 - 0.5 * std::cos(3.141592653589793 * t / len);
}

// Attack, hold for the note's length, then a smooth release.
double envelope(double t, double length, double attack, double release) {
  const double on = ramp(t, attack);
  if (t <= length) return on;
  return on * (1.0 - ramp(t - length, release));
}

double noise(uint32_t a, uint32_t b) {
  uint32_t h = a * 0x9E3779B1u ^ (b + 0x7F4A7C15u) * 0x85EBCA77u;
  h ^= h >> 15;
  h *= 0x2C1B3C6Du;
  h ^= h >> 12;
  return (h & 0xffff) / 32767.5 - 1.0;
}

// How long a voice sounds beyond its written length.
double tail(Voice v) {
  switch (v) {
    case Voice::Pad: return 2.2;
    case Voice::Bell: return 4.0;
    case Voice::Keys: return 2.5;
    case Voice::Pluck: return 2.4;
    case Voice::Flute: return 0.25;
    case Voice::Bass: return 0.35;
    case Voice::Marimba: return 1.6;
    case Voice::Kick: return 0.5;
    case Voice::Shaker: return 0.12;
  }
  return 0.5;
}

std::vector<double> decay_rates(Voice v) {
  switch (v) {
    case Voice::Bell: return {1 / 1.1, 1 / 0.5};
    case Voice::Keys: return {1 / 0.9, 1 / 3.0, 1 / 0.35};
    case Voice::Pluck: return {2.7, 3.8, 4.9, 6.0, 7.1, 8.2};
    case Voice::Bass: return {1 / 0.4};
    case Voice::Marimba: return {3.2, 14.0};
    case Voice::Kick: return {1 / 0.03, 10.0};
    case Voice::Shaker: return {45.0};
    default: return {};
  }
}

class Track {
public:
  Track(int samples, double beat) : buf_(static_cast<size_t>(samples), 0.0), beat_(beat) {}

  // Adds one note: start and length in beats; `id` seeds its noise.
  void note(Voice v, double start_beat, double length_beats, double midi, double gain, uint32_t id) {
    const double f = midi_hz(midi);
    const double len = length_beats * beat_;
    const int n = static_cast<int>((len + tail(v)) * kRate);
    const long start = std::lround(start_beat * beat_ * kRate);
    const long size = static_cast<long>(buf_.size());
    double shaker_prev = 0;
    // Exponential decays (per second) as running products: exp per sample is the
    // generator's slowest part otherwise.
    std::array<double, 6> d{}, step{};
    const std::vector<double> rates = decay_rates(v);
    for (size_t k = 0; k < rates.size(); ++k) {
      d[k] = 1.0;
      step[k] = std::exp(-rates[k] / kRate);
    }
    for (int i = 0; i < n; ++i) {
      const double t = static_cast<double>(i) / kRate;
      double x = 0;
      switch (v) {
        case Voice::Pad: {
          const double e = envelope(t, len, 1.1, 1.8);
          for (double d : {-0.0016, 0.0, 0.0019}) {
            const double p = f * (1.0 + d) * t;
            x += pad_wave(p);
          }
          x *= e / 3.0;
          break;
        }
        case Voice::Bell: {
          const double e = ramp(t, 0.004) * d[0] * (1.0 - ramp(t - len - 2.5, 1.4));
          const double p = f * t;
          x = e * sine(p + 0.21 * d[1] * sine(3.5 * p));
          break;
        }
        case Voice::Keys: {
          const double e = ramp(t, 0.006) * (0.35 + 0.65 * d[0]) *
                           (1.0 - ramp(t - len, 0.9)) * d[1];
          const double p = f * t;
          x = e * (sine(p + 0.14 * d[2] * sine(p)) + 0.15 * sine(2 * p));
          break;
        }
        case Voice::Pluck: {
          const double e = ramp(t, 0.003) * (1.0 - ramp(t - len, 0.4));
          const double p = f * t;
          for (int k = 1; k <= 6; ++k)
            x += kPluckWeights[static_cast<size_t>(k)] * d[static_cast<size_t>(k - 1)] * sine(k * p);
          x *= e;
          break;
        }
        case Voice::Flute: {
          const double e = envelope(t, len, 0.09, 0.22);
          const double depth = 0.004 * ramp(t - 0.25, 0.4);
          const double p = f * t + (f * depth / (kTau * 5.0)) * (1.0 - std::cos(kTau * 5.0 * t));
          x = e * flute_wave(p) +
              e * 0.015 * noise(id, static_cast<uint32_t>(i));
          break;
        }
        case Voice::Bass: {
          const double e = envelope(t, len, 0.015, 0.3) * (0.7 + 0.3 * d[0]);
          const double p = f * t;
          x = e * bass_wave(p);
          break;
        }
        case Voice::Marimba: {
          const double e = ramp(t, 0.002) * (1.0 - ramp(t - len - 0.8, 0.7));
          const double p = f * t;
          x = e * (sine(p) * d[0] + 0.25 * sine(4 * p) * d[1]);
          break;
        }
        case Voice::Kick: {
          const double sweep = 48.0 * t + (110.0 - 48.0) * 0.03 * (1.0 - d[0]);
          x = ramp(t, 0.002) * d[1] * (1.0 - ramp(t - 0.25, 0.2)) * sine(sweep);
          break;
        }
        case Voice::Shaker: {
          const double w = noise(id, static_cast<uint32_t>(i));
          x = ramp(t, 0.006) * d[0] * (1.0 - ramp(t - 0.08, 0.04)) * (w - shaker_prev);
          shaker_prev = w;
          break;
        }
      }
      for (size_t k = 0; k < rates.size(); ++k) d[k] *= step[k];
      long at = (start + i) % size;
      if (at < 0) at += size;
      buf_[static_cast<size_t>(at)] += gain * x;
    }
  }

  // Echoes and a low-pass, run twice round the loop so their state wraps too.
  void finish(double wet, double cutoff_hz) {
    const size_t n = buf_.size();
    static constexpr std::array<int, 4> comb_ms10 = {297, 371, 411, 437};
    static constexpr std::array<int, 2> allpass_ms10 = {50, 17};
    std::array<std::vector<double>, 4> comb;
    std::array<size_t, 4> ci{};
    for (size_t k = 0; k < comb.size(); ++k) comb[k].assign(static_cast<size_t>(comb_ms10[k] * kRate / 10000), 0.0);
    std::array<std::vector<double>, 2> ap;
    std::array<size_t, 2> ai{};
    for (size_t k = 0; k < ap.size(); ++k) ap[k].assign(static_cast<size_t>(allpass_ms10[k] * kRate / 10000), 0.0);
    const double a = 1.0 - std::exp(-kTau * cutoff_hz / kRate);
    double lp = 0, hp_in = 0, hp_out = 0;
    std::vector<double> out(n);
    for (int pass = 0; pass < 2; ++pass) {
      for (size_t i = 0; i < n; ++i) {
        const double dry = buf_[i];
        double w = 0;
        for (size_t k = 0; k < comb.size(); ++k) {
          double& cell = comb[k][ci[k]];
          const double y = cell;
          cell = dry * 0.25 + y * 0.80;
          ci[k] = (ci[k] + 1) % comb[k].size();
          w += y;
        }
        for (size_t k = 0; k < ap.size(); ++k) {
          double& cell = ap[k][ai[k]];
          const double y = cell - 0.5 * w;
          cell = w + 0.5 * y;
          ai[k] = (ai[k] + 1) % ap[k].size();
          w = y;
        }
        const double mixed = dry * (1.0 - wet) + w * wet * 1.6;
        lp += a * (mixed - lp);
        // A very low high-pass keeps the mix centred on zero.
        hp_out = 0.9995 * (hp_out + lp - hp_in);
        hp_in = lp;
        if (pass == 1) out[i] = hp_out;
      }
    }
    buf_ = std::move(out);
  }

  void normalise(double loudness_db) {
    double sum = 0, peak = 0;
    for (double x : buf_) {
      sum += x * x;
      peak = std::max(peak, std::abs(x));
    }
    const double rms = std::sqrt(sum / buf_.size());
    if (rms <= 0) throw std::runtime_error("a silent track");
    double scale = std::pow(10.0, loudness_db / 20.0) / rms;
    scale = std::min(scale, 0.89 / peak);
    for (double& x : buf_) x *= scale;
  }

  const std::vector<double>& samples() const { return buf_; }

private:
  std::vector<double> buf_;
  double beat_;
};

struct Chord {
  std::array<int, 4> degrees;  // scale degrees from the tonic, may exceed 6
};

int degree_midi(const Style& s, int degree, int octave) {
  const int oct = degree >= 0 ? degree / 7 : -((-degree + 6) / 7);
  const int d = degree - oct * 7;
  return s.root + 12 * (octave + oct) + s.scale[static_cast<size_t>(d)];
}

// One four-bar melodic phrase on an eighth grid: (start eighth, length eighths, degree).
struct MelodyNote {
  int start, length, degree;
};

// One bar's rhythm in eighths (summing to 8); a negative length is a rest. The busy
// cells come first: a denser style draws from more of the front of the list.
const std::vector<std::vector<int>>& rhythm_cells() {
  static const std::vector<std::vector<int>> cells = {
      {1, 1, 2, 1, 1, 2}, {2, 1, 1, 2, 2}, {1, 1, 2, 4}, {3, 1, 2, 2}, {2, 2, 2, 2},
      {3, 1, 4},          {2, 2, 4},       {4, 2, 2},    {2, -2, 2, 2}, {6, 2},
      {4, -2, 2},         {4, 4},
  };
  return cells;
}

// A chord tone a short way from `from` (0..11), seldom the same note twice.
int chord_tone_near(int from, int chord, Rng& rng) {
  std::vector<int> near;
  for (int c = chord - 7; c <= chord + 14; c += 1) {
    const int rel = ((c - chord) % 7 + 7) % 7;
    if ((rel == 0 || rel == 2 || rel == 4) && c >= 0 && c <= 11 && std::abs(c - from) <= 3) near.push_back(c);
  }
  if (near.empty()) return std::clamp(chord, 0, 11);
  if (near.size() > 1) near.erase(std::remove(near.begin(), near.end(), from), near.end());
  if (near.empty()) return from;
  return near[static_cast<size_t>(rng.below(static_cast<int>(near.size())))];
}

std::vector<MelodyNote> phrase(const Style& s, int first_bar, Rng& rng) {
  std::vector<MelodyNote> out;
  const auto& cells = rhythm_cells();
  // Density 0.2 draws from the calm end of the list, 0.55 from almost all of it.
  const int span = static_cast<int>(cells.size());
  const int busiest = std::clamp(static_cast<int>(std::lround((0.7 - s.lead_density) * span)), 0, span - 4);
  int degree = 4 + rng.below(3);
  int direction = rng.below(2) ? 1 : -1;
  for (int bar = 0; bar < 4; ++bar) {
    const int chord = s.chords[static_cast<size_t>(first_bar + bar) % s.chords.size()];
    // The phrase's last bar holds a long note or two.
    const std::vector<int> cell =
        bar == 3 ? (rng.below(2) ? std::vector<int>{4, 4} : std::vector<int>{2, 2, 4})
                 : cells[static_cast<size_t>(busiest + rng.below(span - busiest))];
    int e = bar * 8;
    for (int len : cell) {
      if (len < 0) {
        e += -len;
        continue;
      }
      if (e % 4 == 0) {
        degree = chord_tone_near(degree, chord, rng);
      } else {
        // Stepwise, mostly on in the same direction, turning at the edges.
        if (rng.unit() < 0.25) direction = -direction;
        degree += direction * (rng.unit() < 0.8 ? 1 : 2);
        if (degree < 1 || degree > 10) {
          direction = -direction;
          degree = std::clamp(degree, 0, 11);
        }
      }
      out.push_back({e, len, degree});
      e += len;
    }
  }
  // The phrase comes to rest on the root or the fifth of its last chord.
  if (!out.empty()) {
    const int chord = s.chords[static_cast<size_t>(first_bar + 3) % s.chords.size()];
    MelodyNote& last = out.back();
    int best = chord;
    for (int c : {chord, chord + 4, chord + 7, chord - 3})
      if (c >= 0 && c <= 11 && std::abs(c - last.degree) < std::abs(best - last.degree)) best = c;
    last.degree = std::clamp(best, 0, 11);
  }
  return out;
}

double lead_gain(Voice v) {
  switch (v) {
    case Voice::Flute: return 0.20;
    case Voice::Bell: return 0.16;
    case Voice::Keys: return 0.20;
    case Voice::Marimba: return 0.26;
    default: return 0.18;
  }
}

Track compose(const Style& s) {
  const double beat = 60.0 / s.bpm;
  const int samples = static_cast<int>(std::lround(s.bars * 4 * beat * kRate));
  Track track(samples, beat);
  Rng rng{s.seed};
  uint32_t id = 1;

  // Chords, bass and arpeggio per bar.
  for (int bar = 0; bar < s.bars; ++bar) {
    const int c = s.chords[static_cast<size_t>(bar) % s.chords.size()];
    const double b0 = bar * 4.0;
    if (s.pad == Voice::Pad) {
      std::vector<int> tones = {c, c + 2, c + 4};
      if (s.sevenths) tones.push_back(c + 6);
      for (int d : tones) track.note(Voice::Pad, b0, 4.0, degree_midi(s, d, -1), 0.075, id++);
    }
    const int bass_root = degree_midi(s, c, -2);
    switch (s.bass) {
      case BassLine::None: break;
      case BassLine::Whole: track.note(Voice::Bass, b0, 3.6, bass_root, 0.26, id++); break;
      case BassLine::RootFifth:
        track.note(Voice::Bass, b0, 1.8, bass_root, 0.26, id++);
        track.note(Voice::Bass, b0 + 2, 1.8, degree_midi(s, c + 4, -2), 0.22, id++);
        break;
      case BassLine::Walking:
        for (int q = 0; q < 4; ++q) {
          static constexpr std::array<int, 4> walk = {0, 2, 4, 5};
          track.note(Voice::Bass, b0 + q, 0.85, degree_midi(s, c + walk[static_cast<size_t>(q)], -2),
                     q == 0 ? 0.27 : 0.21, id++);
        }
        break;
    }
    std::vector<int> pattern;
    double step = 0.5;
    switch (s.arp) {
      case Arp::None: break;
      case Arp::Up: pattern = {0, 2, 4, 7, 9, 11, 14, 11}; break;
      case Arp::UpDown: pattern = {0, 4, 7, 9, 11, 9, 7, 4}; break;
      case Arp::Broken: pattern = {0, 4, 7, 4, 9, 4, 7, 4}; break;
      case Arp::Pulse: pattern = {0, 4, 7, 4, 0, 4, 7, 9}; break;
    }
    for (size_t k = 0; k < pattern.size(); ++k) {
      const double accent = k % 4 == 0 ? 1.0 : 0.78 + 0.1 * rng.unit();
      track.note(s.arp_voice, b0 + k * step, s.arp_voice == Voice::Pluck ? 0.9 : 0.45,
                 degree_midi(s, c + pattern[k], s.arp_octave - 1), 0.085 * accent, id++);
    }
    if (s.drums) {
      track.note(Voice::Kick, b0, 0.2, 0, 0.30, id++);
      track.note(Voice::Kick, b0 + 2, 0.2, 0, 0.22, id++);
      for (int k = 0; k < 8; ++k)
        track.note(Voice::Shaker, b0 + k * 0.5, 0.1, 0, k % 2 ? 0.10 : 0.05, id++);
    }
  }

  // The melody: one phrase per letter of the form, repeated letters repeated exactly.
  std::array<std::vector<MelodyNote>, 26> phrases;
  std::array<bool, 26> made{};
  const int phrase_count = static_cast<int>(std::strlen(s.form));
  if (phrase_count * 4 != s.bars) throw std::runtime_error(std::string("form and bars disagree: ") + s.stem);
  for (int p = 0; p < phrase_count; ++p) {
    const int letter = s.form[p] - 'A';
    if (!made[static_cast<size_t>(letter)]) {
      phrases[static_cast<size_t>(letter)] = phrase(s, p * 4, rng);
      made[static_cast<size_t>(letter)] = true;
    }
    for (const MelodyNote& m : phrases[static_cast<size_t>(letter)]) {
      const double gain = lead_gain(s.lead) * (m.start % 8 == 0 ? 1.0 : 0.85);
      track.note(s.lead, p * 16.0 + m.start * 0.5, m.length * 0.5 * 0.92,
                 degree_midi(s, m.degree, s.lead_octave - 1), gain, id++);
    }
  }
  track.finish(s.reverb, s.cutoff_hz);
  track.normalise(s.loudness_db);
  return track;
}

void put16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v & 0xff));
  out.push_back(static_cast<char>(v >> 8));
}
void put32(std::string& out, uint32_t v) {
  put16(out, static_cast<uint16_t>(v & 0xffff));
  put16(out, static_cast<uint16_t>(v >> 16));
}

}  // namespace

std::string build_music(const std::string& stem) {
  for (const Style& s : styles()) {
    if (stem != s.stem) continue;
    const Track track = compose(s);
    const auto& x = track.samples();
    const uint32_t data_bytes = static_cast<uint32_t>(x.size() * 2);
    std::string out;
    out.reserve(44 + data_bytes);
    out += "RIFF";
    put32(out, 36 + data_bytes);
    out += "WAVEfmt ";
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, 1);  // mono
    put32(out, kRate);
    put32(out, kRate * 2);
    put16(out, 2);
    put16(out, 16);
    out += "data";
    put32(out, data_bytes);
    for (double v : x) {
      const long q = std::clamp(std::lround(v * 32767.0), -32768L, 32767L);
      put16(out, static_cast<uint16_t>(static_cast<int16_t>(q)));
    }
    return out;
  }
  throw std::runtime_error("no music style named " + stem);
}

}  // namespace assetgen
