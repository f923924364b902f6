#pragma once

#include <atomic>
#include <cstdint>

namespace velmora
{

/** One step of the linear congruential generator that every engine generator uses. */
inline constexpr std::uint32_t lcgNext (std::uint32_t state) noexcept { return state * 1664525u + 1013904223u; }

/** The engine's reading of a generator word: (state >> 8) x 2^-23 - 1, in [-1, 1). */
inline constexpr float lcgBipolar (std::uint32_t state) noexcept
{
    return static_cast<float> (state >> 8) * (1.0f / 8388608.0f) - 1.0f;
}

/** Advances a generator that keeps its own state and reads the new word. */
inline float nextBipolar (std::uint32_t& state) noexcept
{
    state = lcgNext (state);
    return lcgBipolar (state);
}

/** The one random generator of the synthesizer: a 32-bit linear congruential state shared by every
    engine, the resonator, the texture effect and the tape wobble, 33 when the program loads and
    never reseeded.

    Several plug-in instances render on different host threads, so the word is an atomic with
    relaxed load and store: a plain word would be a data race. No locked read-modify-write: two
    threads drawing at once may draw the same value, which costs nothing audible, while a single
    thread's sequence stays exactly the generator's. */
class Random
{
public:
    static std::uint32_t nextWord() noexcept
    {
        const auto next = lcgNext (state().load (std::memory_order_relaxed));
        state().store (next, std::memory_order_relaxed);
        return next;
    }

    /** In [0, 1). The product rounds to 1 for the top 128 words, which would step outside the
        range every caller indexes or scales by; those words give the largest float below 1. */
    static float nextFloat() noexcept
    {
        const float f = static_cast<float> (nextWord()) * (1.0f / 4294967296.0f);
        return f < 1.0f ? f : 0x1.fffffep-1f;
    }

    /** In [-1, 1). */
    static float nextBipolar() noexcept { return 2.0f * nextFloat() - 1.0f; }

    /** Tests start a sequence from a known word. */
    static void setStateForTesting (std::uint32_t word) noexcept { state().store (word, std::memory_order_relaxed); }

    static std::uint32_t stateForTesting() noexcept { return state().load (std::memory_order_relaxed); }

    static constexpr std::uint32_t kInitialState = 33u;

private:
    static std::atomic<std::uint32_t>& state() noexcept
    {
        static std::atomic<std::uint32_t> word { kInitialState };
        return word;
    }
};

} // namespace velmora
