#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <string>
#include <vector>

namespace velmora::test
{
// What a host hears of a processor's parameters: values and gestures, in order. calls holds
// "begin", "set" and "end"; indices the parameter index of each call.
struct HostRecorder : juce::AudioProcessorListener
{
    void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override { add ("set", index); }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChangeGestureBegin (juce::AudioProcessor*, int index) override { add ("begin", index); }
    void audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int index) override { add ("end", index); }

    void clear()
    {
        calls.clear();
        indices.clear();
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

private:
    void add (const char* call, int index)
    {
        calls.push_back (call);
        indices.push_back (index);
    }
};
} // namespace velmora::test
