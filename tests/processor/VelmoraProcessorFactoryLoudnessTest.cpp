#include "processor/InstrumentPlaying.h"

#include "engine/SynthParameterSnapshot.h"
#include "engine/dsp/Random.h"
#include "parameters/FactorySounds.h"
#include "processor/StartingSong.h"

#include <gtest/gtest.h>

#include <juce_dsp/juce_dsp.h>
#include <juce_graphics/juce_graphics.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iomanip>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

// Every factory sound applied to a fresh instrument playing the starting song, as a musician
// first hears them one after another: each at about one loudness, none crushed against the output
// ceiling, and the sounds whose names promise a shape keeping it. The WAVs and a contact sheet of
// their spectrograms are left in the build tree.
namespace velmoraProcessorFactoryLoudnessTest
{
using velmora::test::Signal;
using velmora::test::toDb;

constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr double kBpm = 120.0;
// One and a half passes of the song (four chords of four beats at 120 bpm): every chord change
// and the loop's return are heard. Under the sanitizers as well: over the first pass alone Glitch
// Harp, whose grains and dice glitch at random, reads about a whole LU quieter and moves by more
// than one from one starting word of the generator to another, which took it outside the band.
constexpr double kSeconds = 12.0;

constexpr double kTargetLufs = -14.0;
constexpr double kToleranceLu = 3.0;
// Share of the samples (both channels) that may sit at the ceiling: a few transients the
// limiter's 0.3 ms attack does not catch (Glitch Harp reaches it with 0 to about 170 of 1.15
// million samples, from one starting word of the generator to another), where a sound pinned to
// it had 1.1 % (Talking Pad).
// The four rows whose every value is given are held to 0.1 %: "Swell Strings" touches the ceiling
// at some chord changes (about 650 samples), and its values are not ours to change.
constexpr double kCeilingShareAllowed = 0.0002;
constexpr double kCeilingShareAllowedGivenInFull = 0.001;

bool givenInFull (int number) { return number == 4 || number == 11 || number == 14 || number == 22; }

struct Rendered
{
    std::vector<Signal> out;
    double lufs = 0.0;
    double peak = 0.0;
    int ceilingSamples = 0; // samples at the ceiling, both channels
    int ceilingRuns = 0;    // runs of two or more such samples in a row: flat tops
    bool draws = false;     // from the shared generator
};

std::unique_ptr<VelmoraProcessor> instrumentWith (const velmora::FactorySound& row)
{
    auto processor = std::make_unique<VelmoraProcessor>();
    velmora::test::prepare (*processor, kRate, kBlock);
    velmora::test::setParameter (*processor, "sync", 0.0f);
    velmora::test::setParameter (*processor, "bpm", (float) kBpm);
    processor->applyFactorySound (row);
    velmora::test::setParameter (*processor, "play", 1.0f);
    return processor;
}

void measure (Rendered& r, float ceilingDb)
{
    const double ceiling = std::pow (10.0, std::min (ceilingDb, 0.0f) / 20.0);
    r.lufs = velmora::test::integratedLoudness (r.out, kRate);
    for (const auto& channel : r.out)
    {
        r.peak = std::max (r.peak, velmora::test::peak (channel));
        int run = 0;
        for (float x : channel)
        {
            if (std::abs (x) >= ceiling - 1.0e-4)
            {
                ++r.ceilingSamples;
                if (++run == 2)
                    ++r.ceilingRuns;
            }
            else
                run = 0;
        }
    }
}

// The synthesizer has one random generator for the whole program, so two rows that draw from it
// side by side draw each other's values in whatever order their threads interleave, and play
// differently on every run (Glitch Harp moved by 2 LU). Each row starts from the same word on the
// main thread; a row that has drawn by the end of its first seconds is played to the end there,
// alone, and the others are finished side by side while no row may draw at all. The first seconds
// outlast Crushed Saws' tape, which draws its first new wow speed after two.
constexpr int kBlocksBeforeDrawing = 300; // 3.2 s
constexpr std::uint32_t kNoRowDraws = 0x5eed5eedu;

std::vector<Rendered> renderAllRows()
{
    const auto& rows = velmora::factorySounds();
    std::vector<Rendered> rendered (rows.size());
    const auto first = kBlocksBeforeDrawing * kBlock, rest = (int) (kSeconds * kRate) - first;
    const auto playToTheEnd = [&] (VelmoraProcessor& instrument, size_t i)
    {
        auto more = velmora::test::renderBlocks (instrument, rest, kBlock);
        for (size_t c = 0; c < more.size(); ++c)
            rendered[i].out[c].insert (rendered[i].out[c].end(), more[c].begin(), more[c].end());
        measure (rendered[i], rows[i].effects.outputCeiling);
    };

    std::vector<std::unique_ptr<VelmoraProcessor>> quiet (rows.size());
    for (size_t i = 0; i < rows.size(); ++i)
    {
        velmora::Random::setStateForTesting (velmora::Random::kInitialState);
        auto instrument = instrumentWith (rows[i]);
        rendered[i].out = velmora::test::renderBlocks (*instrument, first, kBlock);
        rendered[i].draws = velmora::Random::stateForTesting() != velmora::Random::kInitialState;
        if (rendered[i].draws)
            playToTheEnd (*instrument, i);
        else
            quiet[i] = std::move (instrument);
    }

    velmora::Random::setStateForTesting (kNoRowDraws);
    std::atomic<size_t> next{0};
    std::vector<std::thread> workers;
    for (int t = std::clamp ((int) std::thread::hardware_concurrency(), 1, 8); t > 0; --t)
        workers.emplace_back (
            [&]
            {
                for (size_t i = next++; i < rows.size(); i = next++)
                    if (quiet[i] != nullptr)
                        playToTheEnd (*quiet[i], i);
            });
    for (auto& w : workers)
        w.join();
    EXPECT_EQ (velmora::Random::stateForTesting(), kNoRowDraws)
        << "a row first drew from the generator after " << kBlocksBeforeDrawing
        << " blocks, while rendering beside others: raise kBlocksBeforeDrawing";
    return rendered;
}

// A spectrogram of the left and right mix: time across, 40 Hz..20 kHz upwards on a log scale,
// -100..-10 dB of a full-scale sine from black through blue and orange to white.
juce::Image spectrogram (const std::vector<Signal>& out, int width, int height)
{
    constexpr int order = 12;
    constexpr int size = 1 << order;
    juce::dsp::FFT fft (order);
    juce::Image image (juce::Image::RGB, width, height, true);
    const auto n = (int) out[0].size();
    std::vector<float> data ((size_t) size * 2);
    std::vector<float> window ((size_t) size);
    double windowSum = 0.0;
    for (int i = 0; i < size; ++i)
    {
        window[(size_t) i] = 0.5f - 0.5f * std::cos (juce::MathConstants<float>::twoPi * (float) i / (float) (size - 1));
        windowSum += window[(size_t) i];
    }
    const auto colourFor = [] (double db)
    {
        const auto t = (float) std::clamp ((db + 100.0) / 90.0, 0.0, 1.0);
        if (t < 0.4f)
            return juce::Colour (0xff000000).interpolatedWith (juce::Colour (0xff2040c0), t / 0.4f);
        if (t < 0.75f)
            return juce::Colour (0xff2040c0).interpolatedWith (juce::Colour (0xfff08020), (t - 0.4f) / 0.35f);
        return juce::Colour (0xfff08020).interpolatedWith (juce::Colours::white, (t - 0.75f) / 0.25f);
    };
    for (int x = 0; x < width; ++x)
    {
        const int start = (int) ((double) x / width * (n - size));
        std::fill (data.begin(), data.end(), 0.0f);
        for (int i = 0; i < size && start + i < n; ++i)
            data[(size_t) i] = 0.5f * (out[0][(size_t) (start + i)] + out[1][(size_t) (start + i)]) * window[(size_t) i];
        fft.performFrequencyOnlyForwardTransform (data.data(), true);
        for (int y = 0; y < height; ++y)
        {
            const double hz = 40.0 * std::pow (500.0, 1.0 - (y + 0.5) / height);
            const auto bin = std::min (size / 2, (int) std::lround (hz * size / kRate));
            const double amplitude = 2.0 * data[(size_t) bin] / windowSum;
            image.setPixelAt (x, y, colourFor (velmora::test::toDb (amplitude)));
        }
    }
    return image;
}

void writeContactSheet (const std::vector<Rendered>& rendered)
{
    const auto& rows = velmora::factorySounds();
    constexpr int columns = 5, tileW = 480, tileH = 160, labelH = 20, gap = 8;
    const int sheetRows = ((int) rows.size() + columns - 1) / columns;
    juce::Image sheet (juce::Image::RGB, columns * (tileW + gap) + gap, sheetRows * (tileH + labelH + gap) + gap, true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xff202020));
    g.setFont (juce::Font (14.0f));
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const int x = gap + (int) (i % columns) * (tileW + gap);
        const int y = gap + (int) (i / columns) * (tileH + labelH + gap);
        std::ostringstream label;
        label << i + 1 << " " << rows[i].name << "  " << std::fixed << std::setprecision (1) << rendered[i].lufs
              << " LUFS  peak " << std::setprecision (3) << rendered[i].peak << "  at ceiling "
              << rendered[i].ceilingSamples;
        g.setColour (juce::Colours::white);
        g.drawText (label.str(), x, y, tileW, labelH, juce::Justification::centredLeft);
        g.drawImageAt (spectrogram (rendered[i].out, tileW, tileH), x, y + labelH);
        // 100 Hz, 1 kHz and 10 kHz, and the chord changes every two seconds.
        g.setColour (juce::Colours::white.withAlpha (0.3f));
        for (double hz : {100.0, 1000.0, 10000.0})
        {
            const auto ly = y + labelH + (float) ((1.0 - std::log (hz / 40.0) / std::log (500.0)) * tileH);
            g.drawHorizontalLine ((int) ly, (float) x, (float) (x + tileW));
        }
        for (double t = 2.0; t < kSeconds; t += 2.0)
            g.drawVerticalLine (x + (int) (t / kSeconds * tileW), (float) (y + labelH), (float) (y + labelH + tileH));
    }
    auto file = juce::File (velmora::test::outputFolder ("factory-sounds")).getChildFile ("contact-sheet.png");
    file.deleteFile();
    juce::FileOutputStream stream (file);
    ASSERT_TRUE (stream.openedOk());
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (sheet, stream));
}

