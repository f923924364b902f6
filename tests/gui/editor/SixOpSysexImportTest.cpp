/*
 * Tests the six-operator sysex import. They cover which messages are accepted by header and size,
 * that any refusal leaves the FM state as it was, how a bank name comes from a file path, and that
 * the bank survives a state save and restore. They also cover which files loadSixOpSysexFile reads
 * and shows a warning for, and how the editor handles a chosen file or a cancel. Helpers pad
 * messages to a size, make an empty output folder and record warnings.
 */
#include "gui/editor/SixOpSysexImport.h"

#include "EditorTestSupport.h"
#include "SixOpSysexSupport.h"
#include "support/DspTestKit.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace sixOpImportTest
{
using velmora::SysexImport;
using velmora::importSixOpSysex;
using namespace velmora::test;

std::vector<std::uint8_t> withSize (std::vector<std::uint8_t> message, std::size_t size)
{
    // Pads with 0x55 when growing, or cuts the tail when the size is smaller.
    message.resize (size, 0x55);
    return message;
}

// Records the warnings; the chooser answers with a set file.
struct RecordingDialogs : velmora::LibraryDialogs
{
    // Every request but warn does nothing, and the callbacks passed in are never called.
    void askName (const juce::String&, std::function<void (const juce::String&)>) override {}
    void askOverwrite (const juce::String&, const juce::String&, std::function<void()>) override {}
    // Stored as "title | message", the same form as kRefusal below.
    void warn (const juce::String& title, const juce::String& message) override { warnings.add (title + " | " + message); }
    void chooseFileToOpen (const juce::String&, const juce::String&, std::function<void (const juce::File&)>) override {}
    void closeFileChooser() override {}

    juce::StringArray warnings;
};

juce::File freshFolder (const char* name)
{
    auto folder = juce::File (outputFolder ("sysex-import")).getChildFile (name);
    // Deleting the earlier contents keeps files from a previous run out of the result.
    folder.deleteRecursively();
    folder.createDirectory();
    return folder;
}

juce::File writeFile (const juce::File& folder, const char* name, const std::vector<std::uint8_t>& bytes)
{
    auto file = folder.getChildFile (name);
    file.replaceWithData (bytes.data(), bytes.size());
    return file;
}

const juce::String kRefusal = juce::String (velmora::kSixOpRefusalTitle) + " | " + velmora::kSixOpRefusalText;


TEST (SixOpSysexImport, AcceptsBanksAndVoicesByHeaderAndSize)
{
    // A single-voice header padded to 4200 bytes still counts as one voice, so the header decides
    // the kind and not the size.
    auto voiceHeaderBank = withSize (fmSingleVoiceMessage(), 4200);
    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> bytes;
        int count;
    };
    const Case cases[] = {
        {"bank, device byte 5", fmBankMessage(), 32},
        {"bank of 4200 bytes", withSize (fmBankMessage(), 4200), 32},
        {"single voice", fmSingleVoiceMessage(), 1},
        {"single voice header in 4104 bytes", withSize (fmSingleVoiceMessage(), 4104), 1},
        {"single voice header in 4200 bytes", voiceHeaderBank, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto processor = makeProcessor();
        // Moving dx_patch to 7 first makes the later check, that the import resets it to 0,
        // meaningful.
        setPlain (*processor, "dx_patch", 7.0f);
        ASSERT_EQ (importSixOpSysex (*processor, blockOf (c.bytes), "/x/Winter Pads.syx"), SysexImport::accepted);
        const auto& bank = processor->fmBank;
        EXPECT_EQ (bank.count, c.count);
        EXPECT_EQ (bank.name, "Winter Pads");
        EXPECT_EQ (bank.sysex, blockOf (c.bytes));
        // Stored whole, extra bytes too.
        EXPECT_EQ (storedBank (*processor), blockOf (c.bytes));
        EXPECT_EQ (processor->parameters.state.getProperty ("dx_bank_name").toString(), "Winter Pads");
        EXPECT_EQ (processor->fmVoice.current().bytes, bank.voices[0].bytes);
        EXPECT_EQ (processor->parameters.getParameter ("dx_patch")->getValue(), 0.0f);
        // The parameters take the voice's values, an out-of-range byte at its range's end.
        const int algorithm = bank.voices[0][velmora::FmVoiceData::kAlgorithm] + 1;
        EXPECT_EQ (plainValue (*processor, "dx_algo"), (float)std::min (algorithm, 32));
        EXPECT_EQ (plainValue (*processor, "dx_fb"), (float)std::min<int> (bank.voices[0][velmora::FmVoiceData::kFeedback], 7));
    }

    // A single voice leaves INIT voices in the other 31 slots of what the synthesizer gets.
    auto processor = makeProcessor();
    ASSERT_EQ (importSixOpSysex (*processor, blockOf (fmSingleVoiceMessage()), "one.syx"), SysexImport::accepted);
    velmora::FmVoiceData init;
    velmora::makeInitFmVoice (init);
    std::array<velmora::FmVoiceData, velmora::kFmBankVoices> expected;
    expected.fill (init);
    expected[0] = processor->fmBank.voices[0];
    std::array<std::uint8_t, velmora::kPackedFmBankBytes> packed{};
    velmora::packFmBank (expected.data(), velmora::kFmBankVoices, packed.data());
    // Compares the full packed 32-voice bank: voice 0 from the file and INIT in every other slot.
    EXPECT_EQ (processor->fmBank.pack(), packed);
    // Without this, voice 0 could equal INIT and the pack check would not show that it was placed.
    EXPECT_NE (processor->fmBank.voices[0].bytes, init.bytes);
}

TEST (SixOpSysexImport, RefusesEverythingElseAndChangesNothing)
{
    auto notSysex = withSize (fmBankMessage(), 5000);
    // Sysex messages start with 0xF0, so this message is not sysex at all.
    notSysex[0] = 0xF1;
    auto bankHeaderShort = fmBankMessage();
    // One byte short of the 4104 a full bank needs.
    bankHeaderShort.resize (4103);
    struct Case
    {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"162-byte voice", withSize (fmSingleVoiceMessage(), 162)},
        {"5000 bytes starting F1", notSysex},
        {"bank header, 4103 bytes", bankHeaderShort},
        {"2 MiB bank", withSize (fmBankMessage(), 2u << 20)},
        {"one byte past a mebibyte", withSize (fmBankMessage(), velmora::kMaxSixOpSysexBytes + 1)},
    };
    auto processor = makeProcessor();
    // A loaded bank and dx_patch at 3 give each case a state that a partial import would visibly
    // change.
    ASSERT_EQ (importSixOpSysex (*processor, blockOf (fmBankMessage()), "Before.syx"), SysexImport::accepted);
    setPlain (*processor, "dx_patch", 3.0f);
    for (const auto& c : cases)
    {
        const FmSnapshot before (*processor);
        EXPECT_EQ (importSixOpSysex (*processor, blockOf (c.bytes), "After.syx"), SysexImport::refused) << c.what;
        before.expectUnchanged (*processor, c.what);
    }
    // A bank of exactly a mebibyte is still read.
    EXPECT_EQ (importSixOpSysex (*processor, blockOf (withSize (fmBankMessage(), velmora::kMaxSixOpSysexBytes)), "Big.syx"),
               SysexImport::accepted);
}

