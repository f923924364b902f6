/*
 * Turns each of the 32 opcode rows into render calls and supplies the templated renderers those
 * calls point to. The compiler walks a row in run order and grows a chain while each operator
 * writes the bus the next one reads. It looks the chain up by size, feedback position and additive
 * flag, and retries a single operator when no renderer matches. Renderers step operators through
 * OperatorRun, which copies phase and amplitude in and writes them back when it is destroyed.
 */
#include "engine/models/SixOpAlgorithms.h"

#include "engine/dsp/Sine.h"

#include <algorithm>

namespace velmora
{
namespace
{
std::uint32_t phaseIncrement (float frequency) noexcept
{
    // Through 64 bits, so 0.5 cycles (2^31) and the clamp's edge convert without overflow.
    return static_cast<std::uint32_t> (static_cast<std::int64_t> (std::min (frequency, 0.5f) * 4294967296.0f));
}

// A modulation in cycles as a phase offset: m * 2^32 modulo 2^32 for |m| < 32, computed from a
// positive value so the conversion never truncates toward zero from below.
std::uint32_t phaseOffset (float m) noexcept
{
    // Example: m 0.25 gives 32.25 × 2^26 × 64 = 138512695296, which modulo 2^32 is 2^30, a quarter
    // turn.
    return static_cast<std::uint32_t> (static_cast<std::int64_t> ((m + 32.0f) * 67108864.0f) * 64);
}

float feedbackScale (int amount) noexcept
{
    // Amount 1 gives 2/512 and amount 7 gives 128/512 = 0.25; larger amounts are held at 7.
    return amount == 0 ? 0.0f : static_cast<float> (1 << std::clamp (amount, 0, 7)) / 512.0f;
}

/** One operator's per-sample stepping over a call: its phase increment and amplitude ramp. */
struct OperatorRun
{
    // Over exactly n calls to next, the amplitude ramps linearly from the stored value to the
    // target, capped at 4; step reads end, so end must stay declared before step.
    OperatorRun (FmOperator& op, float frequency, float target, int n) noexcept
        : state (op),
          phase (op.phase),
          increment (phaseIncrement (frequency)),
          amplitude (op.amplitude),
          end (std::min (target, 4.0f)),
          step ((end - op.amplitude) / static_cast<float> (n))
    {
    }
    // Stores the exact end amplitude, not the accumulated one, so rounding in the ramp never
    // carries into the next call; copies are deleted because each one would write the state back
    // again.
    ~OperatorRun()
    {
        state.phase = phase;
        state.amplitude = end;
    }
    OperatorRun (const OperatorRun&) = delete;
    OperatorRun& operator= (const OperatorRun&) = delete;

    float next (std::uint32_t offset) noexcept
    {
        // The phase advances before the read, so the first sample sits one increment past the
        // stored phase, while the amplitude is used before it steps.
        phase += increment;
        const float y = sineAtPhase32 (phase + offset) * amplitude;
        amplitude += step;
        return y;
    }

