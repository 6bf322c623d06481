// The generated island tracks: valid WAV of the length the table asks, audible but never
// clipped or harsh, and seamless where the player's loop jumps from the last sample back
// to the first. (RepeatsItselfByteForByte in assetgen_test.cpp covers determinism.)
#include "tools/assetgen/asset_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

namespace assetgen {
void PrintTo(const AssetSpec& row, std::ostream* os);
}  // namespace assetgen

namespace fs = std::filesystem;
using assetgen::AssetKind;
using assetgen::AssetSpec;

namespace {

struct Pcm {
  int channels = 0, rate = 0, bits = 0, format = 0;
  std::vector<double> samples;  // -1..1
};

uint32_t le(const std::string& b, size_t at, int bytes) {
  uint32_t v = 0;
  for (int i = 0; i < bytes; ++i) v |= static_cast<uint32_t>(static_cast<uint8_t>(b[at + i])) << (8 * i);
  return v;
}

// Walks the chunks; fails the test on anything but one fmt and one data chunk in range.
Pcm read_wav(const fs::path& path) {
  std::ifstream f(path, std::ios::binary);
  std::ostringstream ss;
  ss << f.rdbuf();
  const std::string b = ss.str();
  Pcm pcm;
  EXPECT_GE(b.size(), 44u);
  if (b.size() < 44) return pcm;
  EXPECT_EQ(b.substr(0, 4), "RIFF");
  EXPECT_EQ(b.substr(8, 4), "WAVE");
  EXPECT_EQ(le(b, 4, 4), b.size() - 8) << "RIFF size";
  size_t at = 12;
  bool have_fmt = false;
  while (at + 8 <= b.size()) {
    const std::string id = b.substr(at, 4);
    const uint32_t size = le(b, at + 4, 4);
    EXPECT_LE(at + 8 + size, b.size()) << id << " chunk runs past the end";
    if (at + 8 + size > b.size()) break;
    if (id == "fmt ") {
      pcm.format = static_cast<int>(le(b, at + 8, 2));
      pcm.channels = static_cast<int>(le(b, at + 10, 2));
      pcm.rate = static_cast<int>(le(b, at + 12, 4));
      pcm.bits = static_cast<int>(le(b, at + 22, 2));
      have_fmt = true;
    } else if (id == "data") {
      EXPECT_TRUE(have_fmt) << "fmt before data";
      for (size_t i = 0; i + 1 < size; i += 2)
        pcm.samples.push_back(static_cast<int16_t>(le(b, at + 8 + i, 2)) / 32768.0);
    }
    at += 8 + size + (size & 1);
  }
  return pcm;
}

void fft(std::vector<std::complex<double>>& a) {
  const size_t n = a.size();
  for (size_t i = 1, j = 0; i < n; ++i) {
    size_t bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) std::swap(a[i], a[j]);
  }
  for (size_t len = 2; len <= n; len <<= 1) {
    const std::complex<double> w = std::polar(1.0, -2 * M_PI / static_cast<double>(len));
    for (size_t i = 0; i < n; i += len) {
      std::complex<double> wk = 1;
      for (size_t k = 0; k < len / 2; ++k, wk *= w) {
        const auto u = a[i + k], v = a[i + k + len / 2] * wk;
        a[i + k] = u + v;
        a[i + k + len / 2] = u - v;
      }
    }
  }
}

// The magnitude-weighted mean frequency of the whole track (Hann frames of 2048).
double spectral_centroid(const std::vector<double>& x, int rate) {
  constexpr size_t kFrame = 2048;
  std::vector<double> spectrum(kFrame / 2, 0.0);
  std::vector<std::complex<double>> buf(kFrame);
  for (size_t start = 0; start + kFrame <= x.size(); start += kFrame) {
    for (size_t i = 0; i < kFrame; ++i)
      buf[i] = x[start + i] * (0.5 - 0.5 * std::cos(2 * M_PI * static_cast<double>(i) / kFrame));
    fft(buf);
    for (size_t k = 0; k < kFrame / 2; ++k) spectrum[k] += std::abs(buf[k]);
  }
  double weighted = 0, total = 0;
  for (size_t k = 1; k < kFrame / 2; ++k) {
    weighted += spectrum[k] * static_cast<double>(k) * rate / kFrame;
    total += spectrum[k];
  }
  return total > 0 ? weighted / total : 0;
}

std::vector<AssetSpec> music_rows() {
  std::vector<AssetSpec> out;
  for (auto& row : assetgen::build_asset_table())
    if (row.kind == AssetKind::Music) out.push_back(row);
  return out;
}

