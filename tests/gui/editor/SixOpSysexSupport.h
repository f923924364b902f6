#pragma once

#include "gui/editor/SixOpSysexImport.h"
#include "processor/ProcessorStateSupport.h"
#include "processor/VelmoraProcessor.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmora::test
{
inline juce::MemoryBlock blockOf (const std::vector<std::uint8_t>& bytes)
{
    return juce::MemoryBlock (bytes.data(), bytes.size());
}

// The bytes "dx_bank" holds, decoded.
inline juce::MemoryBlock storedBank (const VelmoraProcessor& processor)
{
    juce::MemoryOutputStream decoded;
    juce::Base64::convertFromBase64 (decoded, processor.parameters.state.getProperty ("dx_bank").toString());
    return decoded.getMemoryBlock();
}

// Everything an import may change: the bank, the current voice, the state tree and the parameters.
struct FmSnapshot
{
    explicit FmSnapshot (VelmoraProcessor& p)
        : bank (p.fmBank), voice (p.fmVoice.current()), state (p.parameters.state.createCopy()),
          values (normalisedValues (p))
    {
    }

    // With a message loop running, the framework and the editor write other properties into
    // the tree: then only the bank's two are compared.
    void expectUnchanged (VelmoraProcessor& p, const std::string& what, bool wholeTree = true) const
    {
        EXPECT_EQ (p.fmBank.sysex, bank.sysex) << what;
        EXPECT_EQ (p.fmBank.count, bank.count) << what;
        EXPECT_EQ (p.fmBank.name, bank.name) << what;
        for (std::size_t i = 0; i < bank.voices.size(); ++i)
            EXPECT_EQ (p.fmBank.voices[i].bytes, bank.voices[i].bytes) << what << " slot " << i;
        EXPECT_EQ (p.fmVoice.current().bytes, voice.bytes) << what;
        if (wholeTree)
        {
            EXPECT_TRUE (p.parameters.state.isEquivalentTo (state)) << what;
        }
        for (const auto* property : {"dx_bank", "dx_bank_name"})
            EXPECT_EQ (p.parameters.state.getProperty (property), state.getProperty (property)) << what << " " << property;
        EXPECT_EQ (normalisedValues (p), values) << what;
    }

    FmBank bank;
    FmVoiceData voice;
    juce::ValueTree state;
    std::vector<float> values;
};
} // namespace velmora::test