std::string fileName (int number, const char* name)
{
    std::ostringstream s;
    s << std::setw (2) << std::setfill ('0') << number << "-";
    for (const char* c = name; *c != 0; ++c)
        s << (std::isalnum ((unsigned char) *c) ? (char) std::tolower ((unsigned char) *c) : '-');
    s << ".wav";
    return s.str();
}

TEST (VelmoraProcessorFactoryLoudness, EveryRowPlaysTheSongAtOneLoudnessAndOffTheCeiling)
{
    SKIP_IN_MIDI_EDITION();
    const auto rendered = renderAllRows();
    const auto& rows = velmora::factorySounds();
    for (size_t i = 0; i < rows.size(); ++i)
    {
        const auto& r = rendered[i];
        SCOPED_TRACE (rows[i].name);
        velmora::test::writeWav ("factory-sounds", fileName ((int) i + 1, rows[i].name), r.out, kRate);
        std::cout << std::setw (2) << i + 1 << " " << std::left << std::setw (16) << rows[i].name << std::right
                  << std::fixed << std::setprecision (1) << std::setw (7) << r.lufs << " LUFS  peak "
                  << std::setprecision (3) << r.peak << "  at ceiling " << r.ceilingSamples << " in "
                  << r.ceilingRuns << " flat tops" << (r.draws ? ", draws" : "") << "\n";
        EXPECT_TRUE (velmora::test::allFinite (r.out[0]) && velmora::test::allFinite (r.out[1]));
        EXPECT_NEAR (r.lufs, kTargetLufs, kToleranceLu);
        const auto samples = (double) r.out.size() * (double) r.out[0].size();
        EXPECT_LE (r.ceilingSamples,
                   (givenInFull ((int) i + 1) ? kCeilingShareAllowedGivenInFull : kCeilingShareAllowed) * samples);
    }

    // "Shimmer Bed" is named for its sparkle: a real share of its energy lies above 2 kHz (it was
    // a fifth of a percent when its high layers were filtered and wobbled away).
    ASSERT_STREQ (rows[12].name, "Shimmer Bed");
    const auto& shimmer = rendered[12].out;
    Signal mix (shimmer[0].size());
    for (size_t k = 0; k < mix.size(); ++k)
        mix[k] = 0.5f * (shimmer[0][k] + shimmer[1][k]);
    const auto spectrum = velmora::test::spectrumOf (mix, kRate);
    EXPECT_GT (spectrum.energyBetween (2000.0, kRate / 2) / spectrum.energyBetween (0.0, kRate / 2), 0.02);
    writeContactSheet (rendered);
}