class MusicTrack : public ::testing::TestWithParam<AssetSpec> {};

TEST_P(MusicTrack, IsAQuietSeamlessLoop) {
  const AssetSpec& row = GetParam();
  const Pcm pcm = read_wav(fs::path(VELLMORA_BIN_DIR) / row.path);
  EXPECT_EQ(pcm.format, 1) << "PCM";
  EXPECT_EQ(pcm.channels, 1);
  EXPECT_EQ(pcm.rate, 22050);
  EXPECT_EQ(pcm.bits, 16);
  ASSERT_GT(pcm.rate, 0);
  const auto& x = pcm.samples;
  const double seconds = static_cast<double>(x.size()) / pcm.rate;
  EXPECT_GE(seconds, row.min_seconds);
  EXPECT_LE(seconds, row.max_seconds);
  ASSERT_GT(x.size(), 1000u);

  double sum = 0, peak = 0;
  for (double v : x) {
    sum += v * v;
    peak = std::max(peak, std::abs(v));
  }
  const double rms_db = 10 * std::log10(sum / static_cast<double>(x.size()));
  const double centroid = spectral_centroid(x, pcm.rate);
  std::cout << row.path << ": " << seconds << " s, RMS " << rms_db << " dBFS, peak "
            << 20 * std::log10(peak) << " dBFS, spectral centroid " << centroid << " Hz\n";
  RecordProperty("rms_dbfs", std::to_string(rms_db));
  RecordProperty("centroid_hz", std::to_string(centroid));
  // Audible, comfortably below full scale, and never clipped.
  EXPECT_GT(rms_db, -26.0);
  EXPECT_LT(rms_db, -15.0);
  EXPECT_LT(peak, 0.95);
  // Mellow: the energy sits in the low and middle range, nothing shrill.
  EXPECT_GT(centroid, 150.0);
  EXPECT_LT(centroid, 1800.0);
  // Music all the way through: no stretch of ten seconds is near silence.
  const size_t window = static_cast<size_t>(pcm.rate) * 10;
  for (size_t start = 0; start + window <= x.size(); start += window / 2) {
    double s = 0;
    for (size_t i = start; i < start + window; ++i) s += x[i] * x[i];
    EXPECT_GT(10 * std::log10(s / static_cast<double>(window) + 1e-12), rms_db - 12.0)
        << "quiet from " << static_cast<double>(start) / pcm.rate << " s";
  }

  // The loop: the step from the last sample to the first is an ordinary step of the
  // track, not a click (the 99th percentile of the steps inside it bounds it).
  std::vector<double> steps(x.size() - 1);
  for (size_t i = 0; i + 1 < x.size(); ++i) steps[i] = std::abs(x[i + 1] - x[i]);
  std::nth_element(steps.begin(), steps.begin() + static_cast<long>(steps.size() * 99 / 100), steps.end());
  const double p99 = steps[steps.size() * 99 / 100];
  EXPECT_LE(std::abs(x.front() - x.back()), p99) << "the loop point clicks";
}

std::string track_name(const ::testing::TestParamInfo<AssetSpec>& info) {
  return fs::path(info.param.path).stem().string();
}

INSTANTIATE_TEST_SUITE_P(GeneratedData, MusicTrack, ::testing::ValuesIn(music_rows()), track_name);

// Ten different pieces, not one piece ten times.
TEST(MusicTracks, AreTenDifferentPieces) {
  const auto rows = music_rows();
  ASSERT_EQ(rows.size(), 10u);
  std::vector<Pcm> tracks;
  for (const auto& row : rows) tracks.push_back(read_wav(fs::path(VELLMORA_BIN_DIR) / row.path));
  for (size_t a = 0; a < tracks.size(); ++a)
    for (size_t b = a + 1; b < tracks.size(); ++b) {
      // Correlation of the first five seconds: unrelated music is far from 1.
      const size_t n = std::min<size_t>(22050 * 5, std::min(tracks[a].samples.size(), tracks[b].samples.size()));
      double ab = 0, aa = 0, bb = 0;
      for (size_t i = 0; i < n; ++i) {
        ab += tracks[a].samples[i] * tracks[b].samples[i];
        aa += tracks[a].samples[i] * tracks[a].samples[i];
        bb += tracks[b].samples[i] * tracks[b].samples[i];
      }
      EXPECT_LT(std::abs(ab) / std::sqrt(aa * bb + 1e-12), 0.5) << rows[a].path << " and " << rows[b].path;
    }
}

}  // namespace
