/*
 * Keeps the FM bank and the working FM voice in step with the voices and the parameters. The bank
 * is packed once and loaded into every macro voice of every string. A sysex bank load, done under
 * the state lock, writes the bank into the saved state before the voices are rebuilt.
 */
#include "processor/VelmoraProcessor.h"

#include "processor/ProcessorStateFormat.h"

void VelmoraProcessor::rebuildFmBank()
{
    const auto packed = fmBank.pack();
    for (auto& string : voices.strings)
        for (auto& voice : string.macroVoices)
            voice.loadFmBank (packed.data());
}

void VelmoraProcessor::setFmVoice (const velmora::FmVoiceData& voice)
{
    fmVoice.set (voice);
}

void VelmoraProcessor::setFmVoiceByte (int op, int parameter, int value)
{
    fmVoice.setByte (op, parameter, value);
}

void VelmoraProcessor::syncFmParameters (const velmora::FmVoiceData& voice)
{
    const auto set = [this] (const juce::String& id, int plain)
    {
        // Ids with no matching parameter are skipped; plain values are normalised before the host
        // is notified.
        if (auto* parameter = parameters.getParameter (id))
            parameter->setValueNotifyingHost (parameter->convertTo0to1 ((float)plain));
    };
    // The algorithm is stored zero-based, while the parameter is one-based: a stored 0 sets
    // dx_algo to 1.
    set ("dx_algo", voice[(size_t)velmora::FmVoiceData::kAlgorithm] + 1);
    set ("dx_fb", voice[(size_t)velmora::FmVoiceData::kFeedback]);
    for (int op = 0; op < velmora::FmVoiceData::kOperators; ++op)
        set ("dx_op" + juce::String (op + 1),
             voice[(size_t)(velmora::FmVoiceData::operatorOffset (op) + velmora::FmVoiceData::kOpOutputLevel)]);
}

bool VelmoraProcessor::loadFmBankSysex (const void* data, std::size_t size, const juce::String& name)
{
    const juce::ScopedLock lock (stateLock);
    // On a failed parse nothing is changed: not the name, not the state, not the voices.
    if (!fmBank.loadSysex (data, size))
        return false;
    fmBank.name = name;
    velmora::writeFmBankProperties (parameters.state, fmBank);
    rebuildFmBank();
    return true;
}