    FmOperator& state;
    std::uint32_t phase;
    std::uint32_t increment;
    float amplitude;
    float end;
    float step;
};

template <bool Additive>
void store (float* output, int i, float y) noexcept
{
    if constexpr (Additive)
        output[i] += y;
    else
        output[i] = y;
}

// Each operator of a chain modulates the next; the last one's output is stored and fed back to
// the first (a single operator feeds back to itself).
template <bool Additive, typename... Rest>
void renderChain (FmFeedback& feedback, float scale, float* output, int n, OperatorRun& first, Rest&... rest) noexcept
{
    float latest = feedback.latest, previous = feedback.previous;
    for (int i = 0; i < n; ++i)
    {
        // The first operator is modulated by the sum of the feedback source's last two outputs;
        // the fold then runs the rest left to right, each one modulated by the one before.
        float y = first.next (phaseOffset ((latest + previous) * scale));
        ((y = rest.next (phaseOffset (y))), ...);
        previous = latest;
        latest = y;
        store<Additive> (output, i, y);
    }
    feedback = { latest, previous };
}
} // namespace

template <int Operators, int SourceCode, bool Additive>
void renderFmOperators (FmOperator* operators, const float* frequencies, const float* amplitudeTargets, FmFeedback& feedback,
                        int feedbackAmount, const float* input, float* output, int n)
{
    // Returning here also avoids building an OperatorRun, whose step divides by n.
    if (n <= 0)
        return;
    if constexpr (Operators == 1)
    {
        OperatorRun op (operators[0], frequencies[0], amplitudeTargets[0], n);
        if constexpr (SourceCode == kRendererSourceBus)
        {
            for (int i = 0; i < n; ++i)
                store<Additive> (output, i, op.next (phaseOffset (input[i])));
        }
        else if constexpr (SourceCode == kRendererSourceNone)
        {
            for (int i = 0; i < n; ++i)
                store<Additive> (output, i, op.next (0));
        }
        else
        {
            renderChain<Additive> (feedback, feedbackScale (feedbackAmount), output, n, op);
        }
    }
    else
    {
        static_assert (Operators == 2 || Operators == 3);
        static_assert (SourceCode == Operators - 1, "the chains are fed back from their last operator");
        const float scale = feedbackScale (feedbackAmount);
        OperatorRun first (operators[0], frequencies[0], amplitudeTargets[0], n);
        OperatorRun second (operators[1], frequencies[1], amplitudeTargets[1], n);
        if constexpr (Operators == 2)
        {
            renderChain<Additive> (feedback, scale, output, n, first, second);
        }
        else
        {
            OperatorRun third (operators[2], frequencies[2], amplitudeTargets[2], n);
            renderChain<Additive> (feedback, scale, output, n, first, second, third);
        }
    }
}

// Single operators exist for every source kind, but chains exist only as two or three additive
// operators fed back from their last one.
const OperatorRendererEntry kOperatorRenderers[9] = {
    { 1, kRendererSourceBus, false, &renderFmOperators<1, kRendererSourceBus, false> },
    { 1, kRendererSourceBus, true, &renderFmOperators<1, kRendererSourceBus, true> },
    { 1, kRendererSourceNone, false, &renderFmOperators<1, kRendererSourceNone, false> },
    { 1, kRendererSourceNone, true, &renderFmOperators<1, kRendererSourceNone, true> },
    { 1, 0, false, &renderFmOperators<1, 0, false> },
    { 1, 0, true, &renderFmOperators<1, 0, true> },
    { 3, 2, true, &renderFmOperators<3, 2, true> },
    { 2, 1, true, &renderFmOperators<2, 1, true> },
    { 0, 0, false, nullptr },
};

namespace
{
const OperatorRendererEntry* findRenderer (int operators, int sourceCode, bool additive)
{
    for (const auto* row = kOperatorRenderers; row->operators != 0; ++row)
        if (row->operators == operators && row->sourceCode == sourceCode && row->additive == additive)
            return row;
    return nullptr;
}

const OperatorRendererEntry* rendererFor (const std::array<std::uint8_t, kSixOpOperators>& op, int j, int n)
{
    const int source = opcodeSource (op[static_cast<std::size_t> (j)]);
    // Sources 1 and 2 read a bus; source 3 is feedback, and its code becomes the chain index of
    // the last operator that carries the feedback-source flag.
    int code = source == 0 ? kRendererSourceNone : kRendererSourceBus;
    if (source == kSourceFeedback)
    {
        code = -3; // no operator of the chain is fed back: no renderer matches
        for (int k = 0; k < n; ++k)
            if (opcodeFeedbackSource (op[static_cast<std::size_t> (j + k)]))
                code = k;
    }
    return findRenderer (n, code, opcodeAdditive (op[static_cast<std::size_t> (j + n - 1)]));
}
} // namespace

void compileFmAlgorithms (CompiledFmAlgorithms& compiled)
{
    for (std::size_t a = 0; a < compiled.size(); ++a)
    {
        const auto& op = kSixOpAlgorithms[a];
        auto& calls = compiled[a];
        calls.fill ({});
        for (int j = 0; j < kSixOpOperators;)
        {
            const auto at = [&op] (int k) { return op[static_cast<std::size_t> (k)]; };
            int n = 1;
            // Example: algorithm 4 starts 0x31, 0x11, 0x54. Each of the first two writes bus 1,
            // which the next reads, and 0x54 is additive, so n stops at 3; its flag gives code 2
            // and one three-operator call.
            while (j + n < kSixOpOperators)
            {
                const std::uint8_t from = at (j + n - 1);
                const int to = opcodeSource (at (j + n));
                if (opcodeAdditive (from) || opcodeDestination (from) != to)
                {
                    // Inside a chain only the last output is stored, so the chain is dropped when
                    // the following operator reads the bus its first operator writes.
                    if (to == opcodeDestination (at (j)))
                        n = 1;
                    break;
                }
                ++n;
            }
            const auto* row = rendererFor (op, j, n);
            // Example: algorithm 1's first four operators have no four-operator renderer, so
            // operator 6 runs alone with self-feedback.
            if (row == nullptr)
            {
                n = 1;
                row = rendererFor (op, j, n);
            }
            // Only a lone feedback-sourced operator without the flag (code -3) is left unmatched
            // here; its call stays empty.
            if (row == nullptr)
            {
                ++j;
                continue;
            }
            // The slots of the operators a chain absorbs stay empty.
            calls[static_cast<std::size_t> (j)] = { row->render, n, opcodeSource (at (j)), opcodeDestination (at (j + n - 1)) };
            j += n;
        }
    }
}
} // namespace velmora
