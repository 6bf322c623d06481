/*
 * Turns samples or file bytes into AudioStream objects and hands out the decoders that read them.
 * Encoded bytes go through from_bytes(), which opens a decoder, takes the rate, channels and
 * length from it and then discards it, so the stream keeps bytes and no decoding state.
 * open_reader() builds a fresh reader per call: PcmReader for a clip, open_decoder() for the rest.
 * Readers of one stream thus share its data while each has its own position.
 */
#include "engine/audio/audio_stream.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/audio/decoder.h"
#include "engine/io/files.h"

namespace engine::audio {

const char* format_name(Format f) {
  switch (f) {
    case Format::Pcm: return "pcm";
    case Format::Wav: return "wav";
    case Format::Ogg: return "ogg";
    case Format::Mp3: return "mp3";
    case Format::None: break;
  }
  return "";
}

Format detect_format(std::span<const std::uint8_t> b) {
  if (b.size() < 12) return Format::None;
  if (std::memcmp(b.data(), "RIFF", 4) == 0 && std::memcmp(b.data() + 8, "WAVE", 4) == 0) return Format::Wav;
  if (std::memcmp(b.data(), "OggS", 4) == 0) return Format::Ogg;
  // The sync test looks at the top three bits of the second byte: 0xFB & 0xE0 is 0xE0, so FF FB
  // passes, while FF 1B gives 0 and does not.
  if (std::memcmp(b.data(), "ID3", 3) == 0 || (b[0] == 0xFF && (b[1] & 0xE0) == 0xE0)) return Format::Mp3;
  return Format::None;
}

float db_to_linear(float db) {
  if (!(db > kSilenceDb)) return 0.0f;  // also NaN
  return std::pow(10.0f, db / 20.0f);
}

float linear_to_db(float gain) {
  if (!(gain > 0.0f) || !std::isfinite(gain)) return kSilenceDb;
  // Small gains stop at the floor: 0.1 gives -20 dB, but 0.00001 works out at -100 and comes back
  // as -80.
  return std::max(kSilenceDb, 20.0f * std::log10(gain));
}

std::shared_ptr<AudioStream> AudioStream::from_pcm16(std::vector<std::int16_t> samples, int sample_rate,
                                                     int channels) {
  if (samples.empty() || sample_rate < 1 || sample_rate > 384000 || (channels != 1 && channels != 2)) return nullptr;
  auto s = std::shared_ptr<AudioStream>(new AudioStream());
  s->format_ = Format::Pcm;
  s->rate_ = sample_rate;
  s->channels_ = channels;
  // Whole frames only: 5 stereo samples make 2 frames and PcmReader does not reach the fifth. A
  // single stereo sample makes 0 frames, which the next test refuses.
  s->length_ = static_cast<std::int64_t>(samples.size() / static_cast<std::size_t>(channels));
  if (s->length_ == 0) return nullptr;
  s->pcm_ = std::move(samples);
  return s;
}

std::shared_ptr<AudioStream> AudioStream::from_bytes(std::shared_ptr<const Bytes> bytes, Format format,
                                                     std::string* error) {
  std::string why;
  std::unique_ptr<Decoder> d = open_decoder(bytes, format, &why);
  // The trial decode: the first block of sound must come out.
  float block[2 * 1024];
  // The block has room for 1024 frames of two channels. A decoder that opened but yields nothing
  // is dropped, so that a null `d` is the one mark of failure tested below.
  if (d && d->read(block, 1024) <= 0) {
    d.reset();
    why = std::string(format_name(format)) + " stream does not decode";
  }
  if (d && d->info().length_frames <= 0) {
    d.reset();
    why = std::string(format_name(format)) + " stream has no length";
  }
  if (!d) {
    if (error) *error = why;
    return nullptr;
  }
  auto s = std::shared_ptr<AudioStream>(new AudioStream());
  s->format_ = format;
  s->rate_ = d->info().sample_rate;
  s->channels_ = d->info().channels;
  s->length_ = d->info().length_frames;
  s->bytes_ = std::move(bytes);
  return s;
}

std::shared_ptr<AudioStream> AudioStream::from_bytes(Bytes bytes, Format format, std::string* error) {
  return from_bytes(std::make_shared<const Bytes>(std::move(bytes)), format, error);
}

std::shared_ptr<AudioStream> AudioStream::from_wav_file(const std::string& path, std::string* error) {
  std::string why;
  std::shared_ptr<AudioStream> s;
  Result<std::string> text = read_file(path);
  if (text.ok())
    s = from_bytes(Bytes(text.value->begin(), text.value->end()), Format::Wav, &why);
  else
    why = text.status.message;
  if (!s) {
    // Game data that is missing or broken: said once here, then silence.
    std::fprintf(stderr, "sound: cannot load \"%s\": %s\n", path.c_str(), why.c_str());
    if (error) *error = why;
  }
  return s;
}

namespace {

class PcmReader : public SampleDecoder {
public:
  explicit PcmReader(std::shared_ptr<const AudioStream> s) : s_(std::move(s)) {
    info_.sample_rate = s_->sample_rate();
    info_.channels = s_->channels();
    info_.length_frames = s_->length_frames();
  }
  int read(float* out, int frames) override {
    const int n = available(frames);
    const std::int16_t* p = s_->pcm().data() + pos_ * info_.channels;
    // Scaling by 1/32768 takes -32768 to -1.0 and 16384 to 0.5; the top value, 32767, lands just
    // under 1.0, so no clamp is needed.
    for (int i = 0, c = n * info_.channels; i < c; ++i) out[i] = p[i] * (1.0f / 32768.0f);
    pos_ += n;
    return n;
  }
private:
  std::shared_ptr<const AudioStream> s_;
};

}  // namespace

std::unique_ptr<Decoder> open_decoder(const std::shared_ptr<const Bytes>& bytes, Format format, std::string* error) {
  switch (format) {
    case Format::Wav: return open_wav(bytes, error);
    case Format::Ogg: return open_ogg(bytes, error);
    case Format::Mp3: return open_mp3(bytes, error);
    case Format::Pcm:
    case Format::None: break;
  }
  if (error) *error = "no decoder for that format";
  return nullptr;
}

std::unique_ptr<Decoder> open_reader(const std::shared_ptr<const AudioStream>& stream, std::string* error) {
  if (!stream) {
    if (error) *error = "no stream";
    return nullptr;
  }
  // A clip has null bytes(), so it must be caught before open_decoder(), which refuses Pcm.
  if (stream->format() == Format::Pcm) return std::make_unique<PcmReader>(stream);
  return open_decoder(stream->bytes(), stream->format(), error);
}

}  // namespace engine::audio
