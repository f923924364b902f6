#include "processor/VelmoraProcessor.h"

#include "processor/Edition.h"

#include <algorithm>
#include <cmath>

namespace
{
// The rate every rate-dependent step uses when the device's cannot be trusted.
constexpr double fallbackRate = 48000.0;
// No audio device runs faster; a larger value is a broken host.
constexpr double maxRate = 768000.0;

constexpr int minOversamplerBlock = 4096;

double usableRate (double hostRate)
{
    return std::isfinite (hostRate) && hostRate > 1.0 && hostRate <= maxRate ? hostRate : fallbackRate;
}
} // namespace

void VelmoraProcessor::prepareToPlay (double hostRate, int maximumExpectedSamplesPerBlock)
{
    sampleRate = usableRate (hostRate);
    shownSampleRate.store (sampleRate, std::memory_order_relaxed);
    const int maxBlock = std::max (maximumExpectedSamplesPerBlock, 0);

    using Oversampling = juce::dsp::Oversampling<float>;
    oversampler = std::make_unique<Oversampling> (2, 1, Oversampling::filterHalfBandPolyphaseIIR, true, false);
    maximumBlock = std::max (maxBlock, minOversamplerBlock);
    oversampler->initProcessing ((size_t)maximumBlock);
    oversampler->reset();
    instrumentScratch.setSize (2, maximumBlock);
    panGains = {1.0f, 1.0f};
    if constexpr (!velmora::isMidiEdition)
        setLatencySamples ((int)std::lround (oversampler->getLatencyInSamples()));

    modulation.prepare (sampleRate);
    noteTracker.reset (sampleRate);

    // Held to the end: it keeps the message thread paused while hosted instruments are prepared
    // off it.
    const auto messageThreadPause = prepareHostedInstruments (sampleRate, maxBlock);

    voices.prepare (2.0 * sampleRate);
    effects.prepare (sampleRate, std::max (maxBlock, minOversamplerBlock));

    if (!spareMidiReserved)
    {
        spareMidi.ensureSize (reservedMidiBytes);
        spareMidiReserved = true;
    }

    events.count = 0;
    transport.restart();
    wasRunning = false;
}

// Only the hosted instruments give anything back: workers, engine and buffers stay ready for the
// next preparation.
void VelmoraProcessor::releaseResources()
{
    releaseHostedInstruments();
}
