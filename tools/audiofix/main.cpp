// Writes the encoded sound fixtures the tests and benchmarks decode: tones made
// here and encoded with libvorbisenc and LAME, so no sound file is downloaded or
// committed. Usage: vellmora-audiofix OUT_DIR
//
// Each file: a 440 Hz sine on the left (and mono) channel, 660 Hz on the right, at
// half scale.
#include <lame/lame.h>
#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The channel count must be 1 or 2: encode_mp3 picks between mono and interleaved stereo input,
// and tone has only two frequencies to give out.
struct Tone {
  const char* name;
  int rate;
  int channels;
  double seconds;
};

// Samples are interleaved, frame i of channel c sitting at i * channels + c, and the encoders rely
// on this layout. Two seconds of 44100 Hz stereo give 88200 frames and 176400 floats.
std::vector<float> tone(const Tone& t) {
  const auto frames = static_cast<std::size_t>(t.rate * t.seconds);
  std::vector<float> s(frames * static_cast<std::size_t>(t.channels));
  for (std::size_t i = 0; i < frames; ++i)
    for (int c = 0; c < t.channels; ++c)
      s[i * t.channels + c] = static_cast<float>(0.5 * std::sin(2 * M_PI * (c ? 660.0 : 440.0) * i / t.rate));
  return s;
}

// An empty write counts as success without calling fwrite; a short write counts as failure.
bool write_all(std::FILE* f, const void* p, std::size_t n) { return n == 0 || std::fwrite(p, 1, n, f) == n; }

bool encode_ogg(const Tone& t, const std::string& path) {
  const std::vector<float> pcm = tone(t);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, t.channels, t.rate, 0.4f) != 0) return false;
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 1);  // fixed serial: the same bytes every build
  ogg_packet header, comment, code;
  vorbis_analysis_headerout(&vd, &vc, &header, &comment, &code);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comment);
  ogg_stream_packetin(&os, &code);
  ogg_page og;
  // Flushing pushes the header packets out before their page is full, so that audio begins on a
  // fresh page as Ogg Vorbis requires.
  bool ok = true;
  while (ogg_stream_flush(&os, &og)) ok = ok && write_all(f, og.header, og.header_len) && write_all(f, og.body, og.body_len);

  const std::size_t frames = pcm.size() / t.channels;
  std::size_t at = 0;
  bool eos = false;
  // The loop ends on a failed write or once the end-of-stream page is out. For 22050 frames it
  // submits 21 chunks of 1024, then 546, and then n is 0, which tells the encoder that the input
  // is over.
  while (!eos && ok) {
    const std::size_t n = std::min<std::size_t>(1024, frames - at);
    if (n == 0) {
      vorbis_analysis_wrote(&vd, 0);
    } else {
      // libvorbis wants one array per channel, so the interleaved samples are split here into a
      // buffer the library owns.
      float** buf = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      for (std::size_t i = 0; i < n; ++i)
        for (int c = 0; c < t.channels; ++c) buf[c][i] = pcm[(at + i) * t.channels + c];
      vorbis_analysis_wrote(&vd, static_cast<int>(n));
      at += n;
    }
    // A chunk may yield no block or several, since the encoder's block sizes are its own. Packets
    // come from the bitrate calls, hence the null packet argument.
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &og)) {
          ok = ok && write_all(f, og.header, og.header_len) && write_all(f, og.body, og.body_len);
          if (ogg_page_eos(&og)) eos = true;
        }
      }
    }
  }
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  // The close comes first in the expression so that it also runs after a failed write.
  return std::fclose(f) == 0 && ok;
}