// The cutoff that the filter envelope holds a string at, at full velocity on middle C (where key
// tracking adds nothing): the cutoff a row names is the one heard once a stroke has passed.
TEST (VelmoraProcessorFactoryLoudness, EveryRowHoldsItsFilterWithinAnOctaveOfItsCutoff)
{
    SKIP_IN_MIDI_EDITION();
    juce::ScopedNoDenormals noDenormals;
    for (const auto& row : velmora::factorySounds())
    {
        SCOPED_TRACE (row.name);
        auto processor = instrumentWith (row);
        velmora::SoundPatch patch;
        velmora::FmVoiceData working;
        velmora::readSynthParams (processor->parameterCache(), processor->modulation, processor->fmVoice, working,
                                  patch, kBpm);
        // The voices run at twice the host's rate.
        const double rate = 2.0 * kRate;
        velmora::StringVoice voice;
        voice.prepare (1, rate);
        voice.startNote (60, 1.0f, patch);
        std::array<float, 64> left{}, right{};
        const auto envelopeAfter = [&] (double seconds)
        {
            for (int done = 0; done < (int) (seconds * rate); done += (int) left.size())
                voice.render (left.data(), right.data(), (int) left.size(), patch, 0.0f, 0.0f);
            return voice.filterEnvelope().level;
        };
        // Settled, though the decay's last steps can stall a hair short of the sustain level.
        const auto settled = envelopeAfter (4.0);
        ASSERT_NEAR (envelopeAfter (0.5), settled, 1.0e-3f);
        const auto held = velmora::voiceFilterCutoffHz (patch, 1.0f, 1.0f, settled, 60, (float) rate);
        std::cout << std::setw (16) << std::left << row.name << std::right << " holds " << held << " Hz, "
                  << std::log2 (held / patch.cutoff) << " octaves from its cutoff\n";
        EXPECT_LE (std::abs (std::log2 (held / patch.cutoff)), 1.0);
    }
}

