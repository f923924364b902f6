/*
 * Measures and makes test signals. A cached Blackman-Harris window feeds windowedAmplitude, a
 * transform read at one exact frequency; amplitudeAt, harmonicAmplitudes, gainDbAt and the fine
 * stage of estimatePitchHz all call it. spectrumOf is a coarse power-of-two FFT: the pitch search
 * takes its starting bin from it, and the centroid and off-harmonic measures sum energy over it.
 * sine, naiveWave, noise and renderInPieces build buffers to measure. integratedLoudness hands
 * interleaved frames to libebur128, and writeWav puts results under the build tree's output
 * folder.
 */
#include "support/DspTestKit.h"

#include "support/BuildTreePaths.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <ebur128.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>

namespace velmora::test
{
namespace
{
constexpr double pi = 3.14159265358979323846;

double blackmanHarris (int i, int n)
{
    // Dividing by n - 1 makes the window symmetric, so the first and last samples sit at x = 0 and
    // 2π and are both near zero. n must be at least 2.
    const double x = 2.0 * pi * i / (n - 1);
    return 0.35875 - 0.48829 * std::cos (x) + 0.14128 * std::cos (2 * x) - 0.01168 * std::cos (3 * x);
}

// A pitch search reads the same signal's transform a hundred times or more: the window of the
// last length is kept (per thread) instead of three cosines per sample per reading.
struct Window
{
    std::vector<double> values;
    double sum = 0.0;
};

const Window& blackmanHarrisWindow (int n)
{
    // The cache is keyed by length alone. A call with a new length rebuilds it in place, so the
    // returned reference is good only until the same thread asks for another length.
    thread_local Window window;
    if ((int) window.values.size() != n)
    {
        window.values.resize ((size_t) n);
        window.sum = 0.0;
        for (int i = 0; i < n; ++i)
        {
            window.values[(size_t) i] = blackmanHarris (i, n);
            window.sum += window.values[(size_t) i];
        }
    }
    return window;
}

// The windowed transform at one exact frequency, normalised so a sine of amplitude A reads A.
double windowedAmplitude (const Signal& s, double sampleRate, double hz)
{
    const int n = (int) s.size();
    if (n < 2)
        return 0.0;
    const auto& window = blackmanHarrisWindow (n);
    double re = 0.0, im = 0.0;
    const double w = 2.0 * pi * hz / sampleRate;
    // Rotate a phasor instead of calling sin/cos per sample; resynchronise now and then so the
    // rounding never drifts.
    std::complex<double> phasor (1.0, 0.0);
    const std::complex<double> step (std::cos (w), -std::sin (w));
    for (int i = 0; i < n; ++i)
    {
        // Every 1024 samples the phasor is set again from the exact angle, so rounding from at
        // most 1023 multiplications can build up.
        if ((i & 1023) == 0)
            phasor = std::polar (1.0, -w * i);
        const double win = window.values[(size_t) i];
        re += s[(size_t) i] * win * phasor.real();
        im += s[(size_t) i] * win * phasor.imag();
        phasor *= step;
    }
    // At its own frequency, a windowed sine of amplitude A gives a magnitude of about A * sum / 2,
    // because the other half sits at the negative frequency. So 2 |X| / sum reads A.
    return 2.0 * std::sqrt (re * re + im * im) / window.sum;
}
} // namespace

double rms (const float* x, int n)
{
    // Empty or negative lengths read 0 rather than dividing by zero. peak likewise reads 0 for
    // them, and allFinite reads true.
    if (n <= 0)
        return 0.0;
    double sum = 0.0;
    for (int i = 0; i < n; ++i)
        sum += (double) x[i] * x[i];
    return std::sqrt (sum / n);
}

double peak (const float* x, int n)
{
    double p = 0.0;
    for (int i = 0; i < n; ++i)
        p = std::max (p, (double) std::abs (x[i]));
    return p;
}

bool allFinite (const float* x, int n)
{
    for (int i = 0; i < n; ++i)
        if (! std::isfinite (x[i]))
            return false;
    return true;
}

double toDb (double gain) { return 20.0 * std::log10 (std::max (gain, 1e-30)); }

double amplitudeAt (const Signal& s, double sampleRate, double hz) { return windowedAmplitude (s, sampleRate, hz); }

double centsBetween (double hz, double referenceHz) { return 1200.0 * std::log2 (hz / referenceHz); }

Spectrum spectrumOf (const Signal& s, double sampleRate)
{
    Spectrum out;
    out.sampleRate = sampleRate;
    int order = 1;
    // Picks the largest power of two not above the signal's length, from 2 up to 2^17. For
    // example, 48000 samples give order 15, a 32768-point transform, and the later samples are
    // left out. A signal shorter than 2 samples still gives size 2, zero-padded.
    while (order < 17 && (1 << (order + 1)) <= (int) s.size())
        ++order;
    out.size = 1 << order;
    juce::dsp::FFT fft (order);
    std::vector<float> data ((size_t) out.size * 2, 0.0f);
    for (int i = 0; i < out.size && i < (int) s.size(); ++i)
        data[(size_t) i] = (float) (s[(size_t) i] * blackmanHarris (i, out.size));
    fft.performFrequencyOnlyForwardTransform (data.data(), true);
    // Keeps bins 0 to size/2, from DC to Nyquist, because the transform's upper half mirrors them.
    out.magnitude.assign (data.begin(), data.begin() + out.size / 2 + 1);
    return out;
}

double Spectrum::energyBetween (double lowHz, double highHz) const
{
    double e = 0.0;
    for (size_t k = 0; k < magnitude.size(); ++k)
    {
        const double f = (double) k * binHz();
        if (f >= lowHz && f < highHz)
            e += magnitude[k] * magnitude[k];
    }
    return e;
}

double estimatePitchHz (const Signal& s, double sampleRate, double lowHz, double highHz)
{
    const auto spectrum = spectrumOf (s, sampleRate);
    // A high limit of 0 or less means up to Nyquist. A low limit of 0 already lets every bin in.
    if (highHz <= 0.0)
        highHz = sampleRate * 0.5;
    size_t best = 1;
    double bestMag = -1.0;
    // Bin 0 (DC) and the last bin are never candidates. If no bin lies in the band, best stays 1.
    for (size_t k = 1; k + 1 < spectrum.magnitude.size(); ++k)
    {
        const double f = (double) k * spectrum.binHz();
        if (f < lowHz || f > highHz)
            continue;
        if (spectrum.magnitude[k] > bestMag)
        {
            bestMag = spectrum.magnitude[k];
            best = k;
        }
    }
    // Golden-section search of the windowed transform over the peak bin's neighbourhood, on the
    // whole signal (not just the power-of-two part the coarse spectrum saw).
    double a = ((double) best - 1.5) * spectrum.binHz(), b = ((double) best + 1.5) * spectrum.binHz();
    const double g = (std::sqrt (5.0) - 1.0) / 2.0;
    // c and d divide [a, b] in the golden ratio, so after each step one of them is reused as the
    // other's new point. Only one fresh transform is needed per step.
    double c = b - g * (b - a), d = a + g * (b - a);
    double fc = windowedAmplitude (s, sampleRate, c), fd = windowedAmplitude (s, sampleRate, d);
    // Each step shrinks the bracket by g, about 0.618. The search ends after 60 steps or once the
    // bracket is narrower than 1e-7 Hz, whichever comes first.
    for (int i = 0; i < 60 && b - a > 1e-7; ++i)
    {
        if (fc > fd)
        {
            b = d; d = c; fd = fc;
            c = b - g * (b - a);
            fc = windowedAmplitude (s, sampleRate, c);
        }
        else
        {
            a = c; c = d; fc = fd;
            d = a + g * (b - a);
            fd = windowedAmplitude (s, sampleRate, d);
        }
    }
    return 0.5 * (a + b);
}

double meanHarmonicNumber (const std::vector<double>& partials)
{
    double all = 0.0, weighted = 0.0;
    for (size_t h = 0; h < partials.size(); ++h)
    {
        all += partials[h] * partials[h];
        // Weights are squared amplitudes, that is, energies: partials {1, 1} give (1·1 + 2·1) / 2
        // = 1.5. An empty or all-zero list reads 0.
        weighted += (double) (h + 1) * partials[h] * partials[h];
    }
    return all > 0.0 ? weighted / all : 0.0;
}

std::vector<double> harmonicAmplitudes (const Signal& s, double sampleRate, double f0, int count)
{
    std::vector<double> out;
    for (int h = 1; h <= count; ++h)
        out.push_back (h * f0 < sampleRate * 0.5 ? windowedAmplitude (s, sampleRate, h * f0) : 0.0);
    return out;
}

double spectralCentroidHz (const Signal& s, double sampleRate)
{
    const auto spectrum = spectrumOf (s, sampleRate);
    double num = 0.0, den = 0.0;
    // Starts at bin 1, so a DC offset does not pull the centroid down. Silence reads 0.
    for (size_t k = 1; k < spectrum.magnitude.size(); ++k)
    {
        const double e = spectrum.magnitude[k] * spectrum.magnitude[k];
        num += e * (double) k * spectrum.binHz();
        den += e;
    }
    return den > 0.0 ? num / den : 0.0;
}

double offHarmonicEnergyRatio (const Signal& s, double sampleRate, double f0, double toleranceHz, double limitHz)
{
    const auto spectrum = spectrumOf (s, sampleRate);
    double off = 0.0, total = 0.0;
    for (size_t k = 1; k < spectrum.magnitude.size(); ++k)
    {
        const double f = (double) k * spectrum.binHz();
        if (f >= limitHz)
            break;
        const double e = spectrum.magnitude[k] * spectrum.magnitude[k];
        total += e;
        // DC is harmonic 0: a waveform's offset is not aliasing.
        const double nearest = std::round (f / f0) * f0;
        // With f0 = 440 and toleranceHz = 5, a bin at 882 Hz is 2 Hz from 880 and counts as
        // harmonic. A bin at 660 Hz is 220 Hz off and counts as off-harmonic.
        if (std::abs (f - nearest) > toleranceHz)
            off += e;
    }
    return total > 0.0 ? off / total : 0.0;
}

Signal sine (double hz, double sampleRate, int n, double amplitude, double phase)
{
    Signal s ((size_t) std::max (0, n));
    for (int i = 0; i < n; ++i)
        s[(size_t) i] = (float) (amplitude * std::sin (2.0 * pi * hz * i / sampleRate + phase));
    return s;
}

Signal naiveWave (double cyclesPerSample, int n, const std::function<double (double phase)>& wave)
{
    Signal s ((size_t) std::max (0, n));
    double phase = 0.0;
    for (auto& v : s)
    {
        v = (float) wave (phase);
        phase += cyclesPerSample;
        phase -= std::floor (phase);
    }
    return s;
}

Signal noise (int n, double amplitude, std::uint32_t seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<double> dist (-amplitude, amplitude);
    Signal s ((size_t) std::max (0, n));
    for (auto& v : s)
        v = (float) dist (rng);
    return s;
}

double gainDbAt (const MonoProcess& process, double sampleRate, double hz, double amplitude,
                 double settleSeconds, double measureSeconds, int blockSize)
{
    const int settle = (int) (settleSeconds * sampleRate);
    const int measure = (int) (measureSeconds * sampleRate);
    auto input = sine (hz, sampleRate, settle + measure, amplitude);
    auto output = input;
    for (int start = 0; start < (int) output.size(); start += blockSize)
        process (output.data() + start, std::min (blockSize, (int) output.size() - start));
    // The first settle samples are dropped from both signals, so start-up transients and ringing
    // stay out of the ratio.
    const Signal in (input.begin() + settle, input.end());
    const Signal out (output.begin() + settle, output.end());
    return toDb (windowedAmplitude (out, sampleRate, hz) / windowedAmplitude (in, sampleRate, hz));
}

Signal renderInPieces (const Render& render, int total, const std::vector<int>& sizes, int maxPiece, std::uint32_t seed)
{
    Signal out ((size_t) std::max (0, total), 0.0f);
    std::mt19937 rng (seed);
    std::uniform_int_distribution<int> dist (1, std::max (1, maxPiece));
    size_t next = 0;
    for (int start = 0; start < total;)
    {
        int piece = sizes.empty() ? dist (rng) : sizes[next++ % sizes.size()];
        // The last piece is cut to what remains, and entries of 0 or less become 1. For example,
        // sizes {3, 5} over 10 samples give pieces 3, 5 and 2.
        piece = std::clamp (piece, 1, total - start);
        render (out.data() + start, piece);
        start += piece;
    }
    return out;
}

double integratedLoudness (const std::vector<Signal>& channels, double sampleRate)
{
    // libebur128 is set up here for mono or stereo only. No channels, or more than two, read -200
    // without any measuring.
    if (channels.empty() || channels.size() > 2)
        return -200.0;
    const auto frames = channels[0].size();
    auto* state = ebur128_init ((unsigned) channels.size(), (unsigned long) sampleRate, EBUR128_MODE_I);
    if (state == nullptr)
        return -200.0;
    std::vector<float> interleaved (frames * channels.size());
    for (size_t i = 0; i < frames; ++i)
        for (size_t c = 0; c < channels.size(); ++c)
            interleaved[i * channels.size() + c] = channels[c][i];
    double lufs = -200.0;
    if (ebur128_add_frames_float (state, interleaved.data(), frames) == EBUR128_SUCCESS)
        ebur128_loudness_global (state, &lufs);
    ebur128_destroy (&state);
    // Gated loudness with no block above the gates comes back as -inf. It is reported as -200,
    // like the failures above.
    return std::isfinite (lufs) ? lufs : -200.0;
}

std::string outputFolder (const std::string& subfolder)
{
    auto folder = juce::File (testOutputDir()).getChildFile (subfolder);
    folder.createDirectory();
    return folder.getFullPathName().toStdString();
}

std::string writeWav (const std::string& subfolder, const std::string& name, const std::vector<Signal>& channels, double sampleRate)
{
    auto file = juce::File (outputFolder (subfolder)).getChildFile (name);
    // A juce::FileOutputStream on an existing file writes from its end, so the old file is removed
    // first.
    file.deleteFile();
    const int numChannels = (int) channels.size();
    const int numSamples = numChannels > 0 ? (int) channels[0].size() : 0;
    juce::AudioBuffer<float> buffer (std::max (1, numChannels), numSamples);
    for (int c = 0; c < numChannels; ++c)
        buffer.copyFrom (c, 0, channels[(size_t) c].data(), numSamples);
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        wav.createWriterFor (new juce::FileOutputStream (file), sampleRate, (unsigned) std::max (1, numChannels), 32, {}, 0));
    if (writer != nullptr)
        writer->writeFromAudioSampleBuffer (buffer, 0, numSamples);
    return file.getFullPathName().toStdString();
}
} // namespace velmora::test
