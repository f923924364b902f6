/*
 * Renders every LCD screen in several states under two colour schemes, chosen by the test
 * parameter, where 0 is named dark and 4 light. Each state is painted at twice its size and saved
 * as its own PNG. It must show more than 20 distinct colours on a sampling grid, and it is tiled
 * into one sheet that TearDown saves after the scheme has been reset. State is set through the
 * fixture's set and setLive helpers, and by mouse events sent straight to the screens.
 */
#include "gui/look/EngineLcd.h"
#include "gui/look/EnvLcd.h"
#include "gui/look/FilterLcd.h"
#include "gui/look/MotionLcd.h"
#include "gui/look/NoiseLcd.h"
#include "gui/look/OscEnvLcd.h"
#include "gui/look/Palette.h"

#include "LcdTestSupport.h"
#include "gui/editors/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

using namespace velmora;
using test::mouseAt;

namespace
{
// Pictures of every screen in its states, in a dark and a light scheme, to be looked at; each
// sheet is also checked for drawing more than a flat screen.
struct LcdGallery : test::LcdFixture, ::testing::WithParamInterface<int>
{
    // The screens are built in the test body, which runs after SetUp, so they are created under
    // the chosen scheme.
    void SetUp() override { scheme::applyScheme (GetParam()); }
    void TearDown() override
    {
        // Scheme 0 is restored, so later tests do not inherit the light scheme.
        scheme::applyScheme (0);
        const auto file = std::string ("lcd-screens-") + (GetParam() == 0 ? "dark" : "light") + ".png";
        test::savePng ("lcd-gallery", file, sheet);
    }

    void add (const std::string& what, juce::Component& screen)
    {
        // Painted at scale 2, so a 320 × 96 engine screen becomes a 640 × 192 image.
        const auto image = test::paintToImage (screen, 2.0f);
        std::set<juce::uint32> colours;
        // Every second pixel in both directions is sampled, a quarter of the image.
        for (int y = 0; y < image.getHeight(); y += 2)
            for (int x = 0; x < image.getWidth(); x += 2)
                colours.insert (image.getPixelAt (x, y).getARGB());
        // A flat or barely drawn screen would give only a few distinct colours.
        EXPECT_GT (colours.size(), 20u) << what;
        test::savePng ("lcd-gallery", what + (GetParam() == 0 ? "-dark.png" : "-light.png"), image);

        // Row wrap on the 1650-pixel-wide sheet. After two engine images at x = 0 and x = 648, x
        // is 1296. The 536-pixel filter image would end at 1832, so it starts a new row at y = 192
        // + 8 = 200.
        if (x + image.getWidth() > sheet.getWidth())
            x = 0, y = rowBottom + 8, rowBottom = y;
        juce::Graphics g (sheet);
        g.drawImageAt (image, x, y);
        x += image.getWidth() + 8;
        rowBottom = std::max (rowBottom, y + image.getHeight());
    }