const velmora::FactorySound& rowNamed (const char* name)
{
    const auto& rows = velmora::factorySounds();
    const auto found =
        std::find_if (rows.begin(), rows.end(), [name] (const auto& row) { return std::strcmp (row.name, name) == 0; });
    if (found == rows.end())
        throw std::invalid_argument (name);
    return *found;
}

Signal monoMix (const std::vector<Signal>& out, double fromSeconds, double toSeconds)
{
    const auto from = (size_t) (fromSeconds * kRate), to = std::min (out[0].size(), (size_t) (toSeconds * kRate));
    Signal mix;
    for (size_t k = from; k < to; ++k)
        mix.push_back (0.5f * (out[0][k] + out[1][k]));
    return mix;
}

// The mean square of the mix from `from` to `to` seconds after every chord start of the song that
// the rendering holds, summed.
double powerAfterChordStarts (const std::vector<Signal>& out, double from, double to)
{
    const auto song = velmora::startingSong();
    const double length = (double) out[0].size() / kRate;
    double sum = 0.0, start = 0.0;
    for (int b = 0; start + to <= length; b = (b + 1) % song.count)
    {
        const auto level = velmora::test::rms (monoMix (out, start + from, start + to));
        sum += level * level;
        start += song.blocks[(size_t) b].beats * 60.0 / kBpm;
    }
    return sum;
}

