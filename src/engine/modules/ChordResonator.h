#pragma once

#include <array>
#include <cstddef>

namespace velmora
{
/** A bank of resonant band-passes tuned to the chord that plays: each string's note and the two
    octaves above it ring along with the wet signal. Pitches glide to a new chord over 40 ms and
    gains fade over 60 ms; a make-up gain matches the output's level to the input's. */
class ChordResonator
{
public:
    static constexpr int kTones = 6;
    static constexpr int kPartials = 3;

    /** Rate for the coefficients; then init. */
    void prepare (double sampleRate) noexcept;
    /** Clears every state; pitches unset, make-up gain 8, inactive. */
    void init() noexcept;

    /** MIDI notes of the six strings, -1 for a muted string; before each chunk. */
    void setTones (const std::array<float, kTones>& tones) noexcept { chordTones = tones; }

    /** Blends tune (0..1) of the resonance into both channels in place. Skipped while tune is 0
        and it was already inactive. */
    void process (float* left, float* right, int n, float tune) noexcept;

    // Seams for tests.
    float pitch (int tone, int partial) const noexcept { return resonator (tone, partial).pitch; }
    float gain (int tone, int partial) const noexcept { return resonator (tone, partial).gain; }
    float frequency (int tone, int partial) const noexcept { return resonator (tone, partial).hz; }
    float makeUpGain() const noexcept { return makeUp; }
    bool isActive() const noexcept { return active; }

private:
    struct Resonator
    {
        float pitch = -1.0f;
        float gain = 0.0f;
        float hz = 0.0f;
        float g = 0.0f, a1 = 1.0f, a2 = 0.0f;
        std::array<std::array<float, 2>, 2> states {}; // [channel][s1, s2]
        // The pitch hz, g, a1 and a2 were worked out for, and whether it gave a usable frequency.
        float tunedPitch = 0.0f;
        bool tuned = false, valid = false;
    };

    // The per-call factors, kept with what they were worked out for.
    struct Factors
    {
        int length = 0;
        float glide = 0.0f, fade = 0.0f, follower = 0.0f;
        bool valid = false, followerValid = false;
    };

    const Resonator& resonator (int tone, int partial) const noexcept { return resonators[(std::size_t) (tone * kPartials + partial)]; }

    static constexpr std::size_t kBank = (std::size_t) (kTones * kPartials);
    static constexpr std::size_t kLanes = 20; // the bank rounded up to whole vector steps
    static constexpr int kSpan = 64;

    // The bank laid out lane by lane for one call; the spare lanes stay silent.
    struct Lanes
    {
        alignas (16) std::array<float, kLanes> on {}, g {}, a1 {}, a2 {}, gain {};
        alignas (16) std::array<std::array<float, kLanes>, 2> s1 {}, s2 {};
        alignas (16) std::array<std::array<std::array<float, kLanes>, kSpan>, 2> products {};
        alignas (16) std::array<std::array<float, kSpan>, 2> sums {};
    };

    float sampleRate = 48000.0f;
    std::array<float, kTones> chordTones { -1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f };
    std::array<Resonator, kTones * kPartials> resonators {};
    float inputPower = 0.0f, outputPower = 0.0f;
    float makeUp = 8.0f;
    bool active = false;
    Factors factors;
    Lanes lanes;
};
} // namespace velmora
