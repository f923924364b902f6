#include "app/StandaloneProcessorLink.h"

#include <gtest/gtest.h>

namespace
{
// A device that reports only what the latency needs.
class LatencyDevice : public juce::AudioIODevice
{
public:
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
    LatencyDevice at48k (480, 48000.0), at44k (441, 44100.0), noRate (5, 0.0);
    EXPECT_DOUBLE_EQ (velmora::StandaloneProcessorLink::outputLatencyMs (&at48k), 10.0);
    EXPECT_DOUBLE_EQ (velmora::StandaloneProcessorLink::outputLatencyMs (&at44k), 10.0);
    // A device that reports no rate yet counts it as 1 Hz rather than dividing by zero.
    EXPECT_DOUBLE_EQ (velmora::StandaloneProcessorLink::outputLatencyMs (&noRate), 5000.0);
    EXPECT_DOUBLE_EQ (velmora::StandaloneProcessorLink::outputLatencyMs (nullptr), 0.0);
}
} // namespace
