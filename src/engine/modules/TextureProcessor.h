#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace velmora
{
/** What the effects chain hands the granular texture effect for a chunk of at most 64 frames. */
struct TextureParams
{
    std::int32_t mode = 0;   // memory: 0 "Clean", 2 "Tape" (1 plays as 0, 3 as 2)
    float position = 0.5f;   // 0..1, how far back grains start
    float size = 0.5f;       // 0..1; reaches the grains as at most 0.97
    float pitch = 0.0f;      // semitones, -24..24
    float density = 0.5f;    // 0..1: regular below the middle, random above, none at it
    float texture = 0.5f;    // 0..1, window shape
    float spread = 0.5f;     // 0..1, random variation per grain
    float feedback = 0.0f;   // not read
    float reverb = 0.0f;     // not read
    bool freeze = false;
    std::int32_t seedMode = 0;      // 0 free, 1 note onsets, 2 tempo clock
    std::int32_t clockDivision = 4; // 0..7, not read: clockBeats carries it
    float clockBeats = 0.5f;        // length of one clock division in beats
    std::int32_t onsetCount = 0;    // 0..16
    std::array<std::int32_t, 16> onsets {}; // frames from the chunk start
    double beatPosition = 0.0;      // beat position of the chunk's first frame
    double beatsPerSample = 0.0;    // beats per host frame
    bool running = false;           // the transport plays
    bool tempoLock = false;         // not read
};

/** The granular texture effect behind the Grains stage: it records the stereo signal into a
    sample memory of 4 s ("Clean", 16-bit) or 10.7 s ("Tape", 12-bit at half rate) and plays it
    back as up to 32 overlapping grains, started freely, on note onsets or on a tempo clock. It
    runs at 48 kHz in blocks of 32 frames whatever the host rate and gives back only the wet
    signal, at unit gain, limited; the caller mixes it with the dry one. */
class TextureProcessor
{
public:
    struct Impl;

    TextureProcessor();
    ~TextureProcessor();
    TextureProcessor (const TextureProcessor&) = delete;
    TextureProcessor& operator= (const TextureProcessor&) = delete;

    /** Allocates the sample memory (once) and starts everything afresh in "Clean". A rate that is
        no number, 1 or less or infinite is taken as 48000; the block size is not used. */
    void prepare (double sampleRate, int maxBlock = 0);

    /** count wet frames per channel from the stereo input; input and output are distinct arrays.
        Before prepare it writes silence. */
    void process (const float* inLeft, const float* inRight, float* outLeft, float* outRight, int count,
                  const TextureParams& params) noexcept;

    double sampleRate() const noexcept;

    Impl& implForTesting() noexcept { return *impl; }

private:
    std::unique_ptr<Impl> impl;
};
} // namespace velmora
