#pragma once

#include "parameters/FmVoiceData.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>

namespace velmora
{
// The bank of 32 FM voices that the processor keeps, with the SysEx bytes that filled it. Written
// on the message thread or the state-restoring thread only.
struct FmBank
{
    // Entry 0 holds the INIT voice, the count is 1 and the name "init".
    FmBank();

    // A 32-voice bank message fills all 32 entries, a single-voice message entry 0 (count 1);
    // the raw bytes are kept in sysex. Data that is neither leaves the bank as it was and
    // returns false.
    bool loadSysex (const void* data, std::size_t size);

    // The 4096-byte packed bank for the synthesizer: the bank's voices, INIT voices after them.
    std::array<std::uint8_t, kPackedFmBankBytes> pack() const;

    std::array<FmVoiceData, kFmBankVoices> voices{};
    int count = 1;
    juce::String name{"init"};
    juce::MemoryBlock sysex;
};

// The state texts of the current voice: standard Base64 of its 155 parameter bytes.
juce::String fmVoiceToBase64 (const FmVoiceData& voice);
// Accepts only text that decodes to exactly 155 bytes; out is untouched otherwise.
bool fmVoiceFromBase64 (const juce::String& text, FmVoiceData& out);
} // namespace velmora
