#pragma once

// The lane filter's runs, one per filter type, vector count and set of switches: VoiceFilterLanes
// picks one per pass. Each filter type's runs are compiled in a file of their own
// (VoiceFilterLanesLadder24.cpp and its three siblings), outside the batches: instrumented by the
// sanitizers the runs of all four types took three and a half minutes of processor time in one
// file, which held up its batch with the other processors idle; in four files they compile side
// by side (the two ladder types' about twice as long as the others').

#include "engine/modules/VoiceFilterLanes.h"

#include "engine/dsp/Float4.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace velmora::filterlanes
{
enum LaneStage : unsigned
{
    kLaneHighPass = 1,
    kLaneGrit = 2,
    kLaneSaturation = 4,
    kLaneDark = 8,
};

constexpr int kMaxVectors = VoiceFilterLanes::kMaxChains / (int) kFloat4Width;
static_assert (VoiceFilterLanes::kMaxChains % kFloat4Width == 0);

constexpr int kRowLanes = VoiceFilterLanes::kMaxChains;
using LaneRow = std::array<float, kRowLanes>;

template <typename Vec>
constexpr int kLanesIn = (int) (sizeof (Vec) / sizeof (float));

// Every per-chain quantity of a pass, one float per lane, in the vectors' order. The derived
// coefficients are the expressions processRun computes from a coefficient set, so each lane holds
// the very numbers the scalar filter would use.
struct alignas (16) LaneBank
{
    // Cutoff-dependent.
    alignas (16) LaneRow a {}, k {}, highPassA {}, g {}, bandDenominator {}, outputGain {}, feedbackDrive {},
        feedthrough {};
    // Stage constants.
    alignas (16) LaneRow gritDrive {}, gritNormaliser {}, satDrive {}, satNormaliser {}, dcPole {}, darkSplit {},
        darkLowpass {}, darkTilt {}, darkWarmth {};
    // State.
    alignas (16) LaneRow y0 {}, y1 {}, y2 {}, y3 {}, feedback {}, highPass0 {}, highPass1 {}, band0 {}, band1 {},
        splitState {}, lowState {}, dcIn {}, dcOut {};

    template <int Type>
    void setCutoff (size_t lane, const VoiceFilterCoefficients& c) noexcept
    {
        a[lane] = c.ladder;
        k[lane] = c.feedback;
        highPassA[lane] = c.highPassG / (1.0f + c.highPassG);
        g[lane] = c.bandG;
        bandDenominator[lane] = 1.0f + c.bandG * (c.bandG + c.damping);
        outputGain[lane] = Type == 3 ? 1.0f + 0.3f * c.feedback : 1.0f + 0.35f * c.feedback;
        feedbackDrive[lane] = 0.9f * c.feedback;
        feedthrough[lane] = 0.0225f * c.feedback;
    }

    void setStages (size_t lane, const VoiceFilterCoefficients& c) noexcept
    {
        gritDrive[lane] = c.gritDrive;
        gritNormaliser[lane] = c.gritNormaliser;
        satDrive[lane] = c.satDrive;
        satNormaliser[lane] = c.satNormaliser;
        dcPole[lane] = c.dcPole;
        darkSplit[lane] = c.darkSplit;
        darkLowpass[lane] = c.darkLowpass;
        darkTilt[lane] = 1.0f - 0.6f * c.dark;
        darkWarmth[lane] = 0.22f * c.dark;
    }

    void setState (size_t lane, const VoiceFilterState& s) noexcept
    {
        y0[lane] = s.stage[0];
        y1[lane] = s.stage[1];
        y2[lane] = s.stage[2];
        y3[lane] = s.stage[3];
        feedback[lane] = s.feedback;
        highPass0[lane] = s.highPass[0];
        highPass1[lane] = s.highPass[1];
        band0[lane] = s.band[0];
        band1[lane] = s.band[1];
        splitState[lane] = s.darkSplit;
        lowState[lane] = s.darkLow;
        dcIn[lane] = s.dcIn;
        dcOut[lane] = s.dcOut;
    }

    void getState (size_t lane, VoiceFilterState& s) const noexcept
    {
        s.stage[0] = y0[lane];
        s.stage[1] = y1[lane];
        s.stage[2] = y2[lane];
        s.stage[3] = y3[lane];
        s.feedback = feedback[lane];
        s.highPass[0] = highPass0[lane];
        s.highPass[1] = highPass1[lane];
        s.band[0] = band0[lane];
        s.band[1] = band1[lane];
        s.darkSplit = splitState[lane];
        s.darkLow = lowState[lane];
        s.dcIn = dcIn[lane];
        s.dcOut = dcOut[lane];
    }
};

template <typename Vec, int V>
struct Vectors
{
    std::array<Vec, V> v;

    [[gnu::always_inline]] void load (const LaneRow& row) noexcept
    {
        for (int i = 0; i < V; ++i)
            std::memcpy (&v[(size_t) i], row.data() + i * kLanesIn<Vec>, sizeof (Vec));
    }
    [[gnu::always_inline]] void store (LaneRow& row) const noexcept
    {
        for (int i = 0; i < V; ++i)
            std::memcpy (row.data() + i * kLanesIn<Vec>, &v[(size_t) i], sizeof (Vec));
    }
    [[gnu::always_inline]] Vec& operator[] (int i) noexcept { return v[(size_t) i]; }
    [[gnu::always_inline]] const Vec& operator[] (int i) const noexcept { return v[(size_t) i]; }
};

// The chains in V vectors of type Vec with the type and the switches fixed: runAs in
// VoiceFilter.cpp, lane by lane, including its keeping of each ladder stage's clipped value.
// Always inlined into a function of each width, so the eight-float form is AVX code throughout.
template <typename Vec, int Type, unsigned Stages, int V>
[[gnu::always_inline]] inline void runLanes (float* io, int stride, const VoiceFilterChain* chains, int count) noexcept
{
    constexpr int kWidth = kLanesIn<Vec>;
    LaneBank bank;
    int total = 0;
    for (int c = 0; c < V * kWidth; ++c)
    {
        // Lanes without a chain run on the first chain's coefficients from silence, and are dropped.
        const auto& chain = chains[c < count ? c : 0];
        bank.template setCutoff<Type> ((size_t) c, chain.coefficients[0]);
        bank.setStages ((size_t) c, chain.coefficients[0]);
        if (c < count)
        {
            bank.setState ((size_t) c, *chain.state);
            total = std::max (total, chain.length);
        }
    }

    Vectors<Vec, V> a, k, hpA, g, bandDenominator, outputGain, feedbackDrive, feedthrough;
    const auto loadCutoffs = [&]() __attribute__ ((always_inline)) {
        a.load (bank.a);
        k.load (bank.k);
        hpA.load (bank.highPassA);
        g.load (bank.g);
        bandDenominator.load (bank.bandDenominator);
        outputGain.load (bank.outputGain);
        feedbackDrive.load (bank.feedbackDrive);
        feedthrough.load (bank.feedthrough);
    };
    Vectors<Vec, V> gritDrive, gritNormaliser, satDrive, satNormaliser, dcPole, darkSplit, darkLowpass, darkTilt, darkWarmth;
    gritDrive.load (bank.gritDrive);
    gritNormaliser.load (bank.gritNormaliser);
    satDrive.load (bank.satDrive);
    satNormaliser.load (bank.satNormaliser);
    dcPole.load (bank.dcPole);
    darkSplit.load (bank.darkSplit);
    darkLowpass.load (bank.darkLowpass);
    darkTilt.load (bank.darkTilt);
    darkWarmth.load (bank.darkWarmth);

    Vectors<Vec, V> y0, y1, y2, y3, fb, hp0, hp1, b0, b1, split, low, dcIn, dcOut, c0, c1, c2, c3;
    y0.load (bank.y0);
    y1.load (bank.y1);
    y2.load (bank.y2);
    y3.load (bank.y3);
    fb.load (bank.feedback);
    hp0.load (bank.highPass0);
    hp1.load (bank.highPass1);
    b0.load (bank.band0);
    b1.load (bank.band1);
    split.load (bank.splitState);
    low.load (bank.lowState);
    dcIn.load (bank.dcIn);
    dcOut.load (bank.dcOut);
    if constexpr (Type == 0 || Type == 1)
    {
        for (int v = 0; v < V; ++v)
        {
            c0[v] = y0[v];
            softClipInPlace (c0[v]);
            c1[v] = y1[v];
            softClipInPlace (c1[v]);
            c2[v] = y2[v];
            softClipInPlace (c2[v]);
            c3[v] = y3[v];
            softClipInPlace (c3[v]);
        }
    }

    loadCutoffs();
    std::array<int, VoiceFilterLanes::kMaxChains> next {};
    int pos = 0;
    for (;;)
    {
        // The events at this sample: renewals take effect on it, chains ending here keep their state.
        bool cutoffsMoved = false, ending = false;
        int stop = total;
        for (int c = 0; c < count; ++c)
        {
            const auto& chain = chains[c];
            auto& j = next[(size_t) c];
            for (; j < chain.renewals && chain.renewalAt[j] <= pos; ++j)
            {
                bank.template setCutoff<Type> ((size_t) c, chain.coefficients[1 + j]);
                cutoffsMoved = true;
            }
            if (j < chain.renewals)
                stop = std::min (stop, chain.renewalAt[j]);
            if (chain.length == pos)
                ending = true;
            else if (chain.length > pos)
                stop = std::min (stop, chain.length);
        }
        if (ending)
        {
            y0.store (bank.y0);
            y1.store (bank.y1);
            y2.store (bank.y2);
            y3.store (bank.y3);
            fb.store (bank.feedback);
            hp0.store (bank.highPass0);
            hp1.store (bank.highPass1);
            b0.store (bank.band0);
            b1.store (bank.band1);
            split.store (bank.splitState);
            low.store (bank.lowState);
            dcIn.store (bank.dcIn);
            dcOut.store (bank.dcOut);
            for (int c = 0; c < count; ++c)
                if (chains[c].length == pos)
                    bank.getState ((size_t) c, *chains[c].state);
        }
        if (pos >= total)
            break;
        if (cutoffsMoved)
            loadCutoffs();

        for (; pos < stop; ++pos)
        {
            float* frame = io + (size_t) pos * (size_t) stride;
            // Unrolled, so the vectors' states live in registers and their chains interleave.
#pragma GCC unroll 4
            for (int v = 0; v < V; ++v)
            {
                Vec x;
                std::memcpy (&x, frame + v * kWidth, sizeof (Vec));
                if constexpr ((Stages & kLaneHighPass) != 0)
                {
                    auto f = (x - hp0[v]) * hpA[v];
                    auto l = hp0[v] + f;
                    hp0[v] = l + f;
                    x = x - l;
                    f = (x - hp1[v]) * hpA[v];
                    l = hp1[v] + f;
                    hp1[v] = l + f;
                    x = x - l;
                }
                if constexpr ((Stages & kLaneGrit) != 0)
                {
                    x = x * gritDrive[v];
                    softClipInPlace (x);
                    x = x * gritNormaliser[v];
                }

                Vec out;
                if constexpr (Type == 2)
                {
                    const auto b = (g[v] * (x - b1[v]) + b0[v]) / bandDenominator[v];
                    b0[v] = 2.0f * b - b0[v];
                    const auto lp = b1[v] + g[v] * b;
                    b1[v] = 2.0f * lp - b1[v];
                    out = lp;
                }
                else if constexpr (Type == 3)
                {
                    Vec drive = 0.8f * x - feedbackDrive[v] * fb[v];
                    softClipInPlaceInChain (drive);
                    y0[v] = y0[v] + a[v] * (drive + feedthrough[v] * x - y0[v]);
                    y1[v] = y1[v] + a[v] * (y0[v] - y1[v]);
                    y2[v] = y2[v] + a[v] * (y1[v] - y2[v]);
                    y3[v] = y3[v] + a[v] * (y2[v] - y3[v]);
                    fb[v] = y3[v];
                    out = outputGain[v] * y3[v];
                }
                else
                {
                    // From one sample's last stage through the feedback to its last stage again, four
                    // clippers stand in a row: those take the form with the shorter wait. The last
                    // stage's own clipped value is needed only on the next sample.
                    Vec drive = x - k[v] * fb[v];
                    softClipInPlaceInChain (drive);
                    y0[v] = y0[v] + a[v] * (drive - c0[v]);
                    c0[v] = y0[v];
                    softClipInPlaceInChain (c0[v]);
                    y1[v] = y1[v] + a[v] * (c0[v] - c1[v]);
                    c1[v] = y1[v];
                    softClipInPlaceInChain (c1[v]);
                    y2[v] = y2[v] + a[v] * (c1[v] - c2[v]);
                    c2[v] = y2[v];
                    softClipInPlaceInChain (c2[v]);
                    y3[v] = y3[v] + a[v] * (c2[v] - c3[v]);
                    c3[v] = y3[v];
                    softClipInPlace (c3[v]);
                    fb[v] = y3[v];
                    out = outputGain[v] * (Type == 1 ? y1[v] : y3[v]);
                }

                if constexpr ((Stages & kLaneSaturation) != 0)
                {
                    out = out * satDrive[v];
                    softClipInPlace (out);
                    out = out * satNormaliser[v];
                }
                if constexpr ((Stages & kLaneDark) != 0)
                {
                    split[v] = split[v] + (out - split[v]) * darkSplit[v];
                    low[v] = low[v] + (darkTilt[v] * (out - split[v]) + split[v] - low[v]) * darkLowpass[v];
                    out = low[v] + darkWarmth[v] * low[v] * low[v];
                }
                const auto blocked = (out - dcIn[v]) + dcPole[v] * dcOut[v];
                dcIn[v] = out;
                dcOut[v] = blocked;
                std::memcpy (frame + v * kWidth, &blocked, sizeof (Vec));
            }
        }
    }
}

using LaneRun = void (*) (float*, int, const VoiceFilterChain*, int) noexcept;

// One filter type's runs: fourWide by vector count less one, then the switches' bits; eightWide
// (where the compiler knows AVX) by the switches' bits.
struct LaneRunTable
{
    std::array<std::array<LaneRun, 16>, kMaxVectors> fourWide;
#if defined(__GNUC__) && defined(__x86_64__)
    std::array<LaneRun, 16> eightWide;
#endif
};
static_assert (kMaxVectors == 3);

template <int Type, unsigned Stages, int V>
void runFourWide (float* io, int stride, const VoiceFilterChain* chains, int count) noexcept
{
    runLanes<Float4, Type, Stages, V> (io, stride, chains, count);
}

template <int Type, int V, unsigned... Stages>
constexpr std::array<LaneRun, sizeof...(Stages)> fourWideRunsOf (std::integer_sequence<unsigned, Stages...>)
{
    return { &runFourWide<Type, Stages, V>... };
}

#if defined(__GNUC__) && defined(__x86_64__)
// Eight chains to a register where the processor has AVX (checked at run time). Each lane does
// the four-float form's operations in its order, and nothing is contracted without FMA in the
// target, so every chain gets the same numbers to the bit.
template <int Type, unsigned Stages, int V>
__attribute__ ((target ("avx"))) void runEightWide (float* io, int stride, const VoiceFilterChain* chains,
                                                   int count) noexcept
{
    runLanes<Float8, Type, Stages, V> (io, stride, chains, count);
}

template <int Type, int V, unsigned... Stages>
constexpr std::array<LaneRun, sizeof...(Stages)> eightWideRunsOf (std::integer_sequence<unsigned, Stages...>)
{
    return { &runEightWide<Type, Stages, V>... };
}
#endif

template <int Type>
constexpr LaneRunTable makeLaneRuns() noexcept
{
    return {
        { fourWideRunsOf<Type, 1> (std::make_integer_sequence<unsigned, 16>()),
          fourWideRunsOf<Type, 2> (std::make_integer_sequence<unsigned, 16>()),
          fourWideRunsOf<Type, 3> (std::make_integer_sequence<unsigned, 16>()) },
#if defined(__GNUC__) && defined(__x86_64__)
        eightWideRunsOf<Type, 1> (std::make_integer_sequence<unsigned, 16>()),
#endif
    };
}

// Each defined in the filter type's own file.
template <int Type>
const LaneRunTable& laneRunsOf() noexcept;
template <>
const LaneRunTable& laneRunsOf<0>() noexcept;
template <>
const LaneRunTable& laneRunsOf<1>() noexcept;
template <>
const LaneRunTable& laneRunsOf<2>() noexcept;
template <>
const LaneRunTable& laneRunsOf<3>() noexcept;
} // namespace velmora::filterlanes
