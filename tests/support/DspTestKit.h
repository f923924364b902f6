#pragma once

#include <cstdint>
#include <limits>
#include <functional>
#include <string>
#include <vector>

// Measurements on real audio buffers, shared by every DSP test: levels, pitch to a fraction of a
// cent, partial amplitudes, spectra, response of a unit to a sine, block-split rendering, and WAV
// files written into the build tree for listening.
namespace velmora::test
{
using Signal = std::vector<float>;

double rms (const float* x, int n);
inline double rms (const Signal& s) { return rms (s.data(), (int) s.size()); }
double peak (const float* x, int n);
inline double peak (const Signal& s) { return peak (s.data(), (int) s.size()); }
bool allFinite (const float* x, int n);
inline bool allFinite (const Signal& s) { return allFinite (s.data(), (int) s.size()); }
double toDb (double gain);

/** Amplitude of the component at `hz`, from a Blackman-Harris-windowed transform evaluated at
    exactly that frequency: a sine of amplitude A anywhere in the buffer reads A. */
double amplitudeAt (const Signal& s, double sampleRate, double hz);

/** The frequency of the strongest component between lowHz and highHz (the whole band when both
    are 0), refined by maximising the windowed transform: good to well under a cent on a second of
    a steady tone. */
double estimatePitchHz (const Signal& s, double sampleRate, double lowHz = 0.0, double highHz = 0.0);

double centsBetween (double hz, double referenceHz);

/** Amplitudes of harmonics 1..count of f0. */
std::vector<double> harmonicAmplitudes (const Signal& s, double sampleRate, double f0, int count);

/** The energy-weighted mean harmonic number of such amplitudes (partials[0] is harmonic 1): where
    the spectrum's weight lies, in harmonics. */
double meanHarmonicNumber (const std::vector<double>& partials);

/** Magnitude spectrum (Blackman-Harris, power-of-two size fitted to the signal, at most 2^17 from
    its start). Bin k is k * sampleRate / size. */
struct Spectrum
{
    std::vector<double> magnitude;
    int size = 0;
    double sampleRate = 0.0;
    double binHz() const { return sampleRate / size; }
    double energyBetween (double lowHz, double highHz) const;
};
Spectrum spectrumOf (const Signal& s, double sampleRate);

double spectralCentroidHz (const Signal& s, double sampleRate);

/** Share of the energy below `limitHz` lying more than `toleranceHz` away from every harmonic of
    f0 (DC counting as harmonic 0): aliasing and noise, relative to the whole (0..1). */
double offHarmonicEnergyRatio (const Signal& s, double sampleRate, double f0, double toleranceHz, double limitHz);

Signal sine (double hz, double sampleRate, int n, double amplitude = 1.0, double phase = 0.0);

/** A naive waveform, to compare a band-limited oscillator with: wave(phase) for a phase in [0, 1)
    that starts at 0 and advances by cyclesPerSample every sample. */
Signal naiveWave (double cyclesPerSample, int n, const std::function<double (double phase)>& wave);

/** Values a broken setting or input can carry: every stage must come through them finite. */
inline constexpr float kBrokenValues[] = { std::numeric_limits<float>::quiet_NaN(), 1.0e30f, -1.0e30f,
                                           std::numeric_limits<float>::infinity() };

/** The sample rates every stage is tried at, from the lowest to the highest a host offers. */
inline constexpr double kTestSampleRates[] = { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 };

/** White noise from a fixed seed, uniform in [-amplitude, amplitude). */
Signal noise (int n, double amplitude = 1.0, std::uint32_t seed = 1);

/** Gain in dB of a mono process at `hz`: a sine runs through it for `settleSeconds`, then
    `measureSeconds` are compared with the input. The process is called on blocks of at most
    `blockSize` samples, in place. */
using MonoProcess = std::function<void (float* samples, int count)>;
double gainDbAt (const MonoProcess& process, double sampleRate, double hz, double amplitude = 0.001,
                 double settleSeconds = 0.5, double measureSeconds = 0.5, int blockSize = 256);

/** Runs `render` over `total` samples in pieces of the given sizes (cycled), or in random pieces of
    1..maxPiece when sizes is empty, and returns what it wrote. */
using Render = std::function<void (float* out, int count)>;
Signal renderInPieces (const Render& render, int total, const std::vector<int>& sizes, int maxPiece = 4096, std::uint32_t seed = 7);

/** Integrated loudness in LUFS (ITU-R BS.1770, gated, K-weighted) of one or two channels, from the
    reference library; -inf LUFS reads as -200. */
double integratedLoudness (const std::vector<Signal>& channels, double sampleRate);

/** The folder in the build tree that tests leave their WAVs and pictures in (made if missing). */
std::string outputFolder (const std::string& subfolder);

/** Writes a 32-bit float WAV into outputFolder(subfolder); returns the path. Channels are
    interleaved from the given buffers, which must be equally long. */
std::string writeWav (const std::string& subfolder, const std::string& name, const std::vector<Signal>& channels, double sampleRate);
} // namespace velmora::test
