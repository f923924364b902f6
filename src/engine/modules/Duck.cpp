/*
 * Multiplies a stereo chunk by a gain that dips toward 1 - depth * envelope. In Beat mode the
 * envelope comes from the host's beat position within each division. In Hits mode it comes from a
 * counter that each onset restarts. The depth glides over 10 ms and the gain over 1.5 ms; both are
 * kept between calls.
 */
#include "engine/modules/Duck.h"

#include "engine/dsp/Sanitize.h"

#include <algorithm>
#include <cmath>

namespace velmora
{
void Duck::prepare (double rate) noexcept
{
    sampleRate = rate > 1.0 ? rate : 48000.0;
    reset();
}

void Duck::reset() noexcept
{
    depthLevel = 0.0f;
    gain = 1.0f;
    counter = -1;
}

void Duck::process (float* left, float* right, int n, bool on, int follow, double ppq, bool playing, double bpm,
                    float beats, float depth, float releaseMs, float curve, const int* onsets, int onsetCount) noexcept
{
    if (n < 1)
        return;
    const bool hits = follow == kHits;
    double p = std::isfinite (ppq) ? ppq : 0.0;
    const double division = beats > 0.001f && std::isfinite (beats) ? (double) beats : 1.0;
    const double release = std::max (5.0, clampFinite ((double) releaseMs, 5.0, 1.0e6)) * 0.001;
    const double tempo = bpm > 1.0 && std::isfinite (bpm) ? bpm : 120.0;
    // The dip's share of a division: at 120 bpm, a 250 ms release and a 1-beat division it is 0.5,
    // clamped to 0.02..1.
    const double window = std::clamp (tempo * release / 60.0 / division, 0.02, 1.0);
    // Beat mode needs the transport playing; Hits mode dips whether or not it plays.
    const float depthTarget = on && (playing || hits) ? clampFinite (depth, 0.0f, 1.0f) : 0.0f;
    const auto depthPole = (float) std::exp (-1.0 / (sampleRate * 0.01));
    const auto gainPole = (float) std::exp (-1.0 / (sampleRate * 0.0015));
    const float power = 0.5f + 3.5f * clampFinite (curve, 0.0f, 1.0f);
    const double step = tempo / 60.0 / sampleRate;

    // Hits envelope: 8 ms of silence, a 6 ms linear rise, then the release. The counter is -1 when
    // idle and -2 once a dip has finished.
    const int preDelay = (int) (0.008 * sampleRate);
    const int attack = std::max (1, (int) (0.006 * sampleRate));
    const int releaseSamples = std::max (1, (int) (sampleRate * release));
    // At most 16 onsets are read; several at the same offset restart the counter only once.
    const int count = onsets != nullptr ? std::clamp (onsetCount, 0, 16) : 0;
    int nextOnset = 0;

    for (int j = 0; j < n; ++j)
    {
        depthLevel = depthTarget + (depthLevel - depthTarget) * depthPole;
        float envelope = 0.0f;
        if (hits)
        {
            while (nextOnset < count && onsets[nextOnset] <= j)
            {
                counter = 0;
                ++nextOnset;
            }
            if (counter >= 0)
            {
                if (counter < preDelay)
                    envelope = 0.0f;
                else if (counter < preDelay + attack)
                    envelope = (float) (counter - preDelay) / (float) attack;
                else
                {
                    const float h = (float) (counter - attack - preDelay) / (float) releaseSamples;
                    // The curve power runs 0.5..4 and shapes the fall from 1 to 0 over the
                    // release.
                    envelope = h < 1.0f ? std::pow (1.0f - h, power) : 0.0f;
                    if (h >= 1.0f)
                        counter = -2;
                }
                if (counter >= 0)
                    ++counter;
            }
        }
        else
        {
            const double c = p / division;
            // The position advances by tempo / 60 / sampleRate beats per sample, so the phase
            // keeps moving within the chunk.
            const double phase = c - std::floor (c);
            envelope = phase < window ? (float) std::pow (1.0 - phase / window, (double) power) : 0.0f;
        }
        gain = (1.0f - depthLevel * envelope) + (gain - (1.0f - depthLevel * envelope)) * gainPole;
        // A non-finite gain falls back to unity instead of staying in the smoother.
        if (! std::isfinite (gain))
            gain = 1.0f;
        left[j] *= gain;
        right[j] *= gain;
        p += step;
    }
    if (! std::isfinite (depthLevel))
        depthLevel = 0.0f;
}
} // namespace velmora
