/*
 * Imports six-op FM SysEx data: loadSixOpSysexFile reads a bounded regular file for
 * importSixOpSysex, which checks the size, lets the processor parse the bank, makes its first
 * voice current and resets "dx_patch"; any failure ends in the refusal box.
 */
#include "gui/editor/SixOpSysexImport.h"

#include "platform/BoundedFileRead.h"
#include "processor/VelmoraProcessor.h"

namespace velmora
{
juce::String sixOpBankName (const juce::String& fileName)
{
    // "C:\banks/rom1a.syx" gives "rom1a"; a step whose separator or dot is absent keeps the whole
    // string.
    return fileName.fromLastOccurrenceOf ("/", false, false)
        .fromLastOccurrenceOf ("\\", false, false)
        .upToLastOccurrenceOf (".", false, false);
}

SysexImport importSixOpSysex (VelmoraProcessor& processor, const juce::MemoryBlock& bytes, const juce::String& fileName)
{
    if (bytes.getSize() > kMaxSixOpSysexBytes ||
        !processor.loadFmBankSysex (bytes.getData(), bytes.getSize(), sixOpBankName (fileName)))
        return SysexImport::refused;
    if (processor.fmBank.count > 0)
    {
        const auto first = processor.fmBank.voices[0];
        processor.setFmVoice (first);
        processor.syncFmParameters (first);
    }
    // Only when the state has "dx_patch"; 0 on its normalised range selects the first entry.
    if (auto* patch = processor.parameters.getParameter ("dx_patch"))
        patch->setValueNotifyingHost (0.0f);
    return SysexImport::accepted;
}

SysexImport loadSixOpSysexFile (VelmoraProcessor& processor, const juce::File& file, LibraryDialogs& dialogs)
{
    if (const auto bytes = platform::readRegularFile (file, kMaxSixOpSysexBytes))
        if (importSixOpSysex (processor, *bytes, file.getFullPathName()) == SysexImport::accepted)
            return SysexImport::accepted;
    dialogs.warn (kSixOpRefusalTitle, kSixOpRefusalText);
    return SysexImport::refused;
}
} // namespace velmora
