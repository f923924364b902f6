#include "engine/EffectsChain.h"
#include "engine/InstrumentVoices.h"
#include "engine/dsp/Random.h"
#include "engine/models/ModelInfo.h"
#include "support/DspTestKit.h"
#include "support/EffectStages.h"

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

// The sound of each engine, model, filter type and effect stage, held against a compact reference
// taken from the code as it sounded before its inner loops were rewritten for speed: the level of
// every 20 ms window of each channel and the average third-octave spectrum. A rewrite that only
// makes the work cheaper keeps both within the tolerances below.
//
// The references live in tests/data/reference-renders, one text file per case. To take them again
// on purpose (a deliberate change of a sound), run this test with VELMORA_WRITE_REFERENCE_RENDERS set
// to "all" or to a comma-separated list of case names; it then writes the files instead of comparing.
// Every run leaves the renders as WAVs in the build tree's test-output/reference-renders.
namespace velmora
{
namespace referenceRendersTest
{
namespace
{
// Window levels: within 0.25 dB wherever the reference window is above -70 dBFS; quieter windows
// must stay below -60 dBFS. Spectrum: every third-octave band within 60 dB of the loudest band
// within 0.5 dB; the quieter bands may not rise more than 6 dB.
constexpr double kLevelToleranceDb = 0.25;
constexpr double kLevelFloorDb = -70.0;
constexpr double kBandToleranceDb = 0.5;
constexpr double kBandRangeDb = 60.0;
constexpr double kQuietBandRiseDb = 6.0;

constexpr double kWindowSeconds = 0.02;
constexpr int kFrame = 8192;

struct Stereo
{
    test::Signal left, right;
    double rate = 48000.0;
};

struct Features
{
    std::vector<double> levelsLeft, levelsRight, bandsDb;
};

double levelDb (const float* x, int n)
{
    return std::max (-150.0, test::toDb (test::rms (x, n)));
}

std::vector<double> bandEdges (double rate)
{
    std::vector<double> edges;
    for (double f = 50.0; f < 0.45 * rate; f *= std::pow (2.0, 1.0 / 3.0))
        edges.push_back (f);
    return edges;
}

Features measure (const Stereo& s)
{
    Features out;
    const int window = (int) std::lround (kWindowSeconds * s.rate);
    for (size_t i = 0; i + (size_t) window <= s.left.size(); i += (size_t) window)
    {
        out.levelsLeft.push_back (levelDb (s.left.data() + i, window));
        out.levelsRight.push_back (levelDb (s.right.data() + i, window));
    }
    // The average power spectrum of whole frames of both channels, in third-octave bands.
    const auto edges = bandEdges (s.rate);
    std::vector<double> power (edges.size() - 1, 0.0);
    for (size_t start = 0; start + kFrame <= s.left.size(); start += kFrame)
        for (const auto* channel : { &s.left, &s.right })
        {
            const test::Signal frame (channel->begin() + (long) start, channel->begin() + (long) start + kFrame);
            const auto spectrum = test::spectrumOf (frame, s.rate);
            for (size_t b = 0; b + 1 < edges.size(); ++b)
                power[b] += spectrum.energyBetween (edges[b], edges[b + 1]);
        }
    for (double p : power)
        out.bandsDb.push_back (std::max (-200.0, 10.0 * std::log10 (p + 1.0e-30)));
    return out;
}

// A down stroke of E major on all six strings at 96 kHz, with the player's "life" on every note, a
// chord change, a choke of all strings and a second stroke on three strings (glides or restarts),
// rendered in the 128-sample sub-blocks of a 48 kHz host.
Stereo strum (const SoundPatch& patch)
{
    constexpr double rate = 96000.0;
    constexpr int subBlock = 128;
    constexpr int total = 48000;
    auto voices = std::make_unique<InstrumentVoices>();
    voices->prepare (rate);

    struct Timed
    {
        int at;
        NoteEvent event;
    };
    std::vector<Timed> script;
    const int notes[] = { 40, 47, 52, 56, 59, 64 };
    for (int s = 0; s < 6; ++s)
        script.push_back ({ 384 * s + 50, { 0, NoteEvent::pluck, (std::uint8_t) s, (std::uint8_t) notes[s], 0.6f + 0.06f * (float) s, 0.5f } });
    script.push_back ({ 380, { 0, NoteEvent::pickNoise, 0, 0, 0.7f, 0.0f } });
    script.push_back ({ 19200, { 0, NoteEvent::chordChange, 0, 0, 0.0f, 0.0f } });
    for (int s = 0; s < 3; ++s)
        script.push_back ({ 24000 + 300 * s, { 0, NoteEvent::pluck, (std::uint8_t) s, (std::uint8_t) (notes[s] + 2), 0.9f, 0.2f } });
    script.push_back ({ 38400, { 0, NoteEvent::chokeAll, 0, 0, 0.0f, 0.0f } });

    Stereo out;
    out.rate = rate;
    out.left.assign (total, 0.0f);
    out.right.assign (total, 0.0f);
    std::vector<NoteEvent> events;
    for (int start = 0; start < total; start += subBlock)
    {
        events.clear();
        for (const auto& t : script)
            if (t.at >= start && t.at < start + subBlock)
            {
                auto e = t.event;
                e.offset = t.at - start;
                events.push_back (e);
            }
        voices->renderBlock (out.left.data() + start, out.right.data() + start, subBlock, events.data(), (int) events.size(), patch);
    }
    return out;
}

SoundPatch super (int model)
{
    SoundPatch p;
    p.engine = 1;
    p.model = model;
    return p;
}

// Every section of the string voices in use, as the heaviest benchmark plays them.
SoundPatch everyVoiceFeature (int engine)
{
    SoundPatch p = super (17);
    p.engine = (std::uint8_t) engine;
    p.spread = 0.6f;
    p.subOn = true;
    p.subLevel = 0.7f;
    p.subStrings = 6;
    p.subDrive = 0.4f;
    p.noiseLevel = 0.4f;
    p.noiseType = 5;
    p.noiseFocus = 0.5f;
    p.noiseDecay = 300.0f;
    p.oscBLevel = 0.6f;
    p.oscBWave = 4;
    p.resonatorOn = true;
    p.strike = 0.5f;
    p.bodyOn = true;
    p.bodyAmount = 0.6f;
    p.bodyStructure = 0.5f;
    p.bodyBrightness = 0.66f;
    p.bodyDamping = 0.4f;
    p.stringFm = { true, 2, 0, 1, 0.0f, 0.5f, 0.55f, 0.5f };
    p.chew = 0.9f;
    p.grit = 0.6f;
    p.saturation = 0.6f;
    p.dark = 0.6f;
    p.highPass = 0.3f;
    p.drift = 1.0f;
    p.dxMk1 = true;
    p.chop = 0.5f;
    return p;
}

// The effects' input, independent of the voices: a struck six-tone chord of rich partials and a
// noise burst on each stroke, at 48 kHz, with the onsets the chain is told of.
constexpr double kFxRate = 48000.0;
constexpr int kFxSamples = 36000;
constexpr int kFxStrokes[] = { 0, 12000, 18000 };

Stereo fxInput()
{
    Stereo s;
    s.rate = kFxRate;
    s.left.assign (kFxSamples, 0.0f);
    s.right.assign (kFxSamples, 0.0f);
    const auto burst = test::noise (kFxSamples, 0.3, 5);
    const double tones[] = { 82.41, 123.47, 164.81, 207.65, 246.94, 329.63 };
    for (int stroke : kFxStrokes)
        for (int t = 0; t < 6; ++t)
            for (int i = stroke; i < kFxSamples; ++i)
            {
                const double age = (i - stroke) / kFxRate;
                const double envelope = std::exp (-age * 4.0) * 0.08;
                double v = 0.0;
                for (int h = 1; h <= 6; ++h)
                    v += std::sin (2.0 * M_PI * tones[t] * h * age + t) / h;
                const float x = (float) (v * envelope);
                const float pan = (float) t / 5.0f;
                s.left[(size_t) i] += x * (1.0f - 0.5f * pan);
                s.right[(size_t) i] += x * (0.5f + 0.5f * pan);
                if (t == 0 && i - stroke < 480)
                {
                    s.left[(size_t) i] += burst[(size_t) i] * (float) std::exp (-age * 200.0);
                    s.right[(size_t) i] -= burst[(size_t) i] * (float) std::exp (-age * 200.0);
                }
            }
    return s;
}

// One stage of the chain on (as the heaviest patch sets it), the others off.
Stereo throughStage (int stage)
{
    auto patch = test::oneEffectStageOn (stage);
    auto chain = std::make_unique<EffectsChain>();
    chain->prepare (kFxRate, 512);
    auto s = fxInput();
    constexpr int chunk = 64;
    for (int start = 0; start < kFxSamples; start += chunk)
    {
        patch.ppq = start / kFxRate * 2.0;
        patch.onsetCount = 0;
        for (int stroke : kFxStrokes)
            if (stroke >= start && stroke < start + chunk)
                patch.onsets[(size_t) patch.onsetCount++] = stroke - start;
        chain->process (s.left.data() + start, s.right.data() + start, std::min (chunk, kFxSamples - start), patch);
    }
    return s;
}

struct Case
{
    std::string name;
    std::function<Stereo()> render;
};

void PrintTo (const Case& c, std::ostream* out)
{
    *out << c.name;
}

std::string slug (std::string text)
{
    std::string out;
    for (char c : text)
        if (std::isalnum ((unsigned char) c))
            out += (char) std::tolower ((unsigned char) c);
        else if (! out.empty() && out.back() != '-')
            out += '-';
    return out;
}

std::vector<Case> allCases()
{
    std::vector<Case> cases;
    cases.push_back ({ "engine-fm", [] { auto p = super (0); p.engine = 0; return strum (p); } });
    cases.push_back ({ "engine-super", [] { return strum (SoundPatch {}); } });
    for (int m = 0; m < kModelCount; ++m)
        cases.push_back ({ "model-" + std::string (m < 10 ? "0" : "") + std::to_string (m) + "-" + slug (kModelTable[(size_t) m].name),
                           [m] { return strum (super (m)); } });
    for (int type = 0; type < 4; ++type)
        cases.push_back ({ "filter-" + std::to_string (type), [type] {
                              auto p = super (17);
                              p.filterType = (std::uint8_t) type;
                              p.resonance = 0.6f;
                              p.cutoff = 1200.0f;
                              p.envAmount = 0.7f;
                              return strum (p);
                          } });
    cases.push_back ({ "voice-every-section-super", [] { return strum (everyVoiceFeature (1)); } });
    cases.push_back ({ "voice-every-section-fm", [] { return strum (everyVoiceFeature (0)); } });
    // The body and String FM without Chew and the crusher, whose quantisers turn an ulp into a step.
    cases.push_back ({ "voice-body-string-fm", [] {
                          auto p = everyVoiceFeature (1);
                          p.chew = 0.0f;
                          p.strike = 0.0f;
                          return strum (p);
                      } });

    for (int stage = 0; stage < test::kEffectStages; ++stage)
        cases.push_back ({ std::string ("effect-") + test::kEffectStageNames[stage], [stage] { return throughStage (stage); } });
    return cases;
}

juce::File referenceFile (const std::string& name)
{
    return juce::File (VELMORA_TEST_DATA_DIR).getChildFile ("reference-renders").getChildFile (name + ".txt");
}

std::string toText (const std::string& name, const Stereo& s, const Features& f)
{
    std::ostringstream out;
    out.setf (std::ios::fixed);
    out.precision (2);
    out << "# " << name << ": levels (dBFS) of 20 ms windows per channel and the average third-octave\n"
        << "# spectrum (dB) from 50 Hz up, of the render ReferenceRendersTest makes.\n";
    out << "rate " << s.rate << "\n";
    const auto row = [&out] (const char* key, const std::vector<double>& values) {
        out << key;
        for (double v : values)
            out << ' ' << v;
        out << '\n';
    };
    row ("left", f.levelsLeft);
    row ("right", f.levelsRight);
    row ("bands", f.bandsDb);
    return out.str();
}

bool fromText (const juce::String& text, Features& f)
{
    for (const auto& line : juce::StringArray::fromLines (text))
    {
        auto tokens = juce::StringArray::fromTokens (line, " ", "");
        if (tokens.isEmpty() || line.startsWith ("#"))
            continue;
        std::vector<double>* target = tokens[0] == "left" ? &f.levelsLeft
                                      : tokens[0] == "right" ? &f.levelsRight
                                      : tokens[0] == "bands" ? &f.bandsDb
                                                              : nullptr;
        if (target != nullptr)
            for (int i = 1; i < tokens.size(); ++i)
                target->push_back (tokens[i].getDoubleValue());
    }
    return ! f.levelsLeft.empty() && ! f.bandsDb.empty();
}

bool shouldWrite (const std::string& name)
{
    const char* asked = std::getenv ("VELMORA_WRITE_REFERENCE_RENDERS");
    if (asked == nullptr)
        return false;
    const juce::String list (asked);
    return list == "all" || juce::StringArray::fromTokens (list, ",", "").contains (juce::String (name));
}

void compareLevels (const std::vector<double>& reference, const std::vector<double>& now, const char* channel)
{
    ASSERT_EQ (reference.size(), now.size()) << channel;
    for (size_t i = 0; i < now.size(); ++i)
        if (reference[i] > kLevelFloorDb)
            EXPECT_NEAR (now[i], reference[i], kLevelToleranceDb) << channel << " window " << i;
        else
            EXPECT_LT (now[i], -60.0) << channel << " window " << i << " (reference " << reference[i] << " dB)";
}

void compareBands (const std::vector<double>& reference, const std::vector<double>& now)
{
    ASSERT_EQ (reference.size(), now.size());
    const double loudest = *std::max_element (reference.begin(), reference.end());
    for (size_t b = 0; b < now.size(); ++b)
        if (reference[b] > loudest - kBandRangeDb)
            EXPECT_NEAR (now[b], reference[b], kBandToleranceDb) << "band " << b;
        else
            EXPECT_LT (now[b], reference[b] + kQuietBandRiseDb) << "quiet band " << b;
}

class ReferenceRenders : public testing::TestWithParam<Case>
{
};
} // namespace

TEST_P (ReferenceRenders, MatchTheStoredLevelsAndSpectrum)
{
    const auto& c = GetParam();
    const auto rendered = [&] {
        const juce::ScopedNoDenormals noDenormals;
        // The generator the engines and effects share, as the program starts it: a render must not
        // depend on what ran before it.
        Random::setStateForTesting (33u);
        return c.render();
    }();
    ASSERT_TRUE (test::allFinite (rendered.left) && test::allFinite (rendered.right));
    test::writeWav ("reference-renders", c.name + ".wav", { rendered.left, rendered.right }, rendered.rate);
    const auto features = measure (rendered);
    const auto file = referenceFile (c.name);
    if (shouldWrite (c.name))
    {
        file.getParentDirectory().createDirectory();
        ASSERT_TRUE (file.replaceWithText (toText (c.name, rendered, features)));
        GTEST_SKIP() << "wrote " << file.getFullPathName();
    }
    Features reference;
    ASSERT_TRUE (fromText (file.loadFileAsString(), reference)) << "no reference in " << file.getFullPathName();
    // A render that fell silent would pass the quiet-window rule everywhere.
    ASSERT_GT (*std::max_element (reference.levelsLeft.begin(), reference.levelsLeft.end()), -50.0);
    compareLevels (reference.levelsLeft, features.levelsLeft, "left");
    compareLevels (reference.levelsRight, features.levelsRight, "right");
    compareBands (reference.bandsDb, features.bandsDb);
}

INSTANTIATE_TEST_SUITE_P (EveryEngineModelFilterAndStage, ReferenceRenders, testing::ValuesIn (allCases()),
                          [] (const testing::TestParamInfo<Case>& info) {
                              std::string name;
                              for (char ch : info.param.name)
                                  name += std::isalnum ((unsigned char) ch) ? ch : '_';
                              return name;
                          });
} // namespace referenceRendersTest
} // namespace velmora
