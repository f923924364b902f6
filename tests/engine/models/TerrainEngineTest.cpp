/*
 * Checks the terrain model, number 8: the stored terrain tables against pinned heights and
 * periodic rows, and that heights stay finite and within -1..1 even off the -1..1 square. It also
 * checks that harmonics selects and blends terrains, that timbre widens the spectrum, that morph 0
 * confines the output to the heights along the x = -1 edge, and that the rotating point stays near
 * the unit circle under pitch jumps. Some tests call TerrainEngine::height directly; others render
 * the whole voice through playTerrain, or drive the engine through EngineRig in 24-sample blocks
 * and read pointX and pointY between blocks. The last test writes each terrain as a PNG.
 */
#include "engine/dsp/Pitch.h"
#include "engine/models/MacroOscillatorVoice.h"
#include "engine/models/TerrainEngine.h"
#include "engine/models/TerrainTables.h"
#include "support/VoiceTestKit.h"

#include <juce_graphics/juce_graphics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace velmora
{
namespace terrainEngineTest
{
namespace
{
constexpr int kTerrain = 8;
constexpr double kRate = 48000.0;

test::Signal playTerrain (float note, float harmonics, float timbre, float morph, int samples = 24000)
{
    return test::playSteady ({ kTerrain, harmonics, timbre, morph, note }, samples);
}

TEST (Terrain, StoredTerrainsPassTheirPinnedHeightsAndStayInsideTheRange)
{
    // Heights x 1024 at rows 0, 16, 32, 63 and columns 0, 32, 64, 96, for terrains 7, 6, 5.
    const int pinnedRows[] = { 0, 16, 32, 63 };
    const int pinned[3][4][4] = {
        { { -150, 1013, 150, -1013 }, { -968, 283, 968, -283 }, { -574, 42, -511, -381 }, { -1024, 483, -1024, 483 } },
        { { -469, 1024, 277, -1006 }, { -131, 127, -391, -131 }, { -10, -515, -17, -101 }, { 0, 1, 0, 0 } },
        { { -506, -75, 69, 100 }, { -153, 1014, 153, -1014 }, { -764, -385, 68, 3 }, { -863, 863, -863, 863 } },
    };
    for (int table = 0; table < kStoredTerrainCount; ++table)
    {
        // Table 0 holds terrain 7, table 1 terrain 6 and table 2 terrain 5, which is why the
        // pinned rows are listed in that order.
        const int terrain = 7 - table;
        for (int k = 0; k < 4; ++k)
            for (int column = 0; column < 4; ++column)
            {
                // The grid point (row, 32 column) lies at x = row / 31.5 - 1, y = column / 2 - 1.
                const float x = (float) pinnedRows[k] / 31.5f - 1.0f;
                const float y = (float) column * 0.5f - 1.0f;
                // Comparing after scaling by 1024 with a tolerance of 0.05 allows an error of
                // about 0.00005 in height; row 63 lies at x = 1, row 0 at x = -1, and columns 0 to
                // 3 lie at y = -1, -0.5, 0 and 0.5.
                EXPECT_NEAR (TerrainEngine::height (terrain, x, y) * 1024.0f, (float) pinned[table][k][column], 0.05f)
                    << "terrain " << terrain << " row " << pinnedRows[k] << " column " << 32 * column;
            }
        for (int row = 0; row < kTerrainRows; ++row)
        {
            // Entries 128 to 131 of each row repeat entries 0 to 3, so a read that runs past
            // column 127 wraps around in y; adjacent entries may differ by no more than 1024.
            const auto* sums = kTerrainTables[table][row];
            for (int c = 0; c < 4; ++c)
                EXPECT_EQ (sums[128 + c], sums[c]) << "periodic rows: terrain " << terrain << " row " << row;
            for (int c = 0; c < kTerrainColumns - 1; ++c)
                ASSERT_LE (std::abs (sums[c + 1] - sums[c]), 1024) << terrain << " " << row << " " << c;
        }
    }
}

TEST (Terrain, EveryTerrainIsFiniteAndBoundedEvenWherePitchJumpsPushThePathOutside)
{
    // Inside -1..1 the heights lie in -1..1; a path pushed out to 1.5 reads the nearest edge.
    for (int t = 0; t < TerrainEngine::kTerrainCount; ++t)
        for (float x = -1.5f; x <= 1.5f; x += 0.01f)
            for (float y = -1.5f; y <= 1.5f; y += 0.01f)
            {
                const float h = TerrainEngine::height (t, x, y);
                ASSERT_TRUE (std::isfinite (h)) << t << " " << x << " " << y;
                ASSERT_LE (std::abs (h), 1.0001f) << t << " " << x << " " << y;
            }
}

TEST (Terrain, HarmonicsWalksTheTerrainsAndStopsOnTheLast)
{
    const float note = 50.0f;
    // 1.05 * 0.9524 is just above 1, so the scaled harmonics clamps there and any higher setting
    // gives identical samples.
    const auto last = playTerrain (note, 0.9524f, 0.6f, 0.4f);
    EXPECT_EQ (playTerrain (note, 1.0f, 0.6f, 0.4f), last) << "past 0.9524 only terrain 7 is read";

    // Each terrain is its own sound: spectra at the terrains' centres differ.
    const double f0 = test::expectedFundamentalHz (kTerrain, note);
    std::vector<std::vector<double>> spectra;
    for (int t = 0; t < TerrainEngine::kTerrainCount; ++t)
    {
        // t / (6.9999 * 1.05), scaled back by 1.05 and 6.9999, gives exactly t, the centre of
        // terrain t with no blend into the next.
        const float harmonics = (float) t / (6.9999f * 1.05f);
        const auto out = playTerrain (note, harmonics, 0.6f, 0.4f);
        EXPECT_GT (test::rms (out), 0.02) << t;
        spectra.push_back (test::harmonicAmplitudes (out, kRate, f0, 12));
    }
    for (int t = 1; t < TerrainEngine::kTerrainCount; ++t)
    {
        double difference = 0.0;
        for (size_t h = 0; h < spectra[(size_t) t].size(); ++h)
            difference += std::abs (spectra[(size_t) t][h] - spectra[(size_t) t - 1][h]);
        // The sum of absolute amplitude differences over the first 12 harmonics must exceed 0.02
        // for each neighbouring pair of terrains.
        EXPECT_GT (difference, 0.02) << "terrains " << t - 1 << " and " << t;
    }
}

TEST (Terrain, TimbreGrowsThePathFromNearlyASineToARichTone)
{
    const float note = 48.0f;
    const double f0 = test::expectedFundamentalHz (kTerrain, note);
    std::vector<double> meanHarmonic;
    for (float timbre : { 0.0f, 0.5f, 1.0f })
    {
        const auto partials = test::harmonicAmplitudes (playTerrain (note, 0.5f, timbre, 0.5f), kRate, f0, 24);
        meanHarmonic.push_back (test::meanHarmonicNumber (partials));
        std::printf ("Terrain timbre %.1f: mean harmonic %.2f\n", timbre, meanHarmonic.back());
    }
    EXPECT_LT (meanHarmonic[0], 1.1) << "a small path reads an almost flat patch: nearly a sine";
    // Each step of timbre must raise the mean harmonic number, by 30% from 0 to 0.5 and by 10%
    // from 0.5 to 1.
    EXPECT_GT (meanHarmonic[1], meanHarmonic[0] * 1.3);
    EXPECT_GT (meanHarmonic[2], meanHarmonic[1] * 1.1);
}

TEST (Terrain, MorphZeroReadsOnlyTheTerrainsLeftEdge)
{
    // At morph 0 every path sample reads x = -1, so the output can only take heights of that
    // edge; elsewhere on the terrain the same settings reach well beyond them.
    for (float harmonics : { 0.0f, 0.3f, 1.0f })
    {
        // Mirrors the terrain choice the test expects of the voice: scaled = 6.9999 * min(1, 1.05
        // * harmonics), with t its whole part capped at 6 so that t + 1 stays a terrain. For
        // harmonics 0.3 this gives 2.205, so t is 2 and the blend is about 0.205.
        const int t = std::min (6, (int) (6.9999f * std::min (1.0f, 1.05f * harmonics)));
        const float blend = 6.9999f * std::min (1.0f, 1.05f * harmonics) - (float) t;
        float low = 1.0f, high = -1.0f;
        for (float y = -1.0f; y <= 1.0f; y += 0.001f)
        {
            const float a = TerrainEngine::height (t, -1.0f, y);
            const float h = a + (TerrainEngine::height (t + 1, -1.0f, y) - a) * blend;
            low = std::min (low, h);
            high = std::max (high, h);
        }
        const auto out = playTerrain (47.0f, harmonics, 1.0f, 0.0f, 12000);
        const auto [minimum, maximum] = std::minmax_element (out.begin(), out.end());
        // The voice's gain and its cubic resampler's small overshoot.
        const float gain = 0.5f;
        EXPECT_GE (*minimum, gain * low - 0.01f) << harmonics;
        EXPECT_LE (*maximum, gain * high + 0.01f) << harmonics;
        // The spread must exceed 0.05, so bounds that hold only because the output is flat do not
        // pass.
        EXPECT_GT (*maximum - *minimum, 0.05f) << harmonics;
    }
}

TEST (Terrain, TheRotatingPointStaysNearTheUnitCircleThroughPitchJumps)
{
    TerrainEngine engine;
    test::EngineRig rig (engine);
    ModelParams params;
    params.timbre = 1.0f;
    params.morph = 1.0f;
    params.harmonics = 1.0f;
    for (int block = 0; block < 4000; ++block)
    {
        // The note swings between 0 and 127 on every block, and every seventh block jumps to 60.3
        // instead, the harshest pitch changes the path can meet.
        params.note = block % 2 == 0 ? 0.0f : 127.0f;
        if (block % 7 == 3)
            params.note = 60.3f;
        // The radius is checked before each render, so the first check sees the point as the
        // engine starts, before any block has run.
        const float r = std::hypot (engine.pointX(), engine.pointY());
        ASSERT_GT (r, 0.7f) << block;
        ASSERT_LT (r, 1.42f) << block;
        const auto out = rig.render (params, 24);
        ASSERT_TRUE (test::allFinite (out.out) && test::allFinite (out.aux)) << block;
    }
}

TEST (Terrain, StoredTerrainsAsPictures)
{
    // Each terrain as a 256 x 256 picture of x (across) and y (down) over -1..1: grey is 0.
    const juce::File folder (test::outputFolder ("terrains"));
    for (int t = 0; t < TerrainEngine::kTerrainCount; ++t)
    {
        juce::Image picture (juce::Image::RGB, 256, 256, false);
        double sum = 0.0;
        for (int py = 0; py < 256; ++py)
            for (int px = 0; px < 256; ++px)
            {
                // Pixel 0 maps to -1 and pixel 255 to 1; the level rounds 127.5 + 127.5 * h, so -1
                // gives black, 1 gives white and 0 gives 128.
                const float h = TerrainEngine::height (t, px / 127.5f - 1.0f, py / 127.5f - 1.0f);
                sum += h;
                const auto level = (juce::uint8) std::clamp ((int) std::lround (127.5f + 127.5f * h), 0, 255);
                picture.setPixelAt (px, py, juce::Colour (level, level, level));
            }
        const auto file = folder.getChildFile ("terrain" + juce::String (t) + ".png");
        // JUCE's FileOutputStream appends to an existing file, so the old picture is removed
        // before the new PNG is written.
        file.deleteFile();
        juce::FileOutputStream stream (file);
        ASSERT_TRUE (stream.openedOk());
        ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, stream));
        std::printf ("terrain %d: mean height %.3f\n", t, sum / (256.0 * 256.0));
    }
}
} // namespace
} // namespace terrainEngineTest
} // namespace velmora
