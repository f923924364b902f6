#pragma once

#include "parameters/SoundPatch.h"

namespace velmora
{
// The coefficients of a string's filter chain. The stage constants are set once per span from
// the snapshot, the cutoff-dependent ones every few samples as the filter envelope moves.
struct VoiceFilterCoefficients
{
    // Stage constants.
    float gritDrive = 1.0f;
    float gritNormaliser = 1.0f;
    float satDrive = 1.0f;
    float satNormaliser = 1.0f;
    float dcPole = 0.0f;
    float dark = 0.0f; // 0..1
    float darkSplit = 0.0f;
    float darkLowpass = 0.0f;
    // Cutoff-dependent.
    float ladder = 0.0f;   // one-pole coefficient of each ladder and OTA stage
    float feedback = 0.0f; // 4 x resonance
    float bandG = 0.0f;    // state-variable filter's prewarped frequency
    float damping = 2.0f;
    float highPassG = 0.0f;
    // The high-pass setting and rate highPassG was last worked out for (a rate of 0: none yet).
    float highPassSetting = 0.0f;
    float highPassRate = 0.0f;
    // Only the "Clean" type reads bandG. Set without it, the cutoff and rate it is owed for wait
    // here until bringBandUp works it out (a rate of 0: nothing owed).
    float owedBandCutoff = 0.0f;
    float owedBandRate = 0.0f;

    void setStages (const SoundPatch& patch, float rate) noexcept;
    // fc is limited to 20 Hz .. 0.42 rate. Without withBand, bandG's tangent is left owed.
    void setCutoff (float fc, float resonance, float highPass, float rate, bool withBand = true) noexcept;
    // bandG as setCutoff with withBand would have left it.
    void bringBandUp() noexcept;
};

// The filter's cutoff for a note: the snapshot's cutoff times the drift and life brightness,
// moved by the filter envelope (scaled by velocity as env_vel says) and by key tracking, limited
// to 20 Hz .. 0.42 rate.
float voiceFilterCutoffHz (const SoundPatch& patch, float brightness, float velocity, float envelope, int note,
                           float rate) noexcept;

struct VoiceFilterState
{
    float highPass[2]{};
    float band[2]{};
    float stage[4]{};
    float feedback = 0.0f;
    float darkSplit = 0.0f;
    float darkLow = 0.0f;
    float dcIn = 0.0f;
    float dcOut = 0.0f;

    // End of a span: states that are denormal-small or not finite go to 0, so one bad sample
    // cannot silence a string for good.
    void flush() noexcept;
};

// High-pass, grit, one of the four filters, saturation, dark tilt and DC blocker, sample by
// sample. The switches and the filter type come from the snapshot.
struct VoiceFilter
{
    static float process (float x, VoiceFilterState& state, const VoiceFilterCoefficients& c,
                          const SoundPatch& patch) noexcept;

    // The same over n samples in place, with one set of coefficients: the filter type and the
    // switches are taken once for the run, so its loop carries no branches.
    static void processRun (float* io, int n, VoiceFilterState& state, const VoiceFilterCoefficients& c,
                            const SoundPatch& patch) noexcept;
};
} // namespace velmora
