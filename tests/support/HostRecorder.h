#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <limits>
#include <string>
#include <vector>

namespace velmora::test
{
// What a host hears of a processor's parameters: values and gestures, in order. calls holds
// "begin", "set" and "end"; indices the parameter index of each call; values the normalised
// value of each "set" (NaN for the gestures).
struct HostRecorder : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override { add ("set", index, value); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { add ("begin", index); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { add ("end", index); }

    void clear()
    {
        calls.clear();
        indices.clear();
        values.clear();
    }

    // The calls of one parameter, repeated "set"s folded into one.
    std::vector<std::string> foldedCalls (int index) const
    {
        std::vector<std::string> folded;
        for (size_t i = 0; i < calls.size(); ++i)
            if (indices[i] == index && !(calls[i] == "set" && !folded.empty() && folded.back() == "set"))
                folded.push_back (calls[i]);
        return folded;
    }

    // Gestures begun and not yet ended, over all parameters.
    int openGestures() const
    {
        int open = 0;
        for (const auto& call : calls)
            open += call == "begin" ? 1 : call == "end" ? -1 : 0;
        return open;
    }

    std::vector<std::string> calls;
    std::vector<int> indices;
    std::vector<float> values;

private:
    void add (const char* call, int index, float value = std::numeric_limits<float>::quiet_NaN())
    {
        calls.push_back (call);
        indices.push_back (index);
        values.push_back (value);
    }
};
} // namespace velmora::test
