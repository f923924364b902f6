/*
 * Times the synth's LCD screens, both painting and idle ticking. Synth wraps a LayoutHost of the
 * instrument edition and sets a few noise and LFO values before any screen exists. makeScreen
 * builds a screen by enum value over the host's state, choosing the engine first for the two
 * engine screens. lcdPaint paints one frame into an image sized by the display scale. lcdIdleTick
 * times one timer tick across six screens.
 */
#include <benchmark/benchmark.h>

#include "../tests/support/LayoutHost.h"
#include "gui/look/EngineLcd.h"
#include "gui/look/EnvLcd.h"
#include "gui/look/FilterLcd.h"
#include "gui/look/MotionLcd.h"
#include "gui/look/NoiseLcd.h"
#include "gui/look/OscEnvLcd.h"
#include "gui/look/Palette.h"

#include <cmath>
#include <memory>

namespace
{
using namespace velmora;

void ensureGui()
{
    // A static local, so the GUI is set up once and shared by every benchmark.
    static juce::ScopedJuceInitialiser_GUI gui;
}

struct Synth
{
    // The GUI must exist before the host and screens are used. The noise values are set here so
    // the noise screen has a live sound to draw.
    Synth()
    {
        ensureGui();
        set ("noise_on", 1.0f);
        set ("noise_level", 40.0f);
        set ("noise_decay", 600.0f);
        set ("lfo1_sync", 3.0f);
    }
    // Converts the plain value to the parameter's 0–1 range before setting it, so callers pass
    // values in the parameter's own units.
    void set (const juce::String& id, float plain)
    {
        auto& p = host.parameter (id);
        p.setValueNotifyingHost (p.convertTo0to1 (plain));
    }
    test::LayoutHost host{Edition::instrument};
};

// The values run from 0 to 6 in this order and are passed to the benchmarks as their first
// argument.
enum Screen
{
    engineFm,
    engineSuper,
    filter,
    envelopes,
    oscEnvelope,
    motion,
    noise
};

std::unique_ptr<lcd::LcdBase> makeScreen (Synth& synth, int which)
{
    auto& state = synth.host.state;
    switch (which)
    {
        case engineFm:
        case engineSuper:
        {
            synth.set ("engine", which == engineSuper ? 1.0f : 0.0f);
            auto screen = std::make_unique<lcd::EngineLcd> (state);
            // A fixed sine of amplitude 0.6, repeating about every 2π / 0.07 ≈ 90 samples, stands
            // in for the engine's waveform.
            screen->waveformSource = [] (float* buffer, int count)
            {
                for (int i = 0; i < count; ++i)
                    buffer[i] = std::sin ((float) i * 0.07f) * 0.6f;
            };
            screen->setSize (320, 96);
            return screen;
        }
        // Filter, envelope and motion screens get no size here; lcdPaint gives them 268 × 150.
        case filter: return std::make_unique<lcd::FilterLcd> (state, "cutoff", "res");
        case envelopes: return std::make_unique<lcd::EnvLcd> (state);
        case oscEnvelope:
        {
            auto screen = std::make_unique<lcd::OscEnvLcd> (state, "OSC A", "osc_a_attack_s1", "osc_a_decay_s1", "osc_a_sustain_s1",
                                                            "osc_a_release_s1", scheme::Palette::lime);
            // Adds five ghost envelopes, for slots 2 to 6, drawn in a second colour behind the
            // first slot's envelope.
            for (int m = 2; m <= 6; ++m)
            {
                const juce::String s (m);
                screen->ghostEnvelopes.add ({"osc_a_attack_s" + s, "osc_a_decay_s" + s, "osc_a_sustain_s" + s, "osc_a_release_s" + s,
                                             scheme::Palette::purpleLight});
            }
            return screen;
        }
        case motion: return std::make_unique<lcd::MotionLcd> (state, kSyncDivisionNames.data(), kSyncBeats.data(), "bpm");
        default:
        {
            auto screen = std::make_unique<lcd::NoiseLcd> (state, "noise_type", "noise_level", "noise_tone", "noise_focus", "noise_decay",
                                                           "noise_on");
            screen->setSize (238, 254);
            return screen;
        }
    }
}

// One frame of a screen at its editor size (range 0 the screen, range 1 the display scale).
void lcdPaint (benchmark::State& state)
{
    Synth synth;
    auto screen = makeScreen (synth, (int) state.range (0));
    // A width of zero means makeScreen left the screen unsized.
    if (screen->getWidth() == 0)
        screen->setSize (268, 150);
    const float scale = (float) state.range (1);
    // The image is the screen's size times the scale; at scale 2 the engine screen gives 640 ×
    // 192.
    juce::Image image (juce::Image::ARGB, (int) (screen->getWidth() * scale), (int) (screen->getHeight() * scale), true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        // The scale transform lets the screen paint in its own units while filling the larger
        // image.
        g.addTransform (juce::AffineTransform::scale (scale));
        screen->paint (g);
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    }
}
// 7 screens × 2 scales give 14 runs.
BENCHMARK (lcdPaint)->ArgsProduct ({{engineFm, engineSuper, filter, envelopes, oscEnvelope, motion, noise}, {1, 2}})->Unit (benchmark::kMillisecond);

// One idle timer tick of all six screens (FM engine, nothing moving): only the motion screen asks
// for a repaint, which stays pending here as no window shows it.
void lcdIdleTick (benchmark::State& state)
{
    Synth synth;
    std::vector<std::unique_ptr<lcd::LcdBase>> screens;
    for (int which : {engineFm, filter, envelopes, oscEnvelope, motion, noise})
        screens.push_back (makeScreen (synth, which));
    // One untimed tick first, so the timed loop sees only the ticks that follow it.
    for (auto& screen : screens)
        screen->timerCallback();
    for (auto _ : state)
        for (auto& screen : screens)
            screen->timerCallback();
}
BENCHMARK (lcdIdleTick)->Unit (benchmark::kMicrosecond);
} // namespace
