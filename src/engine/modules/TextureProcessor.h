#pragma once

#include <array>
#include <cstdint>

namespace velmora
{
/** What the effects chain hands the granular texture engine for a chunk. */
struct TextureParams
{
    std::int32_t mode = 0; // the chain sends 0 and 2
    float position = 0.5f;
    float size = 0.5f;
    float pitch = 0.0f; // semitones
    float density = 0.5f;
    float texture = 0.5f;
    float spread = 0.5f;
    float amountA = 0.0f;
    float amountB = 0.0f;
    bool freeze = false;
    std::int32_t seed = 0;     // 0 free, 1 note onsets, 2 tempo clock
    std::int32_t division = 4; // 0..7
    float divisionBeats = 0.5f;
    std::int32_t onsetCount = 0; // 0..16
    std::array<std::int32_t, 16> onsets {}; // samples from the chunk start
    double ppq = 0.0;            // beat position at the chunk start
    double beatsPerSample = 0.0;
    bool playing = false;
    bool tempoLock = false;
};

/** Owning holder of the granular texture engine. Until the engine itself is in, it answers as it
    does before prepare: silence. */
class TextureProcessor
{
public:
    TextureProcessor();
    ~TextureProcessor();
    TextureProcessor (const TextureProcessor&) = delete;
    TextureProcessor& operator= (const TextureProcessor&) = delete;

    /** A rate of 1 or less is taken as 48000; the block size is not used. */
    void prepare (double sampleRate, int maxBlock);

    /** count wet samples per channel from the stereo input; the caller mixes them with the dry
        signal. */
    void process (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int count,
                  const TextureParams& params) noexcept;

    double sampleRate() const noexcept { return rate; }

private:
    double rate = 48000.0;
};
} // namespace velmora