    // An opaque RGB sheet, cleared at creation, that the images are tiled onto with 8-pixel gaps.
    juce::Image sheet{juce::Image::RGB, 1650, 1900, true};
    int x = 0, y = 0, rowBottom = 0;
};

TEST_P (LcdGallery, EveryScreenInItsStates)
{
    lcd::EngineLcd engine (host.state);
    engine.setBounds (0, 0, 320, 96);
    set ("engine", 0.0f);
    set ("dx_bright", 60.0f);
    engine.carrierMask = 0b000101;
    add ("engine-fm", engine);
    set ("engine", 1.0f);
    set ("mi_model", 5.0f);
    // Fills count samples with two sines, which repeat every 96 samples. The peak stays below
    // 0.75.
    engine.waveformSource = [] (float* buffer, int count)
    {
        for (int i = 0; i < count; ++i)
        {
            const float t = (float) i / 96.0f * juce::MathConstants<float>::twoPi;
            buffer[i] = 0.5f * std::sin (t + 0.7f) + 0.25f * std::sin (3.0f * t);
        }
    };
    add ("engine-super", engine);

    lcd::FilterLcd filter (host.state, "cutoff", "res");
    filter.setBounds (0, 0, 268, 150);
    add ("filter", filter);
    // Live modulation on cutoff and res gives the modulated picture beside the plain one drawn
    // above.
    filter.modulationGetter = getter();
    set ("res", 70.0f);
    setLive ("cutoff", 0.35f);
    setLive ("res", 0.9f);
    set ("filter_type", 2.0f);
    add ("filter-modulated", filter);

    lcd::EnvLcd env (host.state);
    env.setBounds (0, 0, 268, 150);
    set ("release", 600.0f);
    set ("curve", 100.0f);
    add ("envelopes", env);
    // Drags node (0, 1) 20 pixels right and 25 down, then hovers node (1, 2), so one picture shows
    // both a drag and a hover.
    env.mouseDown (mouseAt (env, env.nodeForTesting (0, 1).getCentre()));
    env.mouseDrag (mouseAt (env, env.nodeForTesting (0, 1).getCentre() + juce::Point<float> (20.0f, 25.0f)));
    env.mouseMove (mouseAt (env, env.nodeForTesting (1, 2).getCentre(), {}));
    add ("envelopes-dragged", env);
    // The button is released only after the picture is taken, which ends the drag.
    env.mouseUp (mouseAt (env, {0.0f, 0.0f}));

    lcd::OscEnvLcd osc (host.state, "OSC A", "osc_a_attack", "osc_a_decay", "osc_a_sustain", "osc_a_release", scheme::Palette::lime);
    osc.setBounds (0, 0, 268, 150);
    // Per-string values for strings 1 to 6: attack 40·n² ms (40, 160, … 1440), release 500·n ms
    // and sustain 15·n.
    for (int n = 1; n <= 6; ++n)
    {
        const juce::String s (n);
        set ("osc_a_attack_s" + s, 40.0f * (float) n * (float) n);
        set ("osc_a_release_s" + s, 500.0f * (float) n);
        set ("osc_a_sustain_s" + s, 15.0f * (float) n);
    }
    // The screen is switched onto string 2's parameters, with its own colour and title.
    osc.setParameters ("osc_a_attack_s2", "osc_a_decay_s2", "osc_a_sustain_s2", "osc_a_release_s2", juce::Colour (0xff4cc3ff),
                       "OSC A  -  STRING 2");
    // Two ghost envelopes, the shared OSC A one and string 5, are drawn beside the live one.
    osc.ghostEnvelopes.add ({"osc_a_attack", "osc_a_decay", "osc_a_sustain", "osc_a_release", scheme::Palette::lime});
    osc.ghostEnvelopes.add ({"osc_a_attack_s5", "osc_a_decay_s5", "osc_a_sustain_s5", "osc_a_release_s5", juce::Colour (0xffff7a59)});
    test::paintToImage (osc);
    osc.mouseMove (mouseAt (osc, osc.nodeForTesting (1).getCentre(), {}));
    add ("osc-envelope-ghosts", osc);

    // The motion screen takes the shared division names and beat lengths, and reads tempo from
    // "bpm".
    lcd::MotionLcd motion (host.state, kSyncDivisionNames.data(), kSyncBeats.data(), "bpm");
    motion.setBounds (0, 0, 268, 150);
    set ("lfo1_sync", 3.0f);
    set ("lfo2_shape", 1.0f);
    set ("lfo2_rate", 0.7f);
    set ("tide_shape", 80.0f);
    add ("motion-stopped", motion);
    // These callbacks make the screen show a playing transport at beat 3.3, with a route summary
    // line.
    motion.isPlaying = [] { return true; };
    motion.beatPosition = [] { return 3.3; };
    motion.routeSummary = [] { return juce::String ("LFO 1 > cutoff +40 %   TIDE > res -20 %"); };
    motion.mouseMove (mouseAt (motion, motion.nodeForTesting (2).getCentre(), {}));
    add ("motion-playing", motion);

    lcd::NoiseLcd noise (host.state, "noise_type", "noise_level", "noise_tone", "noise_focus", "noise_decay", "noise_on");
    noise.setBounds (0, 0, 238, 254);
    set ("noise_on", 1.0f);
    set ("noise_level", 40.0f);
    set ("noise_tone", 2500.0f);
    set ("noise_focus", 60.0f);
    set ("noise_decay", 400.0f);
    test::paintToImage (noise);
    noise.mouseMove (mouseAt (noise, noise.nodeCentreForTesting (0), {}));
    add ("noise-pink-hover", noise);
    // Leaving the screen clears the hover before the next state is drawn.
    noise.mouseExit (mouseAt (noise, {0.0f, 0.0f}, {}));
    set ("noise_type", 5.0f);
    set ("noise_decay", 5000.0f);
    add ("noise-crackle-hold", noise);
    set ("noise_type", 2.0f);
    set ("noise_decay", 900.0f);
    test::paintToImage (noise);
    // Drags node 1 by 30 pixels left and 40 down, and releases only after the picture is taken.
    noise.mouseDown (mouseAt (noise, noise.nodeCentreForTesting (1)));
    noise.mouseDrag (mouseAt (noise, noise.nodeCentreForTesting (1) + juce::Point<float> (-30.0f, 40.0f)));
    add ("noise-brown-dragged", noise);
    noise.mouseUp (mouseAt (noise, {0.0f, 0.0f}));
}

// Runs the gallery once for scheme 0 and once for scheme 4.
INSTANTIATE_TEST_SUITE_P (Schemes, LcdGallery, ::testing::Values (0, 4));
} // namespace
