// The chord, phase, filter and terrain models in tune through the voice across the keyboard.
#include "engine/models/MacroOscillatorVoice.h"
#include "support/VoiceTestKit.h"

#include <gtest/gtest.h>

namespace velmora
{
namespace
{
TEST (ModelPitch, AnalogLpPhaseTerrainStringsAndChipPlayTheirNoteWithinThreeCentsFromNote24To108)
{
    // Strings' lowest partial (chord 0) lies an octave below the note at 0.998 of the engine's
    // pitch; the Chip's root voice at timbre 0.5 plays an octave above the engine's note, which
    // the voice has lowered by an octave. Chord 0 detunes its unisons a little, so the chord
    // models beat slowly and their level at the pitch depends on where the beat is.
    struct Case
    {
        int model;
        float harmonics, timbre, morph;
        double factor;
    };
    const Case cases[] = {
        { 1, 0.5f, 1.0f, 0.25f, 1.0 }, // Analog LP: a saw through the open filter
        { 3, 0.5f, 0.0f, 0.0f, 1.0 },  // Phase: cosines
        { 8, 0.5f, 0.5f, 0.5f, 1.0 },  // Terrain
        { 9, 0.0f, 0.5f, 0.0f, 0.998 },
        { 10, 0.0f, 0.5f, 0.5f, 2.0 },
    };
    for (const auto& c : cases)
        for (float note : { 24.0f, 31.0f, 36.0f, 48.0f, 60.0f, 69.0f, 72.0f, 84.0f, 96.0f, 103.0f, 108.0f })
        {
            // Low notes need more cycles.
            const int samples = note < 48.0f ? 48000 : 12000;
            const auto out = test::playSteady ({ c.model, c.harmonics, c.timbre, c.morph, note }, samples);
            const double expected = c.factor * test::expectedFundamentalHz (c.model, note);
            const double measured = test::estimatePitchHz (out, 48000.0, expected * 0.97, expected * 1.03);
            EXPECT_NEAR (test::centsBetween (measured, expected), 0.0, 3.0) << "model " << c.model << " note " << note;
            EXPECT_GT (test::amplitudeAt (out, 48000.0, expected), 0.01) << "model " << c.model << " note " << note;
        }
    EXPECT_NEAR (0.998 * test::expectedFundamentalHz (9, 69.0f), 219.95, 0.1);
    EXPECT_NEAR (2.0 * test::expectedFundamentalHz (10, 69.0f), 440.0, 0.1);
}
} // namespace
} // namespace velmora