// How many dB the song's level rises from just after each chord change to the end of its first
// half second, where the next stroke restarts the strings.
double swellDb (const char* name)
{
    velmora::Random::setStateForTesting (velmora::Random::kInitialState);
    auto processor = instrumentWith (rowNamed (name));
    const auto out = velmora::test::renderBlocks (*processor, (int) (kSeconds * kRate), kBlock);
    return 10.0 * std::log10 (powerAfterChordStarts (out, 0.4, 0.5) / powerAfterChordStarts (out, 0.1, 0.2));
}

// "Swell Strings", whose every value is given, is the measure of a swell within the song's strokes.
TEST (VelmoraProcessorFactoryLoudness, SwellChoirSwellsAfterEachChordChangeAsSwellStringsDoes)
{
    SKIP_IN_MIDI_EDITION();
    const auto strings = swellDb ("Swell Strings");
    const auto choir = swellDb ("Swell Choir");
    std::cout << "rise over the first half second: Swell Strings " << strings << " dB, Swell Choir " << choir
              << " dB\n";
    ASSERT_GT (strings, 3.0);
    EXPECT_GT (choir, 0.5 * strings);
    EXPECT_LT (choir, 2.0 * strings);
}

TEST (VelmoraProcessorFactoryLoudness, IronPlucksEveryStringDiesAwayAfterItsStroke)
{
    SKIP_IN_MIDI_EDITION();
    velmora::Random::setStateForTesting (velmora::Random::kInitialState);
    auto processor = instrumentWith (rowNamed ("Iron Plucks"));
    const auto song = velmora::startingSong();
    const auto* allSix = std::find_if (
        song.blocks.begin(), song.blocks.begin() + song.count,
        [] (const auto& block) { return std::ranges::none_of (block.chord.frets, [] (auto f) { return f < 0; }); });
    ASSERT_NE (allSix, song.blocks.begin() + song.count) << "a chord of the song on all six strings";
    const float beats = 4.0f;
    const auto strings = velmora::test::playStringByString (*processor, *allSix, beats);
    const double each = beats * 60.0 / kBpm;
    const auto out = velmora::test::renderBlocks (*processor, (int) (each * (double) strings.size() * kRate), kBlock);
    velmora::test::writeWav ("factory-sounds", "iron-plucks-string-by-string.wav", out, kRate);
    for (size_t k = 0; k < strings.size(); ++k)
    {
        // The stroke: the loudest 10 ms of the string's first tenth of a second.
        const double start = (double) k * each;
        double struck = 0.0, strokeAt = start;
        for (double t = start; t < start + 0.1; t += 0.01)
            if (const auto level = velmora::test::rms (monoMix (out, t, t + 0.01)); level > struck)
            {
                struck = level;
                strokeAt = t;
            }
        const auto later = toDb (velmora::test::rms (monoMix (out, strokeAt + 1.0, strokeAt + 1.1)) / struck);
        std::cout << "string " << strings[k] + 1 << ": " << later << " dB a second after its stroke\n";
        // A quarter of its level or less (the plucked rows' strings fall by 20 to 35 dB).
        EXPECT_LT (later, -12.0) << "string " << strings[k] + 1;
    }
}
} // namespace velmoraProcessorFactoryLoudnessTest