bool encode_mp3(const Tone& t, const std::string& path) {
  const std::vector<float> pcm = tone(t);
  std::vector<short> shorts(pcm.size());
  for (std::size_t i = 0; i < pcm.size(); ++i) shorts[i] = static_cast<short>(std::lround(pcm[i] * 32767.0f));
  lame_global_flags* gf = lame_init();
  if (!gf) return false;
  lame_set_num_channels(gf, t.channels);
  lame_set_in_samplerate(gf, t.rate);
  lame_set_out_samplerate(gf, t.rate);
  lame_set_mode(gf, t.channels == 1 ? MONO : JOINT_STEREO);
  lame_set_brate(gf, 96);
  lame_set_quality(gf, 5);
  if (lame_init_params(gf) < 0) return false;
  const int frames = static_cast<int>(pcm.size() / t.channels);
  // LAME's worst case is 1.25 bytes per sample plus 7200; the second 7200 leaves room for the
  // flush. For 22050 frames this gives 41962 bytes.
  std::vector<unsigned char> out(static_cast<std::size_t>(1.25 * frames + 7200 * 2));
  int n = t.channels == 1 ? lame_encode_buffer(gf, shorts.data(), shorts.data(), frames, out.data(), static_cast<int>(out.size()))
                          : lame_encode_buffer_interleaved(gf, shorts.data(), frames, out.data(), static_cast<int>(out.size()));
  if (n < 0) return false;
  // The flush emits samples LAME still holds and appends them after the first n bytes.
  const int tail = lame_encode_flush(gf, out.data() + n, static_cast<int>(out.size()) - n);
  if (tail < 0) return false;
  n += tail;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  bool ok = f && write_all(f, out.data(), static_cast<std::size_t>(n));
  if (f) {
    // The Xing/LAME tag frame, with the exact length, rewritten at the start.
    std::vector<unsigned char> tag(8192);
    // This must run before lame_close. The returned length can exceed the buffer when it is too
    // small, so the size is checked before writing.
    const std::size_t tag_len = lame_get_lametag_frame(gf, tag.data(), tag.size());
    if (tag_len > 0 && tag_len <= tag.size()) ok = ok && std::fseek(f, 0, SEEK_SET) == 0 && write_all(f, tag.data(), tag_len);
    ok = std::fclose(f) == 0 && ok;
  }
  lame_close(gf);
  return ok;
}

// A short 16-bit WAV (a seed for the decoder fuzz target).
bool write_wav(const Tone& t, const std::string& path) {
  const std::vector<float> pcm = tone(t);
  std::vector<unsigned char> b;
  // Emits the low n bytes of v, lowest first, as WAV requires: put(300, 2) appends 44, then 1.
  auto put = [&](std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
  };
  auto tag = [&](const char* s) { b.insert(b.end(), s, s + 4); };
  const auto data = static_cast<std::uint32_t>(pcm.size() * 2);
  tag("RIFF");
  // The RIFF size leaves out its own 8-byte header: 4 for WAVE, 24 for the format chunk and 8 for
  // the data header make 36. The seed's 400 samples take 800 bytes, so 836 is stored.
  put(36 + data, 4);
  tag("WAVE");
  tag("fmt ");
  put(16, 4);
  put(1, 2);
  put(static_cast<std::uint32_t>(t.channels), 2);
  put(static_cast<std::uint32_t>(t.rate), 4);
  put(static_cast<std::uint32_t>(t.rate * t.channels * 2), 4);
  put(static_cast<std::uint32_t>(t.channels * 2), 2);
  put(16, 2);
  tag("data");
  put(data, 4);
  // Going through int16_t keeps the two's complement bits of negative samples: -1 is stored as FF
  // FF.
  for (float f : pcm) put(static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(f * 32767.0f))), 2);
  std::FILE* f = std::fopen(path.c_str(), "wb");
  bool ok = f && write_all(f, b.data(), b.size());
  if (f) ok = std::fclose(f) == 0 && ok;
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: vellmora-audiofix OUT_DIR\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::error_code ec;
  // This overload reports errors through ec instead of throwing; a directory that could not be
  // made shows up as a failed write below.
  std::filesystem::create_directories(dir, ec);
  const Tone tones[] = {
      {"tone_22050_mono", 22050, 1, 1.0},
      {"tone_44100_stereo", 44100, 2, 2.0},
      {"music_44100_stereo", 44100, 2, 20.0},
  };
  if (!write_wav({"seed", 8000, 1, 0.05}, (dir / "seed_8000_mono.wav").string())) {
    std::fprintf(stderr, "vellmora-audiofix: cannot write the WAV seed\n");
    return 1;
  }
  for (const Tone& t : tones) {
    const std::string base = (dir / t.name).string();
    // The first failure ends the run, leaving files already written in place.
    if (!encode_ogg(t, base + ".ogg") || !encode_mp3(t, base + ".mp3")) {
      std::fprintf(stderr, "vellmora-audiofix: cannot write %s\n", base.c_str());
      return 1;
    }
  }
  return 0;
}
