/*
 * Tests that outputLatencyMs turns an open device's output latency in samples into milliseconds,
 * and gives 0 for a null device, a negative latency or a sample rate that is zero, negative, NaN,
 * infinite or implausibly low. Every case uses LatencyDevice, a stub whose only settings are the
 * latency and the rate.
 */
#include "app/StandaloneProcessorLink.h"

#include <gtest/gtest.h>

#include <limits>

namespace
{
// A device that reports only what the latency needs.
class LatencyDevice : public juce::AudioIODevice
{
public:
    // Every other query gets a fixed answer: two outputs, no inputs, 256-sample buffers, and a
    // device that is always open.
    LatencyDevice (int latencySamples, double rate) : juce::AudioIODevice ("fake", "fake"), latency (latencySamples), sampleRate (rate) {}

    juce::StringArray getOutputChannelNames() override { return { "1", "2" }; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { sampleRate }; }
    juce::Array<int> getAvailableBufferSizes() override { return { 256 }; }
    int getDefaultBufferSize() override { return 256; }
    juce::String open (const juce::BigInteger&, const juce::BigInteger&, double, int) override { return {}; }
    void close() override {}
    bool isOpen() override { return true; }
    void start (juce::AudioIODeviceCallback*) override {}
    void stop() override {}
    bool isPlaying() override { return false; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return 256; }
    double getCurrentSampleRate() override { return sampleRate; }
    int getCurrentBitDepth() override { return 32; }
    // Bits 0 and 1 are set, which marks both named outputs as active.
    juce::BigInteger getActiveOutputChannels() const override { return 3; }
    juce::BigInteger getActiveInputChannels() const override { return 0; }
    int getOutputLatencyInSamples() override { return latency; }
    int getInputLatencyInSamples() override { return 0; }

private:
    int latency;
    double sampleRate;
};

TEST (StandaloneProcessorLink, OutputLatencyInMillisecondsOfTheOpenDevice)
{
    struct Case
    {
        int samples;
        double rate;
        double ms;
    };
    // A device that has no rate yet (or a nonsensical one) has no known latency: it must not
    // move the clock's prediction by seconds.
    const Case cases[] = {
        { 480, 48000.0, 10.0 },
        { 441, 44100.0, 10.0 },
        { 0, 48000.0, 0.0 },
        { 5, 0.0, 0.0 },
        { 256, 0.5, 0.0 },
        { 256, 500.0, 0.0 },
        { 256, 8000.0, 32.0 },
        { 256, -48000.0, 0.0 },
        { 256, std::numeric_limits<double>::quiet_NaN(), 0.0 },
        { 256, std::numeric_limits<double>::infinity(), 0.0 },
        { -480, 48000.0, 0.0 },
    };
    for (const auto& c : cases)
    {
        LatencyDevice device (c.samples, c.rate);
        EXPECT_DOUBLE_EQ (velmora::StandaloneProcessorLink::outputLatencyMs (&device), c.ms) << c.samples << " samples at " << c.rate << " Hz";
    }
    // A null device is accepted and counts as no latency.
    EXPECT_DOUBLE_EQ (velmora::StandaloneProcessorLink::outputLatencyMs (nullptr), 0.0);
}
} // namespace
