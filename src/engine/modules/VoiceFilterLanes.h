#pragma once

#include "engine/modules/VoiceFilter.h"

namespace velmora
{
// One chain of a VoiceFilterLanes pass: its state, how many of the pass's samples are its own, and
// its coefficients: coefficients[0] in force from the first sample, coefficients[1 + j] from
// sample renewalAt[j] on (renewalAt rising, each below length).
struct VoiceFilterChain
{
    VoiceFilterState* state = nullptr;
    int length = 0;
    const VoiceFilterCoefficients* coefficients = nullptr;
    const int* renewalAt = nullptr;
    int renewals = 0;
};

// The voice filter for several chains side by side, one SIMD lane each. The filter's recurrence
// (a chain of soft clippers per sample) leaves a core waiting on one chain at a time; across lanes
// the chains fill it. Each chain gets the numbers VoiceFilter::processRun gives it, to the bit.
struct VoiceFilterLanes
{
    static constexpr int kMaxChains = 12;

    // io holds the chains' samples interleaved: chain c's sample i at io[i * stride + c], stride a
    // multiple of 4 and at least the chain count; filtered in place. Samples of a chain beyond its
    // length are overwritten with numbers of no use and leave its state as it was at its length.
    // The filter type and the switches come from the patch, as in processRun; the stage constants
    // from each chain's coefficients. Where the processor has AVX, five to eight chains go in one
    // eight-float register, unless allowEightWide is false (for tests: both widths give the same
    // numbers).
    static void process (float* io, int stride, const VoiceFilterChain* chains, int count,
                         const SoundPatch& patch, bool allowEightWide = true) noexcept;
};
} // namespace velmora
