/*
 * Runs the audio-thread half of the modulation matrix, plus the lookup that every thread uses.
 * takePublishedRoutes copies the published table into audioRoutes. applyRouteAmounts turns
 * sourceValues into per-route amounts and live readouts. Both finish with shareAudioRoutes, which
 * mirrors audioRoutes into the atomic sharedRoutes under a sequence counter. modulatedFrom sums
 * straight from audioRoutes for the audio thread, while modulatedValue reads sharedRoutes and
 * retries until it holds a consistent copy.
 */
#include "parameters/ModulationState.h"

#include "platform/RealtimeThread.h"

#include <algorithm>
#include <cmath>

// The audio side of the modulation state, and the one read that every thread shares.
namespace velmora
{
namespace
{
// Clamps before converting, so a raw value outside the range maps to 0 or 1.
float normalisedValue (const juce::RangedAudioParameter& target, float plain) noexcept
{
    const auto& range = target.getNormalisableRange();
    return range.convertTo0to1 (std::clamp (plain, range.start, range.end));
}
} // namespace

bool ModulationState::takePublishedRoutes() noexcept
{
    // The flag check keeps the block away from the lock when nothing was published.
    if (!routesChanged.load (std::memory_order_acquire))
        return false;
    // A busy lock leaves routesChanged set, so the next block tries again.
    if (!routeLock.tryEnter())
        return false;

    audioCount = publishedCount;
    std::copy_n (publishedRoutes, audioCount, audioRoutes);
    // Cleared inside the lock, so a publish after this point sets the flag again and is not lost.
    routesChanged.store (false, std::memory_order_relaxed);
    routeLock.exit();

    shareAudioRoutes();
    return true;
}

void ModulationState::applyRouteAmounts() noexcept
{
    float position[kMaxModRoutes];
    for (int i = 0; i < audioCount; ++i)
    {
        auto& route = audioRoutes[i];
        const float amount = sourceValues[route.source] * route.depth;
        // A non-finite product becomes an amount of 0.
        route.amount = std::isfinite (amount) ? amount : 0.0f;
        position[i] = normalisedValue (*route.target, route.rawValue->load (std::memory_order_relaxed));
        liveOwn[route.slot].store (std::clamp (position[i] + route.amount, 0.0f, 1.0f), std::memory_order_relaxed);
    }

    // The second pass sums every route that shares this route's raw value. Example: two routes on
    // one parameter at position 0.4 with amounts 0.3 and 0.5 give liveOwn 0.7 and 0.9, and both
    // get liveTotal 1.0, clamped from 1.2.
    for (int i = 0; i < audioCount; ++i)
    {
        const auto& route = audioRoutes[i];
        float sum = 0.0f;
        for (int j = 0; j < audioCount; ++j)
            if (audioRoutes[j].rawValue == route.rawValue)
                sum += audioRoutes[j].amount;
        liveTotal[route.slot].store (std::clamp (position[i] + sum, 0.0f, 1.0f), std::memory_order_relaxed);
    }

    shareAudioRoutes();
}

void ModulationState::shareAudioRoutes() noexcept
{
    // A sequence lock without fences: every entry is stored with release after the odd count, so
    // a reader that sees any new entry also sees the count move and retries.
    const auto sequence = sharedSequence.load (std::memory_order_relaxed);
    sharedSequence.store (sequence + 1, std::memory_order_relaxed);

    for (int i = 0; i < audioCount; ++i)
    {
        sharedRoutes[i].rawValue.store (audioRoutes[i].rawValue, std::memory_order_release);
        sharedRoutes[i].target.store (audioRoutes[i].target, std::memory_order_release);
        sharedRoutes[i].amount.store (audioRoutes[i].amount, std::memory_order_release);
    }
    // Entries past the new count are left as they were; readers only look below sharedCount.
    sharedCount.store (audioCount, std::memory_order_release);

    sharedSequence.store (sequence + 2, std::memory_order_release);
}

float ModulationState::modulatedFrom (const std::atomic<float>* rawValue, float plain) const noexcept
{
    float sum = 0.0f;
    const juce::RangedAudioParameter* target = nullptr;
    for (int i = 0; i < audioCount; ++i)
    {
        if (audioRoutes[i].rawValue != rawValue)
            continue;
        sum += audioRoutes[i].amount;
        // The range comes from the last matching route. With no match, the plain value passes
        // through unchanged.
        target = audioRoutes[i].target;
    }
    if (target == nullptr)
        return plain;
    const auto& range = target->getNormalisableRange();
    const float position = range.convertTo0to1 (std::clamp (plain, range.start, range.end));
    return range.convertFrom0to1 (std::clamp (position + sum, 0.0f, 1.0f));
}

float ModulationState::modulatedValue (const std::atomic<float>* rawValue) const noexcept
{
    if (rawValue == nullptr)
        return 0.0f;
    const float plain = rawValue->load (std::memory_order_relaxed);

    float sum = 0.0f;
    const juce::RangedAudioParameter* target = nullptr;
    for (;;)
    {
        // The audio thread is the only writer, so there it never sees a write in progress; other
        // threads retry until they have read one whole table.
        const auto sequence = sharedSequence.load (std::memory_order_acquire);
        if ((sequence & 1u) != 0)
        {
            platform::yieldProcessor();
            continue;
        }

        sum = 0.0f;
        target = nullptr;
        const int count = sharedCount.load (std::memory_order_acquire);
        for (int i = 0; i < count; ++i)
        {
            if (sharedRoutes[i].rawValue.load (std::memory_order_acquire) != rawValue)
                continue;
            sum += sharedRoutes[i].amount.load (std::memory_order_acquire);
            target = sharedRoutes[i].target.load (std::memory_order_acquire);
        }

        // A changed counter means the audio thread wrote during the read, so the sums are
        // discarded and read again.
        if (sharedSequence.load (std::memory_order_relaxed) == sequence)
            break;
    }

    if (target == nullptr)
        return plain;
    const auto& range = target->getNormalisableRange();
    const float position = range.convertTo0to1 (std::clamp (plain, range.start, range.end));
    // Example: position 0.4 plus a sum of 0.3 gives 0.7, which is converted back into the
    // parameter's plain units.
    return range.convertFrom0to1 (std::clamp (position + sum, 0.0f, 1.0f));
}
} // namespace velmora
