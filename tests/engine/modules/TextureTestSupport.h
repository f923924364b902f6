#pragma once

#include "engine/dsp/Random.h"
#include "engine/modules/TextureProcessorImpl.h"
#include "support/DspTestKit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace velmora::textureTest
{
/** A playback that tests put in place of the memory modes: a constant, or the input passed
    straight through; it keeps what the block process handed it. */
struct StubPlayback
{
    enum class Output
    {
        constant,
        passThrough
    };

    Output output = Output::constant;
    float level = 0.1f;
    TextureProcessor::Impl* impl = nullptr;
    long blocks = 0;
    std::vector<long> triggerFrames; // internal frames that carried a trigger
    std::vector<std::uint8_t> gates; // the block's gate flags, frame by frame
    std::vector<StereoFrame> inputs;

    static void render (void* context, const GrainTrigger* triggers, const std::uint8_t*, const TextureParam*,
                        const StereoFrame* input, StereoFrame* out, int n)
    {
        auto& self = *static_cast<StubPlayback*> (context);
        for (int k = 0; k < n; ++k)
        {
            if (triggers[k].trigger)
                self.triggerFrames.push_back (self.blocks * n + k);
            self.gates.push_back (self.impl->gateFlags[(std::size_t) k]);
            self.inputs.push_back (input[k]);
            out[k] = self.output == Output::constant ? StereoFrame { self.level, -self.level } : input[k];
        }
        ++self.blocks;
    }

    void install (TextureProcessor& fx)
    {
        impl = &fx.implForTesting();
        impl->playbackOverride = &StubPlayback::render;
        impl->playbackContext = this;
    }
};

/** A prepared effect with a stub in place of its playback. */
struct StubbedEffect
{
    TextureProcessor fx;
    StubPlayback stub;

    explicit StubbedEffect (double rate)
    {
        fx.prepare (rate);
        stub.install (fx);
    }
};

/** Runs the effect over whole buffers in chunks of the given sizes (cycled), or of random sizes
    1..64 when none are given; onsets are host frames, handed to the chunk they fall in. */
struct ChunkedRun
{
    TextureParams params;
    std::vector<long> onsets;
    std::vector<int> sizes { 64 };
    std::uint32_t chunkSeed = 99;

    void operator() (TextureProcessor& fx, const test::Signal& inL, const test::Signal& inR, test::Signal& outL,
                     test::Signal& outR) const
    {
        const long total = (long) inL.size();
        outL.assign (inL.size(), 0.0f);
        outR.assign (inR.size(), 0.0f);
        std::uint32_t word = chunkSeed;
        std::size_t piece = 0;
        for (long start = 0; start < total;)
        {
            int n = 64;
            if (sizes.empty())
                n = 1 + (int) ((word = lcgNext (word)) >> 26);
            else
                n = sizes[piece++ % sizes.size()];
            n = (int) std::min<long> (n, total - start);
            TextureParams p = params;
            p.onsetCount = 0;
            for (long o : onsets)
                if (o >= start && o < start + n && p.onsetCount < 16)
                    p.onsets[(std::size_t) p.onsetCount++] = (std::int32_t) (o - start);
            p.beatPosition = params.beatPosition + (double) start * params.beatsPerSample;
            fx.process (inL.data() + start, inR.data() + start, outL.data() + start, outR.data() + start, n, p);
            start += n;
        }
    }
};

/** Short plucked tones, one per onset, as an instrument would feed the effect. */
inline test::Signal pluckedTones (double rate, int n, const std::vector<long>& onsets, double hz)
{
    test::Signal s ((std::size_t) n, 0.0f);
    for (std::size_t i = 0; i < onsets.size(); ++i)
    {
        const double f = hz * (1.0 + 0.25 * (double) (i % 4));
        for (long j = onsets[i]; j < n; ++j)
        {
            const double t = (double) (j - onsets[i]) / rate;
            s[(std::size_t) j] += (float) (0.4 * std::exp (-4.0 * t) * std::sin (2.0 * 3.141592653589793 * f * t));
        }
    }
    return s;
}
} // namespace velmora::textureTest
