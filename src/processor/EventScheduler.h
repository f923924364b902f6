#pragma once

#include "processor/NoteEvent.h"
#include "processor/Roll.h"
#include "processor/Stream.h"

#include <array>
#include <cstdint>

namespace velmora
{
// The finger-picking roll as the audio thread reads it for one block.
struct RollSettings
{
    bool on = false;
    std::array<std::uint8_t, maxRollSteps> steps{};
    std::int32_t len = 8; // 6, or anything else for 8
    float step = 0.25f;   // beats per roll step
    float accent = 0.5f;  // 0..1
    float human = 3.0f;   // ms
    float swing = 0.0f;   // -1..1
};

// Turns the stream into the string events of one audio block. It keeps nothing between calls:
// its timing and velocity variations are hashes of cycle, block, cell and string, so a window
// yields the same events however the song is cut into blocks, and after any jump.
class EventScheduler
{
public:
    // Fills the list with every event whose time lies in [windowStart, windowEnd) beats.
    // emitFrom, when at or after 0 and before windowStart, also plays the events from there
    // on, at the block's first sample. playedUntil, when after windowStart, leaves out the events
    // before it: an earlier block that covered the same beats has played them. roll may be null.
    // earlierSamplesPerBeat, when above 0, is the tempo of the block that ended at windowStart:
    // strums and timing spread in milliseconds span other beats at another tempo, and an event
    // near the edge must not be due in both blocks (nor in neither).
    static void schedule (const Stream& stream, double windowStart, double windowEnd, double samplesPerBeat,
                          double sampleRate, int blockLength, NoteEventList& events, float swing,
                          const RollSettings* roll, double emitFrom = -1.0, double playedUntil = -1.0,
                          double earlierSamplesPerBeat = 0.0);

    // The per-stroke hash of loop cycle, block and cell or step index.
    static constexpr std::uint32_t mix (std::uint32_t cycle, std::uint32_t block, std::uint32_t index)
    {
        std::uint32_t x = (cycle * 0x9E3779B1u) ^ (block * 0x85EBCA6Bu);
        x = (x ^ (x >> 13)) * 0xC2B2AE35u;
        x ^= index * 0x27D4EB2Fu;
        return (x ^ (x >> 16)) * 0x165667B1u;
    }

    // A number in [0, 1) drawn from a stroke hash for one purpose k.
    static constexpr float random (std::uint32_t strokeHash, std::uint32_t k)
    {
        const std::uint32_t y = (k * 0x9E3779B1u) ^ strokeHash;
        const std::uint32_t r = (y ^ (y >> 15)) & 0xFFFFFFu;
        return static_cast<float> (r) * (1.0f / 16777216.0f);
    }
};

// The widest a stroke of the song reaches in ms (spread plus random delay), at least 0.
float maxStrumSpread (const Stream& stream);
} // namespace velmora
