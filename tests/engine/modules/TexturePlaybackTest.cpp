/*
 * Tests TexturePlayback through PlaybackRig, which owns a test arena, seeds the shared random
 * generator and initialises one of two set-ups: a linear 16-bit memory rendered at full rate, or a
 * packed 12-bit memory rendered through renderHalfRate. Each rig block builds 32 grain triggers
 * and freeze flags from its frame counter, then renders. run() splits a mono signal into 32-frame
 * blocks, feeds the same samples to both channels and gathers the output. The tests check a single
 * grain's pitch and gain, a spread cloud's level and stereo image, input limiting, half-rate
 * recording and freezing, restart, and that blocks allocate nothing and lock no mutex; several
 * also write WAV files for listening.
 */
#include "engine/modules/TexturePlayback.h"

#include "engine/dsp/Random.h"
#include "support/AllocationCounter.h"
#include "support/TextureArena.h"
#include "support/DspTestKit.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace velmora
{
namespace
{
// Chooses both the init call in the constructor and the render call in block().
enum class PlaybackKind
{
    clean,
    tape
};

/** One playback over its own arena, fed block by block as the block process feeds it. */
struct PlaybackRig
{
    // Supplies the parts that init hands to the playback; it must outlive the playback, which
    // member order ensures.
    test::TextureArena arena;
    TexturePlayback playback;
    PlaybackKind kind;
    // Starting grain parameters, one per kGrain index; tests overwrite single values or amounts
    // through kGrainSize, kGrainPitch, kGrainTexture and kGrainPosition.
    TextureParam params[kGrainParamCount] { { 0.05f, 0.0f }, { 0.6f, 0.0f }, { 0.5f, 0.0f }, { 0.0f, 0.0f } };
    int triggerPeriod = 0; // frames at 48 kHz; 0 for none
    long triggerAt = -1;   // one trigger at this frame
    bool freeze = false;
    // Counts frames across every block, so triggerPeriod and triggerAt are measured from the rig's
    // first block, not from the current one.
    long frame = 0;

    // Seeding here makes each rig's grain choices repeatable. Clean gets 192000 frames at 48000,
    // tape 256000 frames at 24000, matching its half-rate rendering.
    explicit PlaybackRig (PlaybackKind k) : kind (k)
    {
        Random::setStateForTesting (777u);
        if (kind == PlaybackKind::clean)
            playback.init (arena.parts, SampleMemory::Format::linear16, 192000, 48000.0f);
        else
            playback.init (arena.parts, SampleMemory::Format::packed12, 256000, 24000.0f);
    }

    // Both pointers must cover exactly 32 frames, since triggers and flags are built for 32.
    void block (const StereoFrame* input, StereoFrame* output)
    {
        std::array<GrainTrigger, 32> triggers {};
        std::array<std::uint8_t, 32> flags {};
        for (int i = 0; i < 32; ++i, ++frame)
        {
            // Period 240 fires at frames 0, 240, 480 and so on; triggerAt 48000 fires once, one
            // second into the run.
            const bool fire = (triggerPeriod > 0 && frame % triggerPeriod == 0) || frame == triggerAt;
            triggers[(size_t) i] = { fire, 0.0f, 1.0f };
            flags[(size_t) i] = freeze ? 1 : 0;
        }
        if (kind == PlaybackKind::clean)
            playback.render (triggers.data(), flags.data(), params, input, output, 32);
        else
            playback.renderHalfRate (triggers.data(), flags.data(), params, input, output, 32);
    }

    /** Runs a mono signal through both channels and returns the left output. */
    test::Signal run (const test::Signal& in, test::Signal* right = nullptr)
    {
        test::Signal out (in.size());
        if (right != nullptr)
            right->assign (in.size(), 0.0f);
        // Only whole blocks are rendered: a tail shorter than 32 samples stays at zero in the
        // output. The lengths used here (72000, 96000, 9600, 4800) are all multiples of 32.
        for (size_t start = 0; start + 32 <= in.size(); start += 32)
        {
            std::array<StereoFrame, 32> input {}, output {};
            for (size_t i = 0; i < 32; ++i)
                input[i] = { in[start + i], in[start + i] };
            block (input.data(), output.data());
            for (size_t i = 0; i < 32; ++i)
            {
                out[start + i] = output[i].left;
                if (right != nullptr)
                    (*right)[start + i] = output[i].right;
            }
        }
        return out;
    }
};

// Each case holds one grain started at frame 48000 and measures a 16384-sample window from frame
// 49000. The cases named reversed use size 0.05 and must still come out at the expected pitch.
TEST (TexturePlayback, AGrainReplaysTheInputAtItsPitch)
{
    // One held grain, started after a second of a 440 Hz tone, measured inside its hold.
    struct Case
    {
        PlaybackKind kind;
        float size, pitch;
        double expectedHz;
        const char* name;
    };
    const Case cases[] = {
        { PlaybackKind::clean, 0.8f, 0.0f, 440.0, "clean-forward" },
        { PlaybackKind::clean, 0.8f, 12.0f, 880.0, "clean-octave-up" },
        { PlaybackKind::clean, 0.05f, 0.0f, 440.0, "clean-reversed" },
        { PlaybackKind::clean, 0.8f, -7.0f, 440.0 * std::exp2 (-7.0 / 12.0), "clean-fifth-down" },
        { PlaybackKind::tape, 0.8f, 0.0f, 440.0, "tape-forward" },
        { PlaybackKind::tape, 0.8f, 12.0f, 880.0, "tape-octave-up" },
        { PlaybackKind::tape, 0.05f, -12.0f, 220.0, "tape-reversed-octave-down" },
    };
    for (const auto& c : cases)
    {
        PlaybackRig rig (c.kind);
        rig.params[kGrainSize].value = c.size;
        rig.params[kGrainPitch].value = c.pitch;
        rig.params[kGrainTexture].value = 0.0f;
        rig.triggerAt = 48000;
        test::Signal right;
        const auto out = rig.run (test::sine (440.0, 48000.0, 72000, 0.5), &right);
        ASSERT_TRUE (test::allFinite (out) && test::allFinite (right)) << c.name;
        // The first 47990 samples come before the trigger at 48000, so they must be exactly zero:
        // nothing sounds until a grain starts.
        EXPECT_EQ (test::peak (test::Signal (out.begin(), out.begin() + 47990)), 0.0) << c.name;
        const test::Signal hold (out.begin() + 49000, out.begin() + 49000 + 16384);
        // Speeds are fixed-point (1/1024), so a fifth down lands a cent flat.
        EXPECT_NEAR (test::centsBetween (test::estimatePitchHz (hold, 48000.0, 100.0, 2000.0), c.expectedHz), 0.0, 2.0)
            << c.name;
        // A single grain plays at unit gain; 12-bit steps and the resamplers cost a little.
        EXPECT_NEAR (test::amplitudeAt (hold, 48000.0, c.expectedHz), 0.5, 0.02) << c.name;
        // Grains of centre 1 without spread pan straight: both channels carry the same signal.
        EXPECT_EQ (out, right) << c.name;
        // Written once the assertions above have run, so a failing case still leaves its WAV file.
        test::writeWav ("texture-playback", std::string (c.name) + ".wav", { out, right }, 48000.0);
    }
}

// With every parameter's amount at 0.7 and a grain every 240 frames (200 a second at 48 kHz), only
// the second after the first is measured, once the cloud has filled.
TEST (TexturePlayback, ACloudOfSpreadGrainsStaysBoundedAndStereo)
{
    for (const PlaybackKind kind : { PlaybackKind::clean, PlaybackKind::tape })
    {
        PlaybackRig rig (kind);
        for (auto& p : rig.params)
            p.amount = 0.7f;
        rig.params[kGrainPosition].value = 0.02f;
        rig.triggerPeriod = 240;
        test::Signal right;
        const auto in = test::sine (330.0, 48000.0, 96000, 0.7);
        const auto out = rig.run (in, &right);
        ASSERT_TRUE (test::allFinite (out) && test::allFinite (right));
        const test::Signal tailLeft (out.begin() + 48000, out.end()), tailRight (right.begin() + 48000, right.end());
        EXPECT_GT (test::rms (tailLeft), 0.05);
        EXPECT_LT (test::peak (tailLeft), 2.0);
        EXPECT_LT (test::peak (tailRight), 2.0);
        EXPECT_NE (out, right); // spread grains pan apart
        test::writeWav ("texture-playback", kind == PlaybackKind::clean ? "clean-cloud.wav" : "tape-cloud.wav",
                        { out, right }, 48000.0);
    }
}

// A constant input of +2 left and -2 right for 200 blocks (6400 frames) shows how each memory
// stores an over-range signal.
TEST (TexturePlayback, CleanLimitsWhatItRecordsAndTapeDoesNot)
{
    for (const PlaybackKind kind : { PlaybackKind::clean, PlaybackKind::tape })
    {
        PlaybackRig rig (kind);
        std::array<StereoFrame, 32> input {}, output {};
        input.fill ({ 2.0f, -2.0f });
        for (int b = 0; b < 200; ++b)
            rig.block (input.data(), output.data());
        // The newest frame sits just above the write head.
        const int newest = (rig.playback.memory.writeHead() + 1) % rig.playback.memory.capacity();
        const StereoFrame stored = rig.playback.memory.frameAt (newest);
        if (kind == PlaybackKind::clean)
        {
            // The input limiter's gain settles toward 0.95 / 2.
            EXPECT_NEAR (stored.left, 0.95f, 0.03f);
            EXPECT_NEAR (stored.right, -0.95f, 0.03f);
        }
        else
        {
            // Tape stores the input unlimited, clipped to the packed range: +2 lands on the top
            // step 2047/2048 and -2 on -1.
            EXPECT_EQ (stored.left, 2047.0f / 2048.0f);
            EXPECT_EQ (stored.right, -1.0f);
        }
    }
}

// Calls renderHalfRate directly with no triggers. 32 frames record 16, so the head moves from 0
// down to 256000 - 16; with frame 5 frozen, the whole pair (4, 5) is skipped and only 15 more are
// written, giving 256000 - 31.
TEST (TexturePlayback, TapeRecordsEveryOtherFrameAndFreezesWholePairs)
{
    PlaybackRig rig (PlaybackKind::tape);
    std::array<StereoFrame, 32> input {}, output {};
    std::array<GrainTrigger, 32> triggers {};
    std::array<std::uint8_t, 32> flags {};
    rig.playback.renderHalfRate (triggers.data(), flags.data(), rig.params, input.data(), output.data(), 32);
    EXPECT_EQ (rig.playback.memory.writeHead(), 256000 - 16);

    flags[5] = 1; // one frame of the pair (4, 5)
    rig.playback.renderHalfRate (triggers.data(), flags.data(), rig.params, input.data(), output.data(), 32);
    EXPECT_EQ (rig.playback.memory.writeHead(), 256000 - 31);
}

// Restart must drop the recording and the grains while the input limiter's gain and the
// frames-since-trigger counter carry on unchanged.
TEST (TexturePlayback, RestartSilencesMemoryAndGrainsButKeepsTheRest)
{
    for (const PlaybackKind kind : { PlaybackKind::clean, PlaybackKind::tape })
    {
        PlaybackRig rig (kind);
        rig.params[kGrainPosition].value = 0.0f; // right behind the write head
        rig.triggerPeriod = 100;
        const auto loud = rig.run (test::sine (300.0, 48000.0, 9600, 0.8));
        ASSERT_GT (test::rms (loud), 0.01);
        ASSERT_GT (rig.playback.pool.countActive(), 0);
        // Captured before restart so the checks below can demand equality.
        const float limiterGain = rig.playback.inputLimiter.gainEnvelope();
        const std::int32_t since = rig.playback.pool.framesSinceTrigger();

        rig.playback.restart();
        EXPECT_EQ (rig.playback.pool.countActive(), 0);
        EXPECT_EQ (rig.playback.memory.writeHead(), 0);
        EXPECT_EQ (rig.playback.inputLimiter.gainEnvelope(), limiterGain);
        EXPECT_EQ (rig.playback.pool.framesSinceTrigger(), since);

        // New grains read only silence: nothing of the old signal is left in the memory, the
        // grains or the resamplers.
        rig.triggerPeriod = 50;
        // After restart, silence goes in while grains keep firing every 50 frames. The output must
        // be exactly zero even with grains active, so no old sample survives anywhere they read.
        const auto after = rig.run (test::Signal (4800, 0.0f));
        EXPECT_EQ (test::peak (after), 0.0);
        EXPECT_GT (rig.playback.pool.countActive(), 0);
    }
}

// Triggers every 7 frames, full position amount and freeze toggled every 50 blocks put the grain
// pool and memory under load while the counter watches all 300 blocks.
TEST (TexturePlayback, BlocksAllocateNothing)
{
    for (const PlaybackKind kind : { PlaybackKind::clean, PlaybackKind::tape })
    {
        PlaybackRig rig (kind);
        rig.triggerPeriod = 7;
        rig.params[kGrainPosition].amount = 1.0f;
        const auto in = test::noise (9600, 0.5);
        test::AllocationCounter counter;
        std::array<StereoFrame, 32> input {}, output {};
        for (int b = 0; b < 300; ++b)
        {
            rig.freeze = (b / 50) % 2 == 1;
            for (int i = 0; i < 32; ++i)
                input[(size_t) i] = { in[(size_t) (b * 32 + i) % in.size()], 0.0f };
            rig.block (input.data(), output.data());
        }
        EXPECT_EQ (counter.count(), 0);
        EXPECT_EQ (counter.mutexLocks(), 0);
    }
}
} // namespace
} // namespace velmora
