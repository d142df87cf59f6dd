// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Audio files in any format libsndfile writes (16-bit WAV, 24-bit FLAC, float),
// encoded in memory for tests of the preparation, and the analysis of the 8-bit
// tracks it makes.

#include <sndfile.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <stdexcept>
#include <vector>

namespace test_support {

struct Tone {
  double frequency = 0;
  double amplitude = 0;  // of full scale
};

// One tone per channel, interleaved, as floats in -1..1.
inline std::vector<float> toneFrames(int rate, double seconds, const std::vector<Tone>& channels) {
  const auto frames = static_cast<std::size_t>(rate * seconds);
  std::vector<float> out;
  out.reserve(frames * channels.size());
  for (std::size_t i = 0; i < frames; ++i) {
    for (const Tone& tone : channels) {
      out.push_back(static_cast<float>(
          tone.amplitude * std::sin(2 * std::numbers::pi * tone.frequency * static_cast<double>(i) / rate)));
    }
  }
  return out;
}

// `format` as libsndfile's SF_FORMAT_* major and subtype ORed together.
inline std::vector<std::uint8_t> encodeAudio(int format, int rate, int channels,
                                             const std::vector<float>& frames) {
  struct Sink {
    std::vector<std::uint8_t> bytes;
    sf_count_t position = 0;
  } sink;
  SF_VIRTUAL_IO io{[](void* user) { return static_cast<sf_count_t>(static_cast<Sink*>(user)->bytes.size()); },
                   [](sf_count_t offset, int whence, void* user) {
                     Sink& s = *static_cast<Sink*>(user);
                     const sf_count_t base = whence == SEEK_CUR   ? s.position
                                             : whence == SEEK_END ? static_cast<sf_count_t>(s.bytes.size())
                                                                  : 0;
                     return s.position = base + offset;
                   },
                   [](void* into, sf_count_t count, void* user) {
                     Sink& s = *static_cast<Sink*>(user);
                     const sf_count_t size = static_cast<sf_count_t>(s.bytes.size());
                     const sf_count_t got = std::max<sf_count_t>(0, std::min(count, size - s.position));
                     std::memcpy(into, s.bytes.data() + s.position, static_cast<std::size_t>(got));
                     s.position += got;
                     return got;
                   },
                   [](const void* from, sf_count_t count, void* user) {
                     Sink& s = *static_cast<Sink*>(user);
                     const auto end = static_cast<std::size_t>(s.position + count);
                     if (s.bytes.size() < end) s.bytes.resize(end);
                     std::memcpy(s.bytes.data() + s.position, from, static_cast<std::size_t>(count));
                     s.position += count;
                     return count;
                   },
                   [](void* user) { return static_cast<Sink*>(user)->position; }};
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* file = sf_open_virtual(&io, SFM_WRITE, &info, &sink);
  if (!file) throw std::runtime_error(sf_strerror(nullptr));
  sf_writef_float(file, frames.data(),
                  static_cast<sf_count_t>(frames.size() / static_cast<std::size_t>(channels)));
  sf_close(file);
  return sink.bytes;
}

// One channel of unsigned 8-bit interleaved samples, centred on zero.
inline std::vector<double> channelOf(const std::vector<std::uint8_t>& samples, int channels, int channel) {
  std::vector<double> out;
  for (std::size_t i = static_cast<std::size_t>(channel); i < samples.size();
       i += static_cast<std::size_t>(channels)) {
    out.push_back(static_cast<double>(samples[i]) - 128.0);
  }
  return out;
}

// The amplitude, in 8-bit steps, of the component at `frequency` (Goertzel).
inline double amplitudeAt(const std::vector<double>& signal, int rate, double frequency) {
  const double w = 2 * std::numbers::pi * frequency / rate;
  double re = 0;
  double im = 0;
  for (std::size_t i = 0; i < signal.size(); ++i) {
    re += signal[i] * std::cos(w * static_cast<double>(i));
    im -= signal[i] * std::sin(w * static_cast<double>(i));
  }
  return 2 * std::hypot(re, im) / static_cast<double>(signal.size());
}

// The frequency of the strongest component on a grid of `step` Hz below half the rate.
inline double dominantFrequency(const std::vector<double>& signal, int rate, double step = 10) {
  double best = 0;
  double bestAmplitude = -1;
  for (double f = step; f < rate / 2.0; f += step) {
    const double amplitude = amplitudeAt(signal, rate, f);
    if (amplitude > bestAmplitude) {
      bestAmplitude = amplitude;
      best = f;
    }
  }
  return best;
}

}  // namespace test_support
