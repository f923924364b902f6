#include "processor/InstrumentPlaying.h"
#include "engine/dsp/Random.h"
#include "engine/models/ModelInfo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

// How loud each model of the "SUPER" engine plays at default settings, through the whole
// instrument: a user who steps through the models should not find one of them all but silent.
namespace velmoraProcessorModelLevelsTest
{
struct Level
{
    double rmsDb = 0.0, peakDb = 0.0;
};

double decibels (double x) { return 20.0 * std::log10 (std::max (x, 1e-12)); }

// The starting song's first stroke (its first chord strummed down, half a second at 120 bpm before
// the next one) with every other setting at its default.
Level firstStroke (int model)
{
    velmora::Random::setStateForTesting (velmora::Random::kInitialState);
    auto processor = velmora::test::playingInstrument (48000.0, 512, 1.0f, (float) model);
    const auto out = velmora::test::renderBlocks (*processor, 24000, 512);
    velmora::test::Signal both (out[0]);
    both.insert (both.end(), out[1].begin(), out[1].end());
    return { decibels (velmora::test::rms (both)), decibels (velmora::test::peak (both)) };
}

// Level is a model's peak over the stroke, beside the tonal models' median: every engine writes
// about full scale and the model's gain sets its peak. Loudness at equal peak follows the timbre
// (a thin, spiky wave is quieter than a saw: "Table" at its default place blends four such waves),
// so the RMS band of a tonal model is wider. Models without a held tone keep wider bands of their
// own, for the reason given beside them: they are only kept clear of silence and of the ceiling.
struct Band
{
    double peakLow, peakHigh, rmsLow, rmsHigh; // dB from the tonal median
    const char* reason;
};
constexpr Band tonal { -3.0, 3.0, -9.0, 6.0, "" };
Band bandOf (int model)
{
    switch (model)
    {
        case 12: return { -15.0, 3.0, -24.0, 6.0, "noise filtered to the note: no tone to match" };
        case 13: return { -15.0, 3.0, -24.0, 6.0, "sparse dust: a crackle, not a tone" };
        case 14:
        case 15:
        case 16: return { -9.0, 3.0, -24.0, 6.0, "struck: loud at the strike, then decaying within the stroke" };
        default: return tonal;
    }
}

double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    const size_t h = values.size() / 2;
    return values.size() % 2 == 1 ? values[h] : 0.5 * (values[h - 1] + values[h]);
}

TEST (VelmoraProcessorModelLevels, EveryModelPlaysTheFirstStrokeNearTheTonalModelsLevel)
{
    SKIP_IN_MIDI_EDITION();
    std::vector<Level> levels;
    std::vector<double> tonalPeaks, tonalRms;
    for (int m = 0; m < velmora::kModelCount; ++m)
    {
        levels.push_back (firstStroke (m));
        if (*bandOf (m).reason == 0)
        {
            tonalPeaks.push_back (levels.back().peakDb);
            tonalRms.push_back (levels.back().rmsDb);
        }
    }
    const double peakMedian = median (tonalPeaks), rmsMedian = median (tonalRms);

    std::string table = "model       peak dB  from median  rms dB  from median\n";
    for (int m = 0; m < velmora::kModelCount; ++m)
    {
        const auto& level = levels[(size_t) m];
        const auto band = bandOf (m);
        const char* name = velmora::kModelTable[(size_t) m].name;
        char line[200];
        std::snprintf (line, sizeof line, "%-11s %7.1f  %+6.1f       %6.1f  %+6.1f   %s\n", name, level.peakDb,
                       level.peakDb - peakMedian, level.rmsDb, level.rmsDb - rmsMedian, band.reason);
        table += line;
        EXPECT_GE (level.peakDb - peakMedian, band.peakLow) << name;
        EXPECT_LE (level.peakDb - peakMedian, band.peakHigh) << name;
        EXPECT_GE (level.rmsDb - rmsMedian, band.rmsLow) << name;
        EXPECT_LE (level.rmsDb - rmsMedian, band.rmsHigh) << name;
    }
    std::printf ("%s", table.c_str());
}
} // namespace velmoraProcessorModelLevelsTest