TEST (SixOpSysexImport, BankIsNamedAfterTheFileWithoutFolderOrExtension)
{
    // Both separator kinds are stripped, only the last extension goes ("rom.1a.syx" gives
    // "rom.1a"), ".SYX" goes too, and a dot in a folder name is ignored.
    const std::pair<const char*, const char*> cases[] = {
        {"Winter Pads.syx", "Winter Pads"},         {"/home/a/b/Winter Pads.syx", "Winter Pads"},
        {"C:\\Banks\\Winter Pads.SYX", "Winter Pads"}, {"rom.1a.syx", "rom.1a"},
        {"/banks/plain", "plain"},                   {"/banks.d/plain", "plain"},
    };
    for (const auto& [file, name] : cases)
        EXPECT_EQ (velmora::sixOpBankName (file), name) << file;
}

TEST (SixOpSysexImport, ImportedBankComesBackWithTheState)
{
    auto processor = makeProcessor();
    ASSERT_EQ (importSixOpSysex (*processor, blockOf (fmBankMessage()), "ROM1A.syx"), SysexImport::accepted);
    const auto saved = saveState (*processor);

    auto restored = makeProcessor();
    restoreState (*restored, saved);
    EXPECT_EQ (restored->fmBank.name, "ROM1A");
    EXPECT_EQ (restored->fmBank.count, 32);
    EXPECT_EQ (restored->fmBank.sysex, blockOf (fmBankMessage()));
    // Both the packed voices and the current voice must match, not just the name and the stored
    // bytes.
    EXPECT_EQ (restored->fmBank.pack(), processor->fmBank.pack());
    EXPECT_EQ (restored->fmVoice.current().bytes, processor->fmVoice.current().bytes);
}

