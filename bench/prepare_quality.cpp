// SPDX-License-Identifier: GPL-3.0-or-later
// Inputs and the measure of the `--prepare` benchmark.
//
//   prepare_quality inputs DIR      writes sweep.wav (44.1 kHz, 16-bit stereo, both
//                                   channels alike) and noise.flac (48 kHz, 24-bit
//                                   mono, music-like: many partials under slow
//                                   envelopes), and long.wav (10 minutes of 48 kHz
//                                   stereo float) for the memory figure
//   prepare_quality snr SIGNAL FILE signal-to-noise ratio in dB of the 8-bit WAV
//                                   FILE against SIGNAL (sweep or noise) computed
//                                   in double precision at FILE's rate
//
// Every signal lies below 3400 Hz, inside the pass band of every target rate, so
// the ideal resampled signal is the signal itself sampled at the target rate.

#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr double Seconds = 30.0;
constexpr double Peak = 0.9;
constexpr double SweepLow = 40.0;
constexpr double SweepHigh = 3400.0;
constexpr int Partials = 120;
// Edges left out of the comparison: the resamplers' filters start and end there.
constexpr double EdgeSeconds = 0.05;

double sweepAt(double t) {
  const double k = std::log(SweepHigh / SweepLow);
  return Peak * std::sin(2 * std::numbers::pi * SweepLow * Seconds / k * (std::exp(t * k / Seconds) - 1));
}

struct Partial {
  double frequency, amplitude, phase, envelopeRate, envelopePhase;
};

const std::vector<Partial>& partials() {
  static const std::vector<Partial> list = [] {
    std::mt19937 random(1234);
    std::uniform_real_distribution<double> unit(0, 1);
    std::vector<Partial> out;
    double total = 0;
    for (int i = 0; i < Partials; ++i) {
      // Log-spread frequencies, amplitudes falling with frequency like music's.
      const double frequency = SweepLow * std::pow(SweepHigh / SweepLow, unit(random));
      const double amplitude = 1 / std::sqrt(frequency);
      out.push_back({frequency, amplitude, 2 * std::numbers::pi * unit(random), 0.2 + 3 * unit(random),
                     2 * std::numbers::pi * unit(random)});
      total += amplitude;
    }
    for (Partial& p : out) p.amplitude *= Peak / total;
    return out;
  }();
  return list;
}

double partialsAt(double t) {
  double sum = 0;
  for (const Partial& p : partials()) {
    const double envelope = 0.5 * (1 + std::sin(2 * std::numbers::pi * p.envelopeRate * t + p.envelopePhase));
    sum += p.amplitude * envelope * std::sin(2 * std::numbers::pi * p.frequency * t + p.phase);
  }
  return sum;
}

// The partials' amplitudes add up to far more than the sum ever reaches; the
// sum is scaled so that its peak, found on a fine grid, is Peak as well.
double noiseAt(double t) {
  static const double scale = [] {
    constexpr double GridRate = 16000;
    double peak = 0;
    for (long i = 0; i < static_cast<long>(Seconds * GridRate); ++i) {
      peak = std::max(peak, std::abs(partialsAt(static_cast<double>(i) / GridRate)));
    }
    return Peak / peak;
  }();
  return scale * partialsAt(t);
}

double signalAt(const std::string& signal, double t) {
  return signal == "sweep" ? sweepAt(t) : noiseAt(t);
}

bool write(const std::string& path, int format, int rate, int channels, double seconds,
           double (*at)(double, int, int)) {
  SF_INFO info{};
  info.samplerate = rate;
  info.channels = channels;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (!file) return false;
  const auto frames = static_cast<long>(seconds * rate);
  std::vector<double> block;
  for (long start = 0; start < frames; start += 65536) {
    const long count = std::min(65536L, frames - start);
    block.resize(static_cast<std::size_t>(count * channels));
    for (long i = 0; i < count; ++i) {
      for (int c = 0; c < channels; ++c) {
        block[static_cast<std::size_t>(i * channels + c)] =
            at(static_cast<double>(start + i) / rate, c, static_cast<int>(start + i));
      }
    }
    sf_writef_double(file, block.data(), count);
  }
  sf_close(file);
  return true;
}

int inputs(const std::string& folder) {
  const bool written =
      write(folder + "/sweep.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 44100, 2, Seconds,
            [](double t, int, int) { return sweepAt(t); }) &&
      write(folder + "/noise.flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 48000, 1, Seconds,
            [](double t, int, int) { return noiseAt(t); }) &&
      write(folder + "/long.wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT, 48000, 2, 600, [](double, int, int index) {
        // Cheap pseudo-random noise: ten minutes of partials would take long to compute.
        static std::minstd_rand random(7);
        (void)index;
        return 0.5 * (static_cast<double>(random()) / std::minstd_rand::max() - 0.5);
      });
  if (!written) std::fprintf(stderr, "cannot write into %s: %s\n", folder.c_str(), sf_strerror(nullptr));
  return written ? 0 : 1;
}

int snr(const std::string& signal, const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (!file || info.channels != 1) {
    std::fprintf(stderr, "%s: not a mono file libsndfile reads\n", path.c_str());
    return 1;
  }
  std::vector<double> out(static_cast<std::size_t>(info.frames));
  sf_readf_double(file, out.data(), info.frames);
  sf_close(file);
  const auto edge = static_cast<std::size_t>(EdgeSeconds * info.samplerate);
  std::vector<double> reference(out.size());
  for (std::size_t i = 0; i < out.size(); ++i)
    reference[i] = signalAt(signal, static_cast<double>(i) / info.samplerate);
  // Least-squares gain and offset: the level a converter chooses is not noise.
  double sy = 0, sr = 0, n = 0;
  for (std::size_t i = edge; i + edge < out.size(); ++i, ++n) {
    sy += out[i];
    sr += reference[i];
  }
  const double my = sy / n, mr = sr / n;
  double yr = 0, rr = 0;
  for (std::size_t i = edge; i + edge < out.size(); ++i) {
    yr += (out[i] - my) * (reference[i] - mr);
    rr += (reference[i] - mr) * (reference[i] - mr);
  }
  const double gain = yr / rr;
  double power = 0, noise = 0;
  for (std::size_t i = edge; i + edge < out.size(); ++i) {
    const double wanted = gain * (reference[i] - mr);
    const double error = out[i] - my - wanted;
    power += wanted * wanted;
    noise += error * error;
  }
  std::printf("%.2f\n", 10 * std::log10(power / noise));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "inputs") return inputs(argv[2]);
  if (argc == 4 && std::string(argv[1]) == "snr") return snr(argv[2], argv[3]);
  std::fprintf(stderr, "usage: prepare_quality inputs DIR | prepare_quality snr sweep|noise FILE\n");
  return 2;
}
