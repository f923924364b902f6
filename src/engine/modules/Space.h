#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace velmora
{
/** The nearest prime to a target length: upward candidates are tried before downward ones at each
    distance, and a target below 3 gives 3. */
int nearestPrime (int target) noexcept;

/** The Space reverb: ten input diffusers into a feedback delay network of 16 prime-length lines,
    each with two nested allpasses, damping and a low shelf, mixed by a Householder matrix. Its
    decay follows a time; "Smear" moves the lines' allpass delays at random; an octave-up shimmer
    can be fed back into the loop. The loop level is limited, so even the longest decay with
    shimmer cannot run away. Replaces its input with the wet signal. */
class Space
{
public:
    static constexpr int kLines = 16;
    static constexpr int kDiffusers = 10;
    static constexpr int kGrains = 3;

    /** Builds every line and buffer for the rate (only call that allocates), configures the
        defaults and clears. */
    void prepare (double sampleRate, int channels = 2);
    void clear() noexcept;

    /** Per chunk. decay, tone, shimmer and spread 0..1, cutoff in Hz, size 0..1 (0.5 = the base
        lengths, 0 halves them, 1 doubles them). */
    void configure (float decay, float tone, float shimmer, float spread, float cutoff, float size) noexcept;

    /** Replaces both channels with the wet signal; nothing before prepare. */
    void process (float* left, float* right, int n) noexcept;

    // Seams for tests.
    int baseLength (int line, int which) const noexcept { return lines[(std::size_t) line].base[(std::size_t) which]; }
    int targetLength (int line, int which) const noexcept { return lines[(std::size_t) line].target[(std::size_t) which]; }
    double currentLength (int line, int which) const noexcept { return lines[(std::size_t) line].current[(std::size_t) which]; }
    int bufferLength (int line, int which) const noexcept;
    float lineGain (int line) const noexcept { return lines[(std::size_t) line].gainTarget; }
    float decaySeconds() const noexcept { return t60; }
    float outputCoefficient() const noexcept { return outputPole; }
    float shimmerTarget() const noexcept { return shimmerAmountTarget; }
    float spreadTarget() const noexcept { return spreadAmountTarget; }
    float limiterGain() const noexcept { return limiter; }
    int modulationCountdown (int line) const noexcept { return lines[(std::size_t) line].countdown; }
    int grainWindow() const noexcept { return window; }
    int ringSize() const noexcept { return ringMask + 1; }
    // Where the processor has AVX the secondary read distances go four to a register, else two;
    // both give the same bits.
    void allowAvxForTesting (bool allowed) noexcept { avxAllowed = allowed; }

private:
    struct Line
    {
        // Main, secondary, tertiary; each is `sizes` long, then repeats its first samples so a
        // stretch can be read or written in one run.
        std::array<std::vector<float>, 3> buffers;
        std::array<int, 3> sizes {};
        std::array<int, 3> base {}, target {};
        std::array<double, 3> current {}; // fractional: a float could not creep the last samples of a glide
        std::array<int, 3> write {};
        double tapLeftTarget = 1.0, tapRightTarget = 1.0, tapLeft = 1.0, tapRight = 1.0;
        float gainTarget = 0.0f, gain = 0.0f, lowTarget = 1.0f, low = 1.0f;
        float damp = 0.0f, shelf = 0.0f;
        float modTarget = 0.0f, mod = 0.0f;
        int countdown = 0, period = 1;
        float signLeft = 1.0f, signRight = 1.0f, signIn = 1.0f;
        // Whole-sample read distances of the settled lengths, and the Smear's swing per unit.
        int mainDelay = 1, tertiaryDelay = 1, tapLeftDelay = 1, tapRightDelay = 1;
        double swingScale = 1.2;
    };

    struct Diffuser
    {
        std::vector<float> buffer; // `size` long, then repeats its first samples as a line buffer does
        int size = 15;
        int length = 5;
        int write = 0;
        float gain = 0.6f;
        double phase = 0.0, step = 0.0;
    };

    struct Shifter
    {
        float ratio = 2.0f, target = 2.0f;
        std::array<float, kGrains> phase {};
        std::array<float, kGrains> jitter {};
    };

    std::uint32_t nextRandom() noexcept;
    void diffuse (float* x, int span) noexcept;
    // The grains' output at one sample, from the phases and jitters the schedule recorded, with
    // the ring's write position at that sample.
    float shift (int side, int at, int write) const noexcept;
    // The same over samples [from, to) of a stretch whose feed is in the ring, four to a register.
    void shiftStretch (int from, int to) noexcept;
    int schedule (const float* left, const float* right, int start, int n, int span, bool keepEveryGrain) noexcept;
    // While a length or tap glides: every line sample by sample, reads interpolated.
    void runGliding (float* left, float* right, int n, bool gainsSettled, bool shimmerSilent) noexcept;
    // Once every length sits on its whole-sample target: the passes of a stretch below.
    void runSettled (float* left, float* right, int n, bool gainsSettled, bool shimmerSilent) noexcept;
    void modulateLines (int span, bool gainsSettled) noexcept;
    void readLine (int line, int span) noexcept;
    void dampLines (int span, bool gainsSettled) noexcept;
    void mixStretch (int start, int n, int span, bool shimmerSilent) noexcept;
    void feedBackAndTap (float* left, float* right, int start, int span, bool gainsSettled) noexcept;
    float limitLoop (float total) noexcept;
    void filterOutput (float tapLeft, float tapRight, float& left, float& right) noexcept;
    void feedShimmer (float feedLeft, float feedRight, bool sounding, int at) noexcept;
    void flushStates() noexcept;

    double sampleRate = 48000.0;
    std::array<Line, kLines> lines;
    std::array<Diffuser, kDiffusers> diffusers;

    float t60 = 6.0f;
    float lastSize = -1.0f;
    float gainsT60 = -1.0f, toneFor = -1.0f; // what the line gains and the tone coefficient were worked out for
    double gainsLowRatio = -1.0;
    float nestedTarget = 0.3f, nested = 0.3f;
    float toneTarget = 0.5f, tone = 0.5f;
    float shimmerAmountTarget = 0.0f, shimmerAmount = 0.0f;
    float spreadAmountTarget = 0.5f, spreadAmount = 0.5f;
    float parameterSmoothing = 0.001f;
    double lengthSmoothing = 0.0001;
    float limiterAttack = 0.0026f, limiterRelease = 0.0001f, limiterSmoothing = 0.0005f;
    float shelfPole = 0.034f, ratioGlide = 0.002f;
    float follower = 0.0f, limiter = 1.0f;

    float outputPole = 0.9f;
    std::array<std::array<float, 2>, 2> outputStates {}; // [channel][stage]

    // Each ring is ringMask + 1 long, then repeats its first samples, so a grain's four points can
    // be read in one run.
    std::array<std::vector<float>, 2> rings;
    int ringMask = 0, ringWrite = 0;
    std::array<float, 2> highPassStates {}, lowPassStates {};
    float highPassPole = 0.04f, lowPassPole = 0.6f;
    std::array<Shifter, 2> shifters;
    int window = 256, jitterRange = 1;
    std::array<float, 2> shimmerOut {};

    std::uint32_t randomState = 0x9E3779B9u;
    bool avxAllowed = true;

    // One stretch of at most kSpan samples. What is shared by every line is worked out first, for
    // the whole stretch; then each line's delays over the stretch, then its filters and the
    // feedback. No line reads, within a stretch, what its own writes in that stretch put there
    // (the stretch is never longer than the shortest delay it reads through), so a line's reads
    // and writes of a stretch can each be done at once.
    static constexpr int kSpan = 64;
    struct Stretch
    {
        // [sample][line] where the lines are worked side by side, [line][sample] where each line's
        // stretch is worked in one run.
        alignas (16) std::array<std::array<float, kLines>, kSpan> modulation, lows;
        alignas (16) std::array<std::array<float, kSpan>, kLines> modulationRuns, fraction, allpassed, outputs, gains;
        alignas (16) std::array<std::array<int, kSpan>, kLines> whole;
        alignas (16) std::array<float, kSpan> diffused, tone, nested, spread, shimmerWeight, loopWeight;
        alignas (16) std::array<float, kSpan> limit, mean, tapLeft, tapRight;
        alignas (16) std::array<std::array<float, kSpan + 1>, 2> shimmer; // [side][sample]: the output before each sample
        alignas (16) std::array<std::array<float, kSpan>, 2> shimmerIn, feedIn; // v x shimmer, and f x input sign +1 / -1
        std::array<int, kLines> events;
        std::array<std::array<int, kSpan>, kLines> eventAt;
        std::array<std::array<float, kSpan>, kLines> eventTarget;
        std::array<std::array<std::array<float, kSpan>, kGrains>, 2> grainPhase, grainJitter;
    };
    Stretch stretch;
};
} // namespace velmora