TEST (SixOpSysexImport, FilesAreReadOnlyWhenRegularAndSmallAndRefusalsAreShown)
{
    const auto folder = freshFolder ("files");
    auto processor = makeProcessor();
    RecordingDialogs dialogs;

    const auto bank = writeFile (folder, "Winter Pads.syx", fmBankMessage());
    EXPECT_EQ (velmora::loadSixOpSysexFile (*processor, bank, dialogs), SysexImport::accepted);
    EXPECT_EQ (processor->fmBank.name, "Winter Pads");
    EXPECT_TRUE (dialogs.warnings.isEmpty());

    const auto fifo = folder.getChildFile ("pipe.syx");
    // A named pipe, which is not a regular file.
    ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const auto large = writeFile (folder, "large.syx", withSize (fmBankMessage(), velmora::kMaxSixOpSysexBytes + 1));
    const auto link = folder.getChildFile ("zero.syx");
    // A link to a device, which is not a regular file either.
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (link, true));
    // Too large, a pipe, a link, a folder, a missing file, and a regular file whose content is too
    // short.
    const juce::File refused[] = {large, fifo, link, folder, folder.getChildFile ("missing.syx"),
                                  writeFile (folder, "short.syx", withSize (fmSingleVoiceMessage(), 162))};
    for (const auto& file : refused)
    {
        const FmSnapshot before (*processor);
        dialogs.warnings.clear();
        EXPECT_EQ (velmora::loadSixOpSysexFile (*processor, file, dialogs), SysexImport::refused) << file.getFileName();
        // Exactly one warning, the refusal, for each file.
        EXPECT_EQ (dialogs.warnings, juce::StringArray (kRefusal)) << file.getFileName();
        before.expectUnchanged (*processor, file.getFileName().toStdString());
    }
}

TEST (SixOpSysexImport, TheEditorImportsTheChosenFileAndIgnoresACancel)
{
    const auto folder = freshFolder ("editor");
    OpenEditor open;
    auto& processor = *open.processor;
    // Set by the host to 5, so the reset to 0 after the import shows.
    open.hostSets ("dx_patch", 5.0f);

    const FmSnapshot before (processor);
    // A default juce::File is the cancelled case and must change nothing.
    open.editor->loadSixOpSysex (juce::File());
    before.expectUnchanged (processor, "cancelled");

    open.editor->loadSixOpSysex (writeFile (folder, "Brass.syx", fmBankMessage()));
    EXPECT_EQ (processor.fmBank.name, "Brass");
    EXPECT_EQ (open.plain ("dx_patch"), 0.0f);
    // The editor's shown patch follows the reset to voice 0.
    EXPECT_EQ (open.editor->shownFmPatch, 0);
    EXPECT_EQ (processor.fmVoice.current().bytes, processor.fmBank.voices[0].bytes);
}
} // namespace sixOpImportTest
