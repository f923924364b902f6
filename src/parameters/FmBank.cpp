/*
 * Keeps the FM voice bank filled from SysEx and turns it into the packed bank the synthesizer
 * takes, plus Base64 texts for single voices. loadSysex sets voices and count together, and pack
 * reads them back, packing only the first count entries.
 */
#include "parameters/FmBank.h"

namespace velmora
{
FmBank::FmBank()
{
    makeInitFmVoice (voices[0]);
}

bool FmBank::loadSysex (const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*> (data);
    if (isSixOpBankSysex (bytes, size))
    {
        for (int i = 0; i < kFmBankVoices; ++i)
            unpackSixOpVoice (voices[static_cast<std::size_t> (i)],
                              bytes + kFmSysexHeaderBytes + i * kPackedFmVoiceBytes);
        count = kFmBankVoices;
    }
    else if (isSixOpVoiceSysex (bytes, size))
    {
        voiceFromSysex (voices[0], bytes);
        // Entries 1..31 keep their old contents; pack skips them because count is 1.
        count = 1;
    }
    else
    {
        return false;
    }
    sysex.replaceAll (data, size);
    return true;
}

std::array<std::uint8_t, kPackedFmBankBytes> FmBank::pack() const
{
    std::array<std::uint8_t, kPackedFmBankBytes> packed{};
    // The clamp keeps a count set from outside within the 32 entries packFmBank may read.
    packFmBank (voices.data(), std::clamp (count, 0, kFmBankVoices), packed.data());
    return packed;
}

juce::String fmVoiceToBase64 (const FmVoiceData& voice)
{
    return juce::Base64::toBase64 (voice.bytes.data(), FmVoiceData::kParameterBytes);
}

bool fmVoiceFromBase64 (const juce::String& text, FmVoiceData& out)
{
    juce::MemoryOutputStream decoded;
    if (!juce::Base64::convertFromBase64 (decoded, text) || decoded.getDataSize() != FmVoiceData::kParameterBytes)
        return false;
    voiceFromParameterBlock (out, static_cast<const std::uint8_t*> (decoded.getData()));
    return true;
}
} // namespace velmora
