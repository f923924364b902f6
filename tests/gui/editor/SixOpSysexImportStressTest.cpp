/*
 * Checks that a state save on another thread never sees half of an import. The host thread keeps
 * calling getStateInformation and parses the XML. It counts as torn any state that fails to parse,
 * or whose dx_bank_name and dx_bank attributes come from different imports; both may be empty
 * before the first import. Meanwhile the main thread alternates bank and voice imports, each of
 * which must be accepted.
 */
#include "SixOpSysexSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace sixOpImportStress
{
using namespace velmora::test;

// A host saves the state on its own thread while the user imports bank after bank: every saved
// state holds a bank together with its own name, never one import's bank under another's name.
TEST (SixOpSysexImportStress, StateSavesOnAHostThreadSeeWholeImports)
{
    auto processor = makeProcessor();
    const auto bank = blockOf (fmBankMessage());
    const auto voice = blockOf (fmSingleVoiceMessage());
    // A whole save stores the base64 of the full message, so these strings are the only bank texts
    // it may hold.
    const auto bankText = juce::Base64::toBase64 (bank.getData(), bank.getSize());
    const auto voiceText = juce::Base64::toBase64 (voice.getData(), voice.getSize());

    std::atomic<bool> done{false};
    std::atomic<int> saves{0}, torn{0};
    std::thread host (
        [&]
        {
            while (!done.load())
            {
                juce::MemoryBlock saved;
                processor->getStateInformation (saved);
                const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int)saved.getSize());
                if (xml == nullptr)
                {
                    // An unparsable state counts as torn but not as a save.
                    ++torn;
                    continue;
                }
                const auto name = xml->getStringAttribute ("dx_bank_name");
                const auto text = xml->getStringAttribute ("dx_bank");
                // "Bank.syx" and "Voice.syx" give the names "Bank" and "Voice".
                const bool whole = (name.isEmpty() && text.isEmpty()) || (name == "Bank" && text == bankText) ||
                                   (name == "Voice" && text == voiceText);
                if (!whole)
                    ++torn;
                ++saves;
            }
        });

    // At least 400 imports, then more until the host has made 50 saves. The cap past 100000
    // imports ends the loop even if the host thread stalls.
    for (int i = 0; i < 400 || saves.load() < 50; ++i)
    {
        const bool isBank = i % 2 == 0;
        ASSERT_EQ (velmora::importSixOpSysex (*processor, isBank ? bank : voice, isBank ? "Bank.syx" : "Voice.syx"),
                   velmora::SysexImport::accepted);
        if (i > 100000)
            break;
    }
    done = true;
    host.join();
    EXPECT_GT (saves.load(), 0);
    EXPECT_EQ (torn.load(), 0);
}
} // namespace sixOpImportStress
