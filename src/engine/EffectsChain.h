#pragma once

#include "engine/modules/ChordResonator.h"
#include "engine/modules/Chorus.h"
#include "engine/modules/CrossModulator.h"
#include "engine/modules/Dirt.h"
#include "engine/modules/Duck.h"
#include "engine/modules/Echo.h"
#include "engine/modules/Mouth.h"
#include "engine/modules/OutputStage.h"
#include "engine/modules/PhaserFlanger.h"
#include "engine/modules/Space.h"
#include "engine/modules/TextureProcessor.h"
#include "engine/modules/Wobble.h"
#include "parameters/SoundPatch.h"

#include <array>
#include <memory>
#include <vector>

namespace velmora
{
// The master effects chain that follows the string voices: Mouth, Swirl, Shift, Dirt, Ensemble,
// Echo, Grains, Space with the chord resonator, Wobble, Duck and Output, in this order, on stereo
// chunks of at most 64 samples. Continuous settings are smoothed once per chunk; every stage fades
// in and out over 10 ms and keeps running until its tail has faded, so switching never clicks.
// Both editions hold one; only the instrument edition runs it.
class EffectsChain
{
public:
    static constexpr int kMaxChunk = 64;
    static constexpr int kSmoothers = 60;

    EffectsChain();
    ~EffectsChain();
    EffectsChain (const EffectsChain&) = delete;
    EffectsChain& operator= (const EffectsChain&) = delete;

    // Sizes the chain for the rate and the largest block, then resets it. Allocates; called
    // from preparation only.
    void prepare (double sampleRate, int maxBlockSize);
    // Clears every stage's state; the next chunk takes its settings without a glide.
    void reset() noexcept;

    // n samples (1..64) of both channels in place; a chunk longer than the work buffers is left
    // untouched.
    void process (float* left, float* right, int n, const FxPatch& patch) noexcept;

    double sampleRate() const { return rate; }
    int scratchSize() const { return (int) workLeft.size(); }

    // Seams for tests.
    // The working copy of the last chunk, with its smoothed values.
    const FxPatch& smoothedPatch() const noexcept { return working; }
    float spaceFade() const noexcept { return spaceOnFade; }
    float echoFade() const noexcept { return echoOnFade; }
    const Space& space() const noexcept { return reverb; }
    const Wobble& wobble() const noexcept { return wobbleStage; }
    const Duck& duck() const noexcept { return duckStage; }

private:
    struct Smoother
    {
        float value = 0.0f;
        bool held = false;
    };

    void saveDry (const float* left, const float* right, int n) noexcept;
    void blendStage (float* left, float* right, int n, float& fade, bool on) noexcept;
    void equalPowerMix (const float* left, const float* right, int n, float mix) noexcept;
    void smooth (int n) noexcept;

    void runMouth (float* left, float* right, int n) noexcept;
    void runSwirl (float* left, float* right, int n) noexcept;
    void runShift (float* left, float* right, int n) noexcept;
    void runEnsemble (float* left, float* right, int n) noexcept;
    void runEcho (float* left, float* right, int n) noexcept;
    void runGrains (float* left, float* right, int n) noexcept;
    void runSpace (float* left, float* right, int n) noexcept;

    double rate = 48000.0;
    FxPatch working;

    Chorus swirlChorus, ensembleChorus;
    PhaserFlanger sweep;
    Echo echo;
    Space reverb;
    ChordResonator resonator;
    Wobble wobbleStage;
    Duck duckStage;
    OutputStage output;
    Dirt crush, tape, drive;
    Mouth mouth;
    MouthBreath breath;
    std::unique_ptr<TextureProcessor> texture;
    std::unique_ptr<CrossModulator> crossModulator;

    std::vector<float> workLeft, workRight;
    float mouthFade = 0.0f, swirlFade = 0.0f, shiftFade = 0.0f, ensembleFade = 0.0f, echoOnFade = 0.0f,
          grainsFade = 0.0f, spaceOnFade = 0.0f;
    float fadeStep = 0.002f;
    std::array<Smoother, kSmoothers> smoothers {};
};
} // namespace velmora
