#include "engine/modules/Space.h"

#include "engine/dsp/Float4.h"
#include "engine/dsp/Interpolation.h"
#include "engine/dsp/Sanitize.h"
#include "engine/dsp/Sine.h"


#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora
{
namespace
{
constexpr double kTwoPi = 6.283185307179586;
constexpr float kPi = 3.14159265f;

constexpr std::array<double, Space::kLines> kLineMs { 38.0, 42.9, 48.4, 54.7, 61.7, 69.7, 78.7, 88.8,
                                                      100.3, 113.2, 127.8, 144.3, 162.9, 183.9, 207.6, 234.4 };
constexpr std::array<double, Space::kDiffusers> kDiffuserMs { 0.43, 0.79, 1.27, 1.93, 2.61, 3.37, 7.9, 11.3, 23.7, 41.1 };
constexpr std::array<float, Space::kDiffusers> kDiffuserGains { 0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 0.6f, 0.65f, 0.65f, 0.62f, 0.62f };
constexpr std::array<double, 3> kLengthRatios { 1.0, 0.23, 0.09 };

bool isOddPrime (int candidate) noexcept
{
    if (candidate < 3 || (candidate & 1) == 0)
        return false;
    for (int d = 3; (long long) d * d <= candidate; d += 2)
        if (candidate % d == 0)
            return false;
    return true;
}

int roundToInt (double x) noexcept
{
    return (int) std::lround (clampFinite (x, -1.0e9, 1.0e9));
}

// A write into a delay line: a value that is no finite number is stored as silence, so one broken
// input cannot circulate in the loop for good.
inline float silenceIfBroken (float value) noexcept
{
    return std::abs (value) <= std::numeric_limits<float>::max() ? value : 0.0f; // false for NaN too
}

inline Float4 silenceIfBroken4 (Float4 value) noexcept
{
    return (Float4) ((Uint4) (magnitude4 (value) <= std::numeric_limits<float>::max()) & (Uint4) value);
}

inline void store (float& slot, float value) noexcept
{
    slot = silenceIfBroken (value);
}

constexpr int kGuard = 64; // a line buffer's repeat of its first samples past its end

// One write into a line buffer, and into its repeat past the end when the slot has one.
inline void put (float* buffer, int size, int at, float value) noexcept
{
    value = silenceIfBroken (value);
    buffer[at] = value;
    if (at < kGuard)
        buffer[at + size] = value;
}

// After n (at most kGuard) samples were written straight from `at`: what went past the end
// belongs to the first slots, and the first slots written are repeated past the end.
inline void settleRun (float* buffer, int size, int at, int n) noexcept
{
    const int end = at + n;
    if (end > size)
        std::copy (buffer + size, buffer + end, buffer);
    if (at < kGuard)
        std::copy (buffer + at, buffer + std::min ({ end, size, kGuard }), buffer + size + at);
}

// A position up to one buffer length behind the start, brought back into the buffer.
inline int wrapBack (int position, int size) noexcept
{
    return position < 0 ? position + size : position;
}

// n consecutive samples of a circular buffer from `from`, and the same for a write: at most two
// pieces, as n is never more than the buffer holds.
inline void readRun (const float* buffer, int size, int from, float* to, int n) noexcept
{
    const int first = std::min (n, size - from);
    std::copy_n (buffer + from, first, to);
    std::copy_n (buffer, n - first, to + first);
}

inline void writeRun (float* buffer, int size, int at, const float* from, int n) noexcept
{
    const int first = std::min (n, size - at);
    std::copy_n (from, first, buffer + at);
    std::copy_n (from + first, n - first, buffer);
}

inline float magnitudeOf (float x) noexcept
{
    return std::abs (x);
}

inline Float4 magnitudeOf (Float4 x) noexcept
{
    return magnitude4 (x);
}

// Four lines to a register.
constexpr std::size_t kLineGroups = (std::size_t) Space::kLines / kFloat4Width;
static_assert ((std::size_t) Space::kLines % kFloat4Width == 0);

// Values worked side by side ([sample][line] rows) turned into each line's run of the stretch
// ([line][sample]), four samples of four lines at a time.
template <typename Rows, typename Runs>
void rowsToRuns (const Rows& rows, Runs& runs, int span) noexcept
{
    int i = 0;
    for (; i + 4 <= span; i += 4)
        for (std::size_t at = 0; at < (std::size_t) Space::kLines; at += kFloat4Width)
        {
            const auto row = (std::size_t) i;
            Float4 a = load4 (rows[row].data() + at), b = load4 (rows[row + 1].data() + at);
            Float4 c = load4 (rows[row + 2].data() + at), d = load4 (rows[row + 3].data() + at);
            transpose4 (a, b, c, d);
            store4 (a, runs[at].data() + i);
            store4 (b, runs[at + 1].data() + i);
            store4 (c, runs[at + 2].data() + i);
            store4 (d, runs[at + 3].data() + i);
        }
    for (; i < span; ++i)
        for (std::size_t l = 0; l < (std::size_t) Space::kLines; ++l)
            runs[l][(std::size_t) i] = rows[(std::size_t) i][l];
}

// The secondary allpass's read distance over one line's stretch: its whole samples and the
// fraction above them, from the line's modulation and the spread of each sample,
// std::min (std::max (1.0, modulation x swing x spread + length), farthest) in double precision.
struct SecondaryDistances
{
    const float* modulation;
    const double* spread;
    double swing, length, farthest;
    int* whole;
    float* fraction;
};

void secondaryDistancesTail (const SecondaryDistances& s, int from, int span) noexcept
{
    int i = from;
    const Double2 swing = splat2 (s.swing), length = splat2 (s.length), farthest = splat2 (s.farthest), one = splat2 (1.0);
    for (; i + 2 <= span; i += 2)
        splitWhole2 (atMost2 (atLeast2 (widen2 (s.modulation + i) * swing * load2 (s.spread + i) + length, one), farthest), s.whole + i,
                     s.fraction + i);
    for (; i < span; ++i)
    {
        const double d = std::min (std::max (1.0, (double) s.modulation[i] * s.swing * s.spread[i] + s.length), s.farthest);
        s.whole[i] = (int) d;
        s.fraction[i] = (float) (d - (double) s.whole[i]);
    }
}

void secondaryDistancesTwoWide (const SecondaryDistances& s, int span) noexcept
{
    secondaryDistancesTail (s, 0, span);
}

using SecondaryDistancesStep = void (*) (const SecondaryDistances&, int) noexcept;

#if defined(__GNUC__) && defined(__x86_64__)
// Four to a register where the processor has AVX (checked at run time): the same operations on
// each value, so the same results to the bit. Without FMA in the target nothing is contracted.
__attribute__ ((target ("avx"))) void secondaryDistancesFourWide (const SecondaryDistances& s, int span) noexcept
{
    const Double4 swing = Double4 {} + s.swing, length = Double4 {} + s.length, farthest = Double4 {} + s.farthest, one = Double4 {} + 1.0;
    int i = 0;
    for (; i + 4 <= span; i += 4)
    {
        Double4 spread;
        std::memcpy (&spread, s.spread + i, sizeof (spread));
        splitWhole4 (atMost4 (atLeast4 (widen4 (s.modulation + i) * swing * spread + length, one), farthest), s.whole + i, s.fraction + i);
    }
    // The rest is SSE code: the registers' upper halves cleared first, as the compiler does not
    // do it before a jump to other code, and SSE code after wide code without it runs several
    // times slower.
    _mm256_zeroupper();
    secondaryDistancesTail (s, i, span);
}

const SecondaryDistancesStep secondaryDistances =
    processorHasAvx() ? &secondaryDistancesFourWide : &secondaryDistancesTwoWide;
#else
const SecondaryDistancesStep secondaryDistances = &secondaryDistancesTwoWide;
#endif

// The grains' windows over a run of phases, four at a time (n a multiple of 4, at most 64):
// sin (kPi x phase) to the bit of the library's float sine, the few that sineOfAngle4 is unsure
// of from the library itself.
template <typename Sine>
[[gnu::always_inline]] inline void grainWindowsWith (Sine sine, const float* phases, float* windows, int n) noexcept
{
    std::uint64_t unsure = 0;
    for (int i = 0; i < n; i += 4)
    {
        Int4 doubtful;
        store4 (sine (kPi * load4 (phases + i), doubtful), windows + i);
        unsure |= (std::uint64_t) laneBits (doubtful) << i;
    }
    for (; unsure != 0; unsure &= unsure - 1)
    {
        const int i = __builtin_ctzll (unsure);
        windows[i] = std::sin (kPi * phases[i]);
    }
}

void grainWindowsTwoWide (const float* phases, float* windows, int n) noexcept
{
    grainWindowsWith ([] (Float4 angle, Int4& unsure) { return sineOfAngle4 (angle, unsure); }, phases, windows, n);
}

using GrainWindowsStep = void (*) (const float*, float*, int) noexcept;

#if defined(__GNUC__) && defined(__x86_64__)
// Four doubles to a register where the processor has AVX (checked at run time): the same bits.
__attribute__ ((target ("avx"))) void grainWindowsFourWide (const float* phases, float* windows, int n) noexcept
{
    grainWindowsWith ([] (Float4 angle, Int4& unsure) __attribute__ ((target ("avx"))) { return sineOfAngle4Wide (angle, unsure); },
                      phases, windows, n);
    _mm256_zeroupper(); // before the SSE code it returns to
}

const GrainWindowsStep grainWindows = processorHasAvx() ? &grainWindowsFourWide : &grainWindowsTwoWide;
#else
const GrainWindowsStep grainWindows = &grainWindowsTwoWide;
#endif

// The sample written `delay` samples before the write position, linearly interpolated, with the
// delay kept inside the buffer so a long delay can never read what was not yet written over.
inline float readDelay (const float* buffer, int size, int write, double delay) noexcept
{
    const double d = clampFinite (delay, 1.0, (double) (size - 2));
    const int whole = (int) d;
    const auto fraction = (float) (d - (double) whole);
    int a = write - whole;
    if (a < 0)
        a += size;
    int b = a - 1;
    if (b < 0)
        b += size;
    return buffer[a] + (buffer[b] - buffer[a]) * fraction;
}

inline float readDelay (const std::vector<float>& buffer, int write, double delay) noexcept
{
    return readDelay (buffer.data(), (int) buffer.size(), write, delay);
}

template <typename Value>
inline void approach (Value& value, Value target, Value coefficient, Value snap) noexcept
{
    value += (target - value) * coefficient;
    if (std::abs (target - value) < snap)
        value = target;
}

inline float onePoleCoefficient (double hz, double sampleRate) noexcept
{
    return (float) (1.0 - std::exp (-kTwoPi * hz / sampleRate));
}

inline float smoothingCoefficient (double seconds, double sampleRate) noexcept
{
    return (float) (1.0 - std::exp (-1.0 / (seconds * sampleRate)));
}
// The feedback limiter's step: the follower of the loop's level and the gain that holds it.
inline float limitStep (float total, float& follower, float& limiter, float attack, float release, float smoothing) noexcept
{
    const float level = std::abs (total) * 0.70710677f;
    follower += (level - follower) * (level > follower ? attack : release);
    if (! std::isfinite (follower))
        follower = 0.0f;
    const float wanted = follower > 2.4f ? 2.4f / follower : 1.0f;
    approach (limiter, wanted, smoothing, 0.0001f);
    if (! std::isfinite (limiter))
        limiter = 1.0f;
    return std::min (limiter, 1.0f);
}

// One side's shimmer feed through its high-pass and low-pass: what goes into its ring.
inline float shimmerFeedStep (float feed, float& high, float& low, float highPole, float lowPole) noexcept
{
    const float in = 0.42f * feed;
    high += (in - high) * highPole;
    low += (in - high - low) * lowPole;
    return low;
}

// One side's wet output through the two low-passes.
inline float outputStep (float tap, std::array<float, 2>& states, float pole) noexcept
{
    states[0] += (tap * 0.2f - states[0]) * pole;
    states[1] += (states[0] - states[1]) * pole;
    return states[1];
}
} // namespace

int nearestPrime (int target) noexcept
{
    if (target < 3)
        return 3;
    for (int k = 0;; ++k)
    {
        const int up = target + k;
        if (up == 2 || isOddPrime (up))
            return up;
        const int down = target - k;
        if (down > 2 && isOddPrime (down))
            return down;
    }
}

int Space::bufferLength (int line, int which) const noexcept
{
    return lines[(std::size_t) line].sizes[(std::size_t) which];
}

void Space::prepare (double rate, int)
{
    sampleRate = rate > 0.0 ? rate : 48000.0;
    const double sr = sampleRate;

    for (int i = 0; i < kLines; ++i)
    {
        auto& line = lines[(std::size_t) i];
        const int l1 = nearestPrime (roundToInt (kLineMs[(std::size_t) i] * 0.001 * sr));
        line.base = { l1, nearestPrime (roundToInt (kLengthRatios[1] * l1)), nearestPrime (roundToInt (kLengthRatios[2] * l1)) };
        // Room for size x2, for the Smear's swing of the secondary delay at that size, and for the
        // interpolation's second point.
        const int swing = (int) std::ceil (1.2 + 0.001 * l1) + 4;
        for (std::size_t b = 0; b < 3; ++b)
        {
            line.sizes[b] = 2 * line.base[b] + 64 + swing;
            line.buffers[b].assign ((std::size_t) (line.sizes[b] + kGuard), 0.0f);
        }
        line.period = std::max (1, roundToInt (((7 * i) % 16 * 1.1 / 15.0 + 0.7) * sr));
        line.signLeft = ((i ^ (i >> 1)) & 1) != 0 ? -1.0f : 1.0f;
        line.signRight = ((i ^ (i >> 2)) & 1) != 0 ? 1.0f : -1.0f;
        line.signIn = (i & 1) != 0 ? -1.0f : 1.0f;
    }

    for (int j = 0; j < kDiffusers; ++j)
    {
        auto& d = diffusers[(std::size_t) j];
        d.length = nearestPrime (std::max (5, roundToInt (kDiffuserMs[(std::size_t) j] * 0.001 * sr)));
        // Room for the modulated delay's swing and the interpolation, and for a whole stretch
        // between the reads and the writes (the ring's length alone does not change a read).
        d.size = d.length + 10 + kGuard;
        d.buffer.assign ((std::size_t) (d.size + kGuard), 0.0f);
        d.gain = kDiffuserGains[(std::size_t) j];
        d.step = j < 8 ? 0.0 : ((j - 8) * 0.07 + 0.11) / sr;
    }

    window = std::max (256, roundToInt (0.18 * sr));
    jitterRange = std::max (1, roundToInt (0.012 * sr));
    // The grains reach at most window + jitterRange + 5 samples back; a stretch's feed goes into
    // the ring before its grains read it, so the ring holds a stretch more.
    int ring = 256;
    while (ring < window + jitterRange + 16 + kSpan)
        ring *= 2;
    for (auto& r : rings)
        r.assign ((std::size_t) (ring + kGuard), 0.0f);
    ringMask = ring - 1;

    parameterSmoothing = smoothingCoefficient (0.03, sr);
    lengthSmoothing = 1.0 - std::exp (-1.0 / (0.25 * sr));
    limiterAttack = smoothingCoefficient (0.008, sr);
    limiterRelease = smoothingCoefficient (0.25, sr);
    limiterSmoothing = smoothingCoefficient (0.04, sr);
    shelfPole = onePoleCoefficient (260.0, sr);
    ratioGlide = smoothingCoefficient (0.01, sr);

    lastSize = -1.0f;
    gainsT60 = -1.0f;
    toneFor = -1.0f;
    configure (0.5f, 0.5f, 0.0f, 0.5f, 18000.0f, 0.5f);
    clear();
}

void Space::clear() noexcept
{
    for (int i = 0; i < kLines; ++i)
    {
        auto& line = lines[(std::size_t) i];
        for (std::size_t b = 0; b < 3; ++b)
        {
            std::fill (line.buffers[b].begin(), line.buffers[b].end(), 0.0f);
            line.current[b] = (double) line.target[b];
            line.write[b] = 0;
        }
        line.tapLeft = line.tapLeftTarget;
        line.tapRight = line.tapRightTarget;
        line.gain = line.gainTarget;
        line.low = line.lowTarget;
        line.damp = line.shelf = 0.0f;
        line.modTarget = line.mod = 0.0f;
        line.countdown = (977 * i) % line.period;
    }
    for (auto& d : diffusers)
    {
        std::fill (d.buffer.begin(), d.buffer.end(), 0.0f);
        d.write = 0;
    }
    for (int j = 0; j < kDiffusers; ++j)
        diffusers[(std::size_t) j].phase = 0.31 * j - std::floor (0.31 * j);

    tone = toneTarget;
    nested = nestedTarget;
    shimmerAmount = shimmerAmountTarget;
    spreadAmount = spreadAmountTarget;
    follower = 0.0f;
    limiter = 1.0f;
    outputStates = {};
    for (auto& r : rings)
        std::fill (r.begin(), r.end(), 0.0f);
    ringWrite = 0;
    highPassStates = {};
    lowPassStates = {};
    for (auto& s : shifters)
    {
        s.ratio = s.target;
        s.phase = { 0.0f, 1.0f / 3.0f, 2.0f / 3.0f };
        s.jitter = {};
    }
    shimmerOut = {};
    randomState = 0x9E3779B9u;
}

void Space::configure (float decay, float toneAmount, float shimmer, float spread, float cutoff, float size) noexcept
{
    const double sr = sampleRate;
    outputPole = onePoleCoefficient (clampFinite (cutoff, 1200.0f, 18000.0f), sr);

    const double d = clampFinite (decay, 0.0f, 1.0f);
    t60 = (float) std::pow (10.0, 1.842 * d * d + 0.635 * d);
    const float toneValue = clampFinite (toneAmount, 0.0f, 1.0f);
    const double lowRatio = std::clamp ((1.3 - 0.55 * toneValue) * 0.85, 0.55, 1.7);

    const float s = clampFinite (size, 0.0f, 1.0f);
    bool lengthsMoved = false;
    if (std::abs (s - lastSize) > 0.0001f)
    {
        lastSize = s;
        lengthsMoved = true;
        const double r = std::exp2 (2.0 * (s - 0.5));
        for (auto& line : lines)
        {
            for (std::size_t b = 0; b < 3; ++b)
                line.target[b] = nearestPrime (roundToInt (line.base[b] * r));
            line.tapLeftTarget = (double) std::max (1, roundToInt (0.29 * line.target[0]));
            line.tapRightTarget = (double) std::max (1, roundToInt (0.67 * line.target[0]));
        }
    }

    // Called every chunk: the gains are only worked out again when what they follow has moved.
    if (lengthsMoved || t60 != gainsT60 || lowRatio != gainsLowRatio)
    {
        gainsT60 = t60;
        gainsLowRatio = lowRatio;
        for (auto& line : lines)
        {
            const double exponent = -3.0 * (line.target[0] + line.target[1] + line.target[2]) / (sr * t60);
            line.gainTarget = (float) std::pow (10.0, exponent);
            line.lowTarget = (float) std::pow (10.0, exponent * (1.0 / lowRatio - 1.0));
        }
    }

    nestedTarget = 0.3f + 0.15f * std::clamp (t60 - 1.0f, 0.0f, 1.0f);
    if (toneValue != toneFor)
    {
        toneFor = toneValue;
        const double m = std::clamp ((std::pow ((double) toneValue, 1.3) * 7800.0 + 1200.0) * 1.15, 600.0, 16000.0);
        toneTarget = onePoleCoefficient (m, sr);
    }
    shimmerAmountTarget = clampFinite (shimmer, 0.0f, 1.0f);
    spreadAmountTarget = clampFinite (spread, 0.0f, 1.0f);
    for (auto& shifter : shifters)
        shifter.target = 2.0f;
    highPassPole = onePoleCoefficient (320.0, sr);
    lowPassPole = std::min (onePoleCoefficient (6800.0, sr), outputPole);
}

std::uint32_t Space::nextRandom() noexcept
{
    randomState ^= randomState << 13;
    randomState ^= randomState >> 17;
    randomState ^= randomState << 5;
    return randomState;
}

void Space::diffuse (float* x, int span) noexcept
{
    // Each diffuser takes the whole stretch in turn: the same steps, sample by sample, as one
    // sample at a time through all ten. A chunk is never longer than the diffuser's shortest
    // delay, so its reads all come from before it and can be taken first.
    for (auto& d : diffusers)
    {
        float* const buffer = d.buffer.data();
        const int size = d.size;
        const float gain = d.gain;
        const bool fixed = d.step <= 0.0;
        const int chunk = fixed ? std::min (d.length, kGuard) : std::clamp (d.length - 4, 1, kGuard);
        alignas (16) std::array<float, kGuard> moving;
        for (int start = 0; start < span; start += chunk)
        {
            const int m = std::min (chunk, span - start);
            const int write = d.write;
            const float* read = moving.data();
            if (fixed)
            {
                // A whole-sample delay: the interpolated read would give exactly this sample.
                read = buffer + wrapBack (write - d.length, size);
            }
            else
            {
                // The swing moves the delay by a few samples over seconds: most chunks read two
                // plain runs, one sample apart, through the buffer's repeat past its end.
                // The phase steps one sample after the other; the rest goes four samples to a
                // register. The delay is a float, so its whole part and the fraction above it come
                // out of float arithmetic exactly as they would from its double, and the limits
                // (whole numbers a float holds) compare the same.
                alignas (16) std::array<int, kGuard> whole;
                alignas (16) std::array<float, kGuard> fraction, swing;
                for (int i = 0; i < m; ++i)
                {
                    d.phase += d.step;
                    if (d.phase >= 1.0)
                        d.phase -= 1.0;
                    swing[(std::size_t) i] = (float) (2.0 * d.phase - 1.0);
                }
                const float length = (float) d.length, highest = (float) (size - 2);
                const auto delayAt = [&] (auto s)
                {
                    const auto p = 4.0f * s * (1.0f - magnitudeOf (s));
                    return length + 3.0f * (p + 0.225f * (magnitudeOf (p) * p - p));
                };
                int i = 0;
                for (; i + 4 <= m; i += 4)
                {
                    Float4 delay = delayAt (load4 (swing.data() + i));
                    delay = select4 (delay == delay, delay, splat4 (0.0f)); // NaN counts as 0
                    delay = select4 (delay < 1.0f, splat4 (1.0f), select4 (delay > highest, splat4 (highest), delay));
                    const Int4 w = __builtin_convertvector (delay, Int4);
                    std::memcpy (whole.data() + i, &w, sizeof (w));
                    store4 (delay - __builtin_convertvector (w, Float4), fraction.data() + i);
                }
                for (; i < m; ++i)
                {
                    const double clamped = clampFinite ((double) delayAt (swing[(std::size_t) i]), 1.0, (double) (size - 2));
                    whole[(std::size_t) i] = (int) clamped;
                    fraction[(std::size_t) i] = (float) (clamped - (double) whole[(std::size_t) i]);
                }
                int moved = 0;
                for (int i = 0; i < m; ++i)
                    moved |= whole[(std::size_t) i] ^ whole[0];
                if (moved == 0)
                {
                    const float* const earlier = buffer + wrapBack (write - 1 - whole[0], size);
                    const float* const later = earlier + 1;
                    for (int i = 0; i < m; ++i)
                        moving[(std::size_t) i] = later[i] + (earlier[i] - later[i]) * fraction[(std::size_t) i];
                }
                else
                {
                    for (int i = 0; i < m; ++i)
                    {
                        const float* const earlier = buffer + wrapBack (write - 1 - whole[(std::size_t) i], size) + i;
                        moving[(std::size_t) i] = earlier[1] + (earlier[0] - earlier[1]) * fraction[(std::size_t) i];
                    }
                }
            }
            float* const io = x + start;
            float* const run = buffer + write;
            for (int i = 0; i < m; ++i)
            {
                const float f = io[i];
                const float y = read[i] - gain * f;
                run[i] = silenceIfBroken (gain * y + f);
                io[i] = y;
            }
            settleRun (buffer, size, write, m);
            d.write = write + m >= size ? write + m - size : write + m;
        }
    }
}

float Space::shift (int side, int at, int write) const noexcept
{
    const float* const ring = rings[(std::size_t) side].data();
    const auto& phases = stretch.grainPhase[(std::size_t) side];
    const auto& jitters = stretch.grainJitter[(std::size_t) side];
    float sum = 0.0f;
    for (std::size_t g = 0; g < (std::size_t) kGrains; ++g)
    {
        const float phase = phases[g][(std::size_t) at];
        const float delay = phase * (float) window + 3.0f + jitters[g][(std::size_t) at];
        const int whole = (int) delay;
        const float t = 1.0f - (delay - (float) whole);
        const int i0 = write - whole - 1;
        const float xm1 = ring[(i0 - 1) & ringMask];
        const float x0 = ring[i0 & ringMask];
        const float x1 = ring[(i0 + 1) & ringMask];
        const float x2 = ring[(i0 + 2) & ringMask];
        const float w = std::sin (kPi * phase);
        sum += w * w * interpolateHermite (xm1, x0, x1, x2, t);
    }
    return 0.94280905f * sum;
}

// In passes over the stretch, four samples to a register: the grains' windows, then the few
// windows the library gives, then each grain's four points, in one run each through the ring's
// repeat past its end, four samples' runs turned over into the points' lanes. The same operations
// as shift on each lane, the same sines to the bit (see sineOfAngle4).
void Space::shiftStretch (int from, int to) noexcept
{
    auto& st = stretch;
    const int whole4 = from + (to - from) / 4 * 4;
    constexpr std::size_t kRows = 2 * (std::size_t) kGrains; // [side x kGrains + grain]
    alignas (16) std::array<std::array<float, kSpan>, kRows> windows;
    const auto windowsStep = avxAllowed ? grainWindows : &grainWindowsTwoWide;
    for (std::size_t row = 0; row < kRows; ++row)
        windowsStep (st.grainPhase[row / (std::size_t) kGrains][row % (std::size_t) kGrains].data() + from, windows[row].data() + from,
                     whole4 - from);

    const float windowLength = (float) window;
    const Int4 mask = Int4 {} + ringMask;
    for (int i = from; i < whole4; i += 4)
    {
        const Int4 writes = Int4 { 0, 1, 2, 3 } + (ringWrite + i);
        for (std::size_t side = 0; side < 2; ++side)
        {
            const float* const ring = rings[side].data();
            Float4 sum {};
            for (std::size_t g = 0; g < (std::size_t) kGrains; ++g)
            {
                const Float4 phase = load4 (st.grainPhase[side][g].data() + i);
                const Float4 delay = phase * windowLength + 3.0f + load4 (st.grainJitter[side][g].data() + i);
                const Int4 whole = __builtin_convertvector (delay, Int4);
                const Float4 t = 1.0f - (delay - __builtin_convertvector (whole, Float4));
                const Int4 first = (writes - whole - 2) & mask;
                Float4 xm1 = load4 (ring + first[0]), x0 = load4 (ring + first[1]), x1 = load4 (ring + first[2]), x2 = load4 (ring + first[3]);
                transpose4 (xm1, x0, x1, x2);
                const Float4 w = load4 (windows[side * (std::size_t) kGrains + g].data() + i);
                sum += w * w * interpolateHermite (xm1, x0, x1, x2, t);
            }
            store4 (0.94280905f * sum, st.shimmer[side].data() + i + 1);
        }
    }
    for (int i = whole4; i < to; ++i)
        for (std::size_t side = 0; side < 2; ++side)
            st.shimmer[side][(std::size_t) i + 1] = shift ((int) side, i, ringWrite + i);
}

void Space::process (float* left, float* right, int n) noexcept
{
    if (n < 1 || lines[0].buffers[0].empty())
        return;

    // Once every length has glided onto its whole-sample target, the reads need neither the
    // glide nor the interpolation (its second point would carry weight 0), so a chunk without a
    // glide takes the lean path; the smoothers are skipped the same way once they have arrived.
    bool settled = true, gainsSettled = true;
    for (const auto& line : lines)
    {
        for (std::size_t b = 0; b < 3; ++b)
            settled = settled && line.current[b] == (double) line.target[b];
        settled = settled && line.tapLeft == line.tapLeftTarget && line.tapRight == line.tapRightTarget;
        gainsSettled = gainsSettled && line.gain == line.gainTarget && line.low == line.lowTarget;
    }
    // The shimmer's grains only sound while its weight can be above 0; their phases and draws
    // still run, and the last sample's output is always made, as the next chunk may fade it in.
    const bool shimmerSilent = shimmerAmount == 0.0f && shimmerAmountTarget == 0.0f;
    if (settled)
        runSettled (left, right, n, gainsSettled, shimmerSilent);
    else
        runGliding (left, right, n, gainsSettled, shimmerSilent);
    flushStates();
}

// Everything of a stretch that does not wait for the lines, in the order the samples would meet
// it: the smoothed settings, the input diffusion, and every draw of the shared generator (the
// lines' modulation targets first, then the grains', sample by sample).
int Space::schedule (const float* left, const float* right, int start, int n, int span, bool keepEveryGrain) noexcept
{
    auto& st = stretch;
    std::array<int, kLines> due;
    int earliest = span;
    for (int l = 0; l < kLines; ++l)
    {
        due[(std::size_t) l] = lines[(std::size_t) l].countdown - 1; // the countdown is tested after its step
        earliest = std::min (earliest, due[(std::size_t) l]);
        st.events[(std::size_t) l] = 0;
    }
    for (int i = 0; i < span; ++i)
        st.diffused[(std::size_t) i] = 0.5f * (left[start + i] + right[start + i]);
    // The grains' state stays in locals through the stretch. Their phases and jitters are kept
    // where the shimmer is made from them: every sample while it can sound, else the chunk's last.
    std::array<float, 2> ratio { shifters[0].ratio, shifters[1].ratio };
    std::array<std::array<float, kGrains>, 2> phase { shifters[0].phase, shifters[1].phase };
    std::array<std::array<float, kGrains>, 2> jitter { shifters[0].jitter, shifters[1].jitter };
    const int last = n - 1 - start;
    // Once both pitch ratios have arrived, a grain's phase moves by the same step every sample.
    bool ratiosResting = true;
    std::array<Float4, 2> lanes {}, steps {};
    for (std::size_t side = 0; side < 2; ++side)
    {
        ratiosResting = ratiosResting && ratio[side] + (shifters[side].target - ratio[side]) * ratioGlide == ratio[side];
        const float step = (1.0f - ratio[side]) / (float) window;
        for (std::size_t g = 0; g < (std::size_t) kGrains; ++g)
        {
            lanes[side][g] = phase[side][g];
            steps[side][g] = step; // the fourth lane stays at 0
        }
    }
    // Smoothers that have come to rest stay where they are for the whole stretch.
    const bool resting = tone == toneTarget && nested + (nestedTarget - nested) * parameterSmoothing == nested
                         && shimmerAmount + (shimmerAmountTarget - shimmerAmount) * parameterSmoothing == shimmerAmount
                         && spreadAmount + (spreadAmountTarget - spreadAmount) * parameterSmoothing == spreadAmount;
    if (resting)
    {
        std::fill_n (st.tone.begin(), span, tone);
        std::fill_n (st.nested.begin(), span, nested);
        std::fill_n (st.spread.begin(), span, spreadAmount);
        std::fill_n (st.shimmerWeight.begin(), span, std::sqrt (std::max (0.0f, shimmerAmount * 0.5f)));
        std::fill_n (st.loopWeight.begin(), span, std::sqrt (std::max (0.0f, 1.0f - shimmerAmount * 0.5f)));
    }
    for (int i = 0; i < span; ++i)
    {
        if (! resting)
        {
            approach (tone, toneTarget, parameterSmoothing, 0.0001f);
            nested += (nestedTarget - nested) * parameterSmoothing;
            shimmerAmount += (shimmerAmountTarget - shimmerAmount) * parameterSmoothing;
            spreadAmount += (spreadAmountTarget - spreadAmount) * parameterSmoothing;
            st.tone[(std::size_t) i] = tone;
            st.nested[(std::size_t) i] = nested;
            st.spread[(std::size_t) i] = spreadAmount;
            st.shimmerWeight[(std::size_t) i] = std::sqrt (std::max (0.0f, shimmerAmount * 0.5f));
            st.loopWeight[(std::size_t) i] = std::sqrt (std::max (0.0f, 1.0f - shimmerAmount * 0.5f));
        }

        if (i >= earliest)
        {
            earliest = span;
            for (int l = 0; l < kLines; ++l)
            {
                auto& d = due[(std::size_t) l];
                if (d <= i)
                {
                    d = i + lines[(std::size_t) l].period;
                    auto& count = st.events[(std::size_t) l];
                    st.eventAt[(std::size_t) l][(std::size_t) count] = i;
                    st.eventTarget[(std::size_t) l][(std::size_t) count] = 2.0f * (float) (nextRandom() >> 8) * 5.9604645e-8f - 1.0f;
                    ++count;
                }
                earliest = std::min (earliest, d);
            }
        }

        if (ratiosResting)
        {
            // Both sides' grains in lanes; a grain leaving 0..1 is rare, and is then handled
            // grain by grain in order, as it draws from the generator.
            lanes[0] += steps[0];
            lanes[1] += steps[1];
            if (anyLane ((lanes[0] < 0.0f) | (lanes[0] >= 1.0f) | (lanes[1] < 0.0f) | (lanes[1] >= 1.0f)))
                for (std::size_t side = 0; side < 2; ++side)
                    for (std::size_t g = 0; g < (std::size_t) kGrains; ++g)
                    {
                        float p = lanes[side][g];
                        if (p < 0.0f || p >= 1.0f)
                        {
                            p -= std::floor (p);
                            lanes[side][g] = p;
                            jitter[side][g] = (float) (nextRandom() >> 8) * 5.9604645e-8f * (float) jitterRange;
                        }
                    }
            if (keepEveryGrain || i == last)
                for (std::size_t side = 0; side < 2; ++side)
                    for (std::size_t g = 0; g < (std::size_t) kGrains; ++g)
                        phase[side][g] = lanes[side][g];
        }
        else
            for (std::size_t side = 0; side < 2; ++side)
            {
                auto& s = shifters[side];
                ratio[side] += (s.target - ratio[side]) * ratioGlide;
                const float step = (1.0f - ratio[side]) / (float) window;
                for (std::size_t g = 0; g < (std::size_t) kGrains; ++g)
                {
                    auto& p = phase[side][g];
                    p += step;
                    if (p < 0.0f || p >= 1.0f)
                    {
                        p -= std::floor (p);
                        jitter[side][g] = (float) (nextRandom() >> 8) * 5.9604645e-8f * (float) jitterRange;
                    }
                }
            }
        if (keepEveryGrain || i == last)
            for (std::size_t side = 0; side < 2; ++side)
                for (std::size_t g = 0; g < (std::size_t) kGrains; ++g)
                {
                    st.grainPhase[side][g][(std::size_t) i] = phase[side][g];
                    st.grainJitter[side][g][(std::size_t) i] = jitter[side][g];
                }
    }
    if (ratiosResting)
        for (std::size_t side = 0; side < 2; ++side)
            for (std::size_t g = 0; g < (std::size_t) kGrains; ++g)
                phase[side][g] = lanes[side][g];
    for (std::size_t side = 0; side < 2; ++side)
    {
        shifters[side].ratio = ratio[side];
        shifters[side].phase = phase[side];
        shifters[side].jitter = jitter[side];
    }
    for (int l = 0; l < kLines; ++l)
        lines[(std::size_t) l].countdown = due[(std::size_t) l] - span + 1;
    diffuse (st.diffused.data(), span);
    return span;
}

void Space::runGliding (float* left, float* right, int n, bool gainsSettled, bool shimmerSilent) noexcept
{
    auto& st = stretch;
    const auto modulationStep = (float) lengthSmoothing;

    // The longest stretch in which no main read reaches a sample the feedback writes in it.
    double shortest = 1.0e9;
    for (const auto& line : lines)
        shortest = std::min ({ shortest, line.current[0], (double) line.target[0] });
    const int longest = std::clamp ((int) shortest, 1, kSpan);

    for (int start = 0; start < n; start += longest)
    {
        const int span = schedule (left, right, start, n, std::min (longest, n - start), ! shimmerSilent);

        for (int l = 0; l < kLines; ++l)
        {
            auto& line = lines[(std::size_t) l];
            float* const main = line.buffers[0].data();
            float* const secondary = line.buffers[1].data();
            float* const tertiary = line.buffers[2].data();
            const int mainSize = line.sizes[0], secondarySize = line.sizes[1], tertiarySize = line.sizes[2];
            int w0 = line.write[0], w1 = line.write[1], w2 = line.write[2];
            float damp = line.damp, shelf = line.shelf, low = line.low, mod = line.mod, modTarget = line.modTarget;
            const float lowTarget = line.lowTarget;
            const int events = st.events[(std::size_t) l];
            int nextEvent = 0;

            for (int i = 0; i < span; ++i)
            {
                for (std::size_t b = 0; b < 3; ++b)
                    approach (line.current[b], (double) line.target[b], lengthSmoothing, 0.002);
                if (! gainsSettled)
                    approach (low, lowTarget, parameterSmoothing, 0.0001f);
                if (nextEvent < events && st.eventAt[(std::size_t) l][(std::size_t) nextEvent] == i)
                    modTarget = st.eventTarget[(std::size_t) l][(std::size_t) nextEvent++];
                mod += (modTarget - mod) * modulationStep;

                const float a = readDelay (main, mainSize, w0, line.current[0]);
                const double secondaryDelay = std::max (1.0, mod * (1.2 + 0.0005 * line.current[0]) * st.spread[(std::size_t) i] + line.current[1]);
                // The main line is written by the feedback after every line has been read.
                if (++w0 >= mainSize)
                    w0 = 0;

                const float y1 = readDelay (secondary, secondarySize, w1, secondaryDelay) - 0.55f * a;
                put (secondary, secondarySize, w1, 0.55f * y1 + a);
                if (++w1 >= secondarySize)
                    w1 = 0;

                const float k = st.nested[(std::size_t) i];
                const float y2 = readDelay (tertiary, tertiarySize, w2, line.current[2]) - k * y1;
                put (tertiary, tertiarySize, w2, k * y2 + y1);
                if (++w2 >= tertiarySize)
                    w2 = 0;

                damp += (y2 - damp) * st.tone[(std::size_t) i];
                shelf += (damp - shelf) * shelfPole;
                st.outputs[(std::size_t) l][(std::size_t) i] = damp + (low - 1.0f) * shelf;
            }
            line.write[1] = w1;
            line.write[2] = w2;
            line.damp = damp;
            line.shelf = shelf;
            line.low = low;
            line.mod = mod;
            line.modTarget = modTarget;
        }

        for (int i = 0; i < span; ++i)
        {
            float total = 0.0f, feedLeft = 0.0f, feedRight = 0.0f;
            for (int l = 0; l < kLines; ++l)
            {
                const float o = st.outputs[(std::size_t) l][(std::size_t) i];
                total += o;
                if ((l & 1) == 0)
                    feedLeft += o;
                else
                    feedRight += o;
            }

            const float k = limitLoop (total);
            const float mean = total * 0.125f;
            const float v = st.shimmerWeight[(std::size_t) i], w = st.loopWeight[(std::size_t) i];
            const float f = st.diffused[(std::size_t) i];
            float tapLeft = 0.0f, tapRight = 0.0f;
            for (int l = 0; l < kLines; ++l)
            {
                auto& line = lines[(std::size_t) l];
                approach (line.tapLeft, line.tapLeftTarget, lengthSmoothing, 0.002);
                approach (line.tapRight, line.tapRightTarget, lengthSmoothing, 0.002);
                if (! gainsSettled)
                    approach (line.gain, line.gainTarget, parameterSmoothing, 0.0001f);
                float* const main = line.buffers[0].data();
                const int mainSize = line.sizes[0];
                int& write = line.write[0];
                const float shimmer = (l & 1) == 0 ? shimmerOut[1] : shimmerOut[0];
                const float fed = k * line.gain * ((st.outputs[(std::size_t) l][(std::size_t) i] - mean) * w + v * shimmer) + f * line.signIn;
                put (main, mainSize, write, fed);
                if (++write >= mainSize)
                    write = 0;
                tapLeft += line.signLeft * readDelay (main, mainSize, write, line.tapLeft);
                tapRight += line.signRight * readDelay (main, mainSize, write, line.tapRight);
            }

            filterOutput (tapLeft, tapRight, left[start + i], right[start + i]);
            feedShimmer (feedLeft, feedRight, ! shimmerSilent || start + i == n - 1, i);
        }
    }
}

float Space::limitLoop (float total) noexcept
{
    return limitStep (total, follower, limiter, limiterAttack, limiterRelease, limiterSmoothing);
}

void Space::filterOutput (float tapLeft, float tapRight, float& left, float& right) noexcept
{
    left = outputStep (tapLeft, outputStates[0], outputPole);
    right = outputStep (tapRight, outputStates[1], outputPole);
}

void Space::feedShimmer (float feedLeft, float feedRight, bool sounding, int at) noexcept
{
    const float feeds[2] = { feedLeft, feedRight };
    for (std::size_t c = 0; c < 2; ++c)
        put (rings[c].data(), ringMask + 1, ringWrite,
             shimmerFeedStep (feeds[c], highPassStates[c], lowPassStates[c], highPassPole, lowPassPole));
    // A silent shimmer is weighted by 0; the chunk's last output is still made, as the next chunk
    // may fade the shimmer in.
    if (sounding)
    {
        shimmerOut[0] = shift (0, at, ringWrite);
        shimmerOut[1] = shift (1, at, ringWrite);
    }
    else
    {
        shimmerOut = {};
    }
    ringWrite = (ringWrite + 1) & ringMask;
}

void Space::runSettled (float* left, float* right, int n, bool gainsSettled, bool shimmerSilent) noexcept
{
    static_assert (kGuard >= kSpan);
    // The longest stretch whose reads all reach samples written before it: the main and
    // tertiary reads at their fixed distances, the secondary at its distance less the Smear's
    // widest swing (modulation and spread stay within -1..1); and whose taps, read after the
    // stretch's feedback is written, are not overwritten by it.
    int longest = kSpan;
    for (auto& line : lines)
    {
        const int mainSize = line.sizes[0];
        line.mainDelay = (int) clampFinite (line.current[0], 1.0, (double) (mainSize - 2));
        line.tertiaryDelay = (int) clampFinite (line.current[2], 1.0, (double) (line.sizes[2] - 2));
        line.tapLeftDelay = (int) clampFinite (line.tapLeft, 1.0, (double) (mainSize - 2));
        line.tapRightDelay = (int) clampFinite (line.tapRight, 1.0, (double) (mainSize - 2));
        line.swingScale = 1.2 + 0.0005 * line.current[0];
        const int nearestSecondary = (int) std::max (1.0, line.current[1] - line.swingScale) - 1;
        longest = std::min ({ longest, line.mainDelay, line.tertiaryDelay, line.sizes[2] - line.tertiaryDelay, nearestSecondary,
                              mainSize - line.tapLeftDelay, mainSize - line.tapRightDelay });
    }
    longest = std::max (1, longest);

    for (int start = 0; start < n; start += longest)
    {
        const int span = schedule (left, right, start, n, std::min (longest, n - start), ! shimmerSilent);
        modulateLines (span, gainsSettled);
        for (int l = 0; l < kLines; ++l)
            readLine (l, span);
        dampLines (span, gainsSettled);
        mixStretch (start, n, span, shimmerSilent);
        feedBackAndTap (left, right, start, span, gainsSettled);
    }
}

// The lines' own smoothed values over the stretch, all lines side by side: the random
// modulation with the secondary read it moves, and the gains while they glide.
void Space::modulateLines (int span, bool gainsSettled) noexcept
{
    auto& st = stretch;
    alignas (16) std::array<float, kLines> target;
    std::array<int, kLines> nextEvent {};
    int upcoming = span;
    std::array<Float4, kLineGroups> mod;
    for (std::size_t l = 0; l < (std::size_t) kLines; ++l)
    {
        const auto& line = lines[l];
        target[l] = line.modTarget;
        st.modulation[0][l] = line.mod;
        if (st.events[l] > 0)
            upcoming = std::min (upcoming, st.eventAt[l][0]);
    }
    for (std::size_t g = 0; g < kLineGroups; ++g)
        mod[g] = load4 (st.modulation[0].data() + g * kFloat4Width);
    const Float4 step = splat4 ((float) lengthSmoothing);

    for (int i = 0; i < span; ++i)
    {
        if (i == upcoming)
        {
            // A line's new random target: a few times a second at most.
            upcoming = span;
            for (std::size_t l = 0; l < (std::size_t) kLines; ++l)
            {
                auto& next = nextEvent[l];
                if (next < st.events[l] && st.eventAt[l][(std::size_t) next] == i)
                    target[l] = st.eventTarget[l][(std::size_t) next++];
                if (next < st.events[l])
                    upcoming = std::min (upcoming, st.eventAt[l][(std::size_t) next]);
            }
        }
        float* const row = st.modulation[(std::size_t) i].data();
        for (std::size_t g = 0; g < kLineGroups; ++g)
        {
            mod[g] += (load4 (target.data() + g * kFloat4Width) - mod[g]) * step;
            store4 (mod[g], row + g * kFloat4Width);
        }
    }
    for (std::size_t l = 0; l < (std::size_t) kLines; ++l)
    {
        lines[l].mod = st.modulation[(std::size_t) span - 1][l];
        lines[l].modTarget = target[l];
    }

    // The secondary allpass's read distance, each line's stretch in one run, two samples to a
    // register in double precision. The modulation and spread never pass 1, so the distance stays
    // above 1 and below the buffer's end unless the lines are tiny: the limits are kept all the
    // same, as the interpolated read keeps them.
    rowsToRuns (st.modulation, st.modulationRuns, span);
    alignas (16) std::array<double, kSpan> spread;
    for (int i = 0; i < span; ++i)
        spread[(std::size_t) i] = (double) st.spread[(std::size_t) i];
    const auto distances = avxAllowed ? secondaryDistances : &secondaryDistancesTwoWide;
    for (std::size_t l = 0; l < (std::size_t) kLines; ++l)
    {
        const auto& line = lines[l];
        distances ({ st.modulationRuns[l].data(), spread.data(), line.swingScale, line.current[1], (double) (line.sizes[1] - 2),
                     st.whole[l].data(), st.fraction[l].data() },
                   span);
    }

    if (! gainsSettled)
        for (std::size_t l = 0; l < (std::size_t) kLines; ++l)
        {
            auto& line = lines[l];
            for (int i = 0; i < span; ++i)
            {
                approach (line.low, line.lowTarget, parameterSmoothing, 0.0001f);
                approach (line.gain, line.gainTarget, parameterSmoothing, 0.0001f);
                st.lows[(std::size_t) i][l] = line.low;
                st.gains[l][(std::size_t) i] = line.gain;
            }
        }
}

// One line's three delays over the stretch: the main read, the modulated secondary allpass and
// the nested tertiary allpass, four samples to a register. Every read reaches a sample written
// before the stretch (see runSettled), so the writes can go in the same pass.
void Space::readLine (int l, int span) noexcept
{
    auto& st = stretch;
    auto& line = lines[(std::size_t) l];
    float* const secondary = line.buffers[1].data();
    float* const tertiary = line.buffers[2].data();
    const int secondarySize = line.sizes[1], tertiarySize = line.sizes[2];
    const int w1 = line.write[1], w2 = line.write[2];
    const float* const a = line.buffers[0].data() + wrapBack (line.write[0] - line.mainDelay, line.sizes[0]);
    const float* const t = tertiary + wrapBack (w2 - line.tertiaryDelay, tertiarySize);
    const int* const whole = st.whole[(std::size_t) l].data();
    const float* const fraction = st.fraction[(std::size_t) l].data();
    const float* const nested = st.nested.data();
    float* const secondaryRun = secondary + w1;
    float* const tertiaryRun = tertiary + w2;
    float* const out = st.allpassed[(std::size_t) l].data();

    // The secondary read's two points, one sample apart: read through the buffer's repeat past
    // its end, the later point never needs to wrap. The modulation moves the delay by far less
    // than a sample in a stretch: most stretches read two plain runs.
    const int first = whole[0];
    int moved = 0;
    for (int i = 0; i < span; ++i)
        moved |= whole[i] ^ first;
    alignas (16) std::array<float, kSpan + 4> spot;
    const float* earlier = secondary + wrapBack (w1 - 1 - first, secondarySize);
    if (moved != 0)
    {
        for (int i = 0; i < span; ++i)
        {
            const float* const at = secondary + wrapBack (w1 - 1 - whole[i], secondarySize) + i;
            spot[(std::size_t) i] = at[1] + (at[0] - at[1]) * fraction[i];
        }
    }
    const auto step = [&] (float read, int i)
    {
        const float y1 = read - 0.55f * a[i];
        secondaryRun[i] = silenceIfBroken (0.55f * y1 + a[i]);
        const float k = nested[i];
        const float y2 = t[i] - k * y1;
        tertiaryRun[i] = silenceIfBroken (k * y2 + y1);
        out[i] = y2;
    };
    const Float4 gain = splat4 (0.55f);
    int i = 0;
    for (; i + 4 <= span; i += 4)
    {
        Float4 read;
        if (moved == 0)
        {
            const Float4 later = load4 (earlier + i + 1);
            read = later + (load4 (earlier + i) - later) * load4 (fraction + i);
        }
        else
        {
            read = load4 (spot.data() + i);
        }
        const Float4 main = load4 (a + i);
        const Float4 y1 = read - gain * main;
        store4 (silenceIfBroken4 (gain * y1 + main), secondaryRun + i);
        const Float4 k = load4 (nested + i);
        const Float4 y2 = load4 (t + i) - k * y1;
        store4 (silenceIfBroken4 (k * y2 + y1), tertiaryRun + i);
        store4 (y2, out + i);
    }
    for (; i < span; ++i)
        step (moved == 0 ? earlier[i + 1] + (earlier[i] - earlier[i + 1]) * fraction[i] : spot[(std::size_t) i], i);
    settleRun (secondary, secondarySize, w1, span);
    settleRun (tertiary, tertiarySize, w2, span);

    line.write[1] = w1 + span >= secondarySize ? w1 + span - secondarySize : w1 + span;
    line.write[2] = w2 + span >= tertiarySize ? w2 + span - tertiarySize : w2 + span;
}

// Damping and low shelf of every line, four lines to a register.
void Space::dampLines (int span, bool gainsSettled) noexcept
{
    auto& st = stretch;
    std::array<Float4, kLineGroups> damp, shelf, lowLess;
    alignas (16) std::array<float, kLines> values;
    const auto gather = [&] (float Line::*member, std::array<Float4, kLineGroups>& to)
    {
        for (std::size_t l = 0; l < (std::size_t) kLines; ++l)
            values[l] = lines[l].*member;
        for (std::size_t g = 0; g < kLineGroups; ++g)
            to[g] = load4 (values.data() + g * kFloat4Width);
    };
    const auto scatter = [&] (const std::array<Float4, kLineGroups>& from, float Line::*member)
    {
        for (std::size_t g = 0; g < kLineGroups; ++g)
            store4 (from[g], values.data() + g * kFloat4Width);
        for (std::size_t l = 0; l < (std::size_t) kLines; ++l)
            lines[l].*member = values[l];
    };
    gather (&Line::damp, damp);
    gather (&Line::shelf, shelf);
    gather (&Line::low, lowLess);
    const Float4 one = splat4 (1.0f), pole = splat4 (shelfPole);
    for (auto& v : lowLess)
        v = v - one;

    // Four samples of four lines at a time: each line's run turned into the lines side by side,
    // and the outputs back into runs.
    const auto damp4 = [&] (std::size_t g, int i, Float4 y2)
    {
        damp[g] += (y2 - damp[g]) * splat4 (st.tone[(std::size_t) i]);
        shelf[g] += (damp[g] - shelf[g]) * pole;
        const Float4 lowLessOne = gainsSettled ? lowLess[g] : load4 (st.lows[(std::size_t) i].data() + g * kFloat4Width) - one;
        return damp[g] + lowLessOne * shelf[g];
    };
    int i = 0;
    for (; i + 4 <= span; i += 4)
        for (std::size_t g = 0; g < kLineGroups; ++g)
        {
            const std::size_t at = g * kFloat4Width;
            Float4 a = load4 (st.allpassed[at].data() + i), b = load4 (st.allpassed[at + 1].data() + i);
            Float4 c = load4 (st.allpassed[at + 2].data() + i), d = load4 (st.allpassed[at + 3].data() + i);
            transpose4 (a, b, c, d);
            a = damp4 (g, i, a);
            b = damp4 (g, i + 1, b);
            c = damp4 (g, i + 2, c);
            d = damp4 (g, i + 3, d);
            transpose4 (a, b, c, d);
            store4 (a, st.outputs[at].data() + i);
            store4 (b, st.outputs[at + 1].data() + i);
            store4 (c, st.outputs[at + 2].data() + i);
            store4 (d, st.outputs[at + 3].data() + i);
        }
    for (; i < span; ++i)
        for (std::size_t g = 0; g < kLineGroups; ++g)
        {
            for (std::size_t k = 0; k < kFloat4Width; ++k)
                values[g * kFloat4Width + k] = st.allpassed[g * kFloat4Width + k][(std::size_t) i];
            store4 (damp4 (g, i, load4 (values.data() + g * kFloat4Width)), values.data() + g * kFloat4Width);
            for (std::size_t k = 0; k < kFloat4Width; ++k)
                st.outputs[g * kFloat4Width + k][(std::size_t) i] = values[g * kFloat4Width + k];
        }
    scatter (damp, &Line::damp);
    scatter (shelf, &Line::shelf);
}

// What every line shares: the sum and the two shimmer feeds in line order, then sample by sample
// the limiter and the shimmer's feed into its ring, then the shimmer over the stretch: its grains
// read the ring at least two samples back, so the feedback of the whole stretch can follow.
void Space::mixStretch (int start, int n, int span, bool shimmerSilent) noexcept
{
    auto& st = stretch;
    alignas (16) std::array<float, kSpan> total {}, feedLeft {}, feedRight {};
    for (std::size_t l = 0; l < (std::size_t) kLines; ++l)
    {
        const float* const o = st.outputs[l].data();
        float* const feed = (l & 1) == 0 ? feedLeft.data() : feedRight.data();
        for (int i = 0; i < span; ++i)
        {
            total[(std::size_t) i] += o[i];
            feed[i] += o[i];
        }
    }

    // The limiter's and the shimmer filters' states stay in locals through the stretch.
    st.shimmer[0][0] = shimmerOut[0];
    st.shimmer[1][0] = shimmerOut[1];
    float follow = follower, gain = limiter;
    const float attack = limiterAttack, release = limiterRelease, smoothing = limiterSmoothing;
    std::array<float, 2> high = highPassStates, low = lowPassStates;
    const float highPole = highPassPole, lowPole = lowPassPole;
    float* const ringLeft = rings[0].data();
    float* const ringRight = rings[1].data();
    const int mask = ringMask, size = ringMask + 1;
    for (int i = 0; i < span; ++i)
    {
        st.limit[(std::size_t) i] = limitStep (total[(std::size_t) i], follow, gain, attack, release, smoothing);
        const int at = (ringWrite + i) & mask;
        put (ringLeft, size, at, shimmerFeedStep (feedLeft[(std::size_t) i], high[0], low[0], highPole, lowPole));
        put (ringRight, size, at, shimmerFeedStep (feedRight[(std::size_t) i], high[1], low[1], highPole, lowPole));
    }
    follower = follow;
    limiter = gain;
    highPassStates = high;
    lowPassStates = low;

    // Each sample's grains reach only what was fed at least two samples before it, and the ring
    // holds a stretch more than they reach back, so the whole stretch's feed could go first.
    // A silent shimmer is weighted by 0; the chunk's last output is still made, as the next chunk
    // may fade the shimmer in.
    if (! shimmerSilent)
    {
        shiftStretch (0, span);
    }
    else
    {
        std::fill_n (st.shimmer[0].begin() + 1, span, 0.0f);
        std::fill_n (st.shimmer[1].begin() + 1, span, 0.0f);
        if (start + span == n)
            shiftStretch (span - 1, span);
    }
    shimmerOut = { st.shimmer[0][(std::size_t) span], st.shimmer[1][(std::size_t) span] };
    ringWrite = (ringWrite + span) & mask;
    for (int i = 0; i < span; ++i)
    {
        const float v = st.shimmerWeight[(std::size_t) i], f = st.diffused[(std::size_t) i];
        st.mean[(std::size_t) i] = total[(std::size_t) i] * 0.125f;
        st.shimmerIn[0][(std::size_t) i] = v * st.shimmer[0][(std::size_t) i];
        st.shimmerIn[1][(std::size_t) i] = v * st.shimmer[1][(std::size_t) i];
        st.feedIn[0][(std::size_t) i] = f;
        st.feedIn[1][(std::size_t) i] = -f;
    }
}

// The Householder feedback into each main line over the stretch, then the output taps, which
// read that line after it (a tap is at least one sample behind the write). Four lines at a time,
// four samples to a register: what every line shares is loaded once for the four, and their taps
// are added in line order in registers.
void Space::feedBackAndTap (float* left, float* right, int start, int span, bool gainsSettled) noexcept
{
    auto& st = stretch;
    const float* const limit = st.limit.data();
    const float* const mean = st.mean.data();
    const float* const weight = st.loopWeight.data();
    float* const tapLeft = st.tapLeft.data();
    float* const tapRight = st.tapRight.data();
    constexpr auto kGroup = kFloat4Width;
    for (std::size_t first = 0; first < (std::size_t) kLines; first += kGroup)
    {
        std::array<float*, kGroup> runs;
        std::array<const float*, kGroup> shimmers, ins, outputs, gains, leftTaps, rightTaps;
        std::array<float, kGroup> settledGain, signLeft, signRight;
        for (std::size_t k = 0; k < kGroup; ++k)
        {
            auto& line = lines[first + k];
            runs[k] = line.buffers[0].data() + line.write[0];
            // Even lines take the right shifter's output, odd lines the left's.
            shimmers[k] = st.shimmerIn[((first + k) & 1) == 0 ? 1 : 0].data();
            ins[k] = st.feedIn[line.signIn > 0.0f ? 0 : 1].data();
            outputs[k] = st.outputs[first + k].data();
            gains[k] = st.gains[first + k].data();
            settledGain[k] = line.gain;
            signLeft[k] = line.signLeft;
            signRight[k] = line.signRight;
        }
        const auto feed = [&] (std::size_t k, int i)
        {
            const float gain = gainsSettled ? settledGain[k] : gains[k][i];
            runs[k][i] = silenceIfBroken (limit[i] * gain * ((outputs[k][i] - mean[i]) * weight[i] + shimmers[k][i]) + ins[k][i]);
        };
        int i = 0;
        for (; i + 4 <= span; i += 4)
        {
            const Float4 k4 = load4 (limit + i), mean4 = load4 (mean + i), weight4 = load4 (weight + i);
            for (std::size_t k = 0; k < kGroup; ++k)
            {
                const Float4 gain = gainsSettled ? splat4 (settledGain[k]) : load4 (gains[k] + i);
                store4 (silenceIfBroken4 (k4 * gain * ((load4 (outputs[k] + i) - mean4) * weight4 + load4 (shimmers[k] + i)) + load4 (ins[k] + i)),
                        runs[k] + i);
            }
        }
        for (; i < span; ++i)
            for (std::size_t k = 0; k < kGroup; ++k)
                feed (k, i);

        for (std::size_t k = 0; k < kGroup; ++k)
        {
            auto& line = lines[first + k];
            float* const main = line.buffers[0].data();
            const int mainSize = line.sizes[0];
            const int write = line.write[0];
            settleRun (main, mainSize, write, span);
            leftTaps[k] = main + wrapBack (write + 1 - line.tapLeftDelay, mainSize);
            rightTaps[k] = main + wrapBack (write + 1 - line.tapRightDelay, mainSize);
            line.write[0] = write + span >= mainSize ? write + span - mainSize : write + span;
        }

        // The first group's taps start from 0, as the sums do.
        const bool fresh = first == 0;
        i = 0;
        for (; i + 4 <= span; i += 4)
        {
            Float4 sumLeft = fresh ? Float4 {} : load4 (tapLeft + i), sumRight = fresh ? Float4 {} : load4 (tapRight + i);
            for (std::size_t k = 0; k < kGroup; ++k)
            {
                sumLeft += splat4 (signLeft[k]) * load4 (leftTaps[k] + i);
                sumRight += splat4 (signRight[k]) * load4 (rightTaps[k] + i);
            }
            store4 (sumLeft, tapLeft + i);
            store4 (sumRight, tapRight + i);
        }
        for (; i < span; ++i)
        {
            float sumLeft = fresh ? 0.0f : tapLeft[i], sumRight = fresh ? 0.0f : tapRight[i];
            for (std::size_t k = 0; k < kGroup; ++k)
            {
                sumLeft += signLeft[k] * leftTaps[k][i];
                sumRight += signRight[k] * rightTaps[k][i];
            }
            tapLeft[i] = sumLeft;
            tapRight[i] = sumRight;
        }
    }
    auto outLeft = outputStates[0], outRight = outputStates[1];
    const float pole = outputPole;
    for (int i = 0; i < span; ++i)
    {
        left[start + i] = outputStep (tapLeft[i], outLeft, pole);
        right[start + i] = outputStep (tapRight[i], outRight, pole);
    }
    outputStates[0] = outLeft;
    outputStates[1] = outRight;
}

void Space::flushStates() noexcept
{
    for (auto& line : lines)
    {
        flushState (line.damp);
        flushState (line.shelf);
    }
    for (auto& s : outputStates)
        for (auto& v : s)
            flushState (v);
    for (std::size_t c = 0; c < 2; ++c)
    {
        flushState (highPassStates[c]);
        flushState (lowPassStates[c]);
        flushState (shimmerOut[c]);
    }
    flushState (follower);
    if (! std::isfinite (limiter))
        limiter = 1.0f;
}
} // namespace velmora
