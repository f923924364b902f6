/*
 * Tests the state helpers of ProcessorStateFormat. They cover reading the framework's binary XML
 * block under a nesting limit, reading parameter properties by id, dropping entries of older ids,
 * and replacing non-finite parameter values with defaults. They also cover restoring an FM bank
 * and the current voice from Base64 properties. Local builders make hand-made binary blocks,
 * deeply nested XML, and bank and single-voice messages. Each test feeds these through one
 * function and checks what comes back, and, when input is refused, that what it was given is left
 * as it was.
 */
#include "processor/ProcessorStateFormat.h"

#include "support/LayoutHost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
// The framework's binary block around XML text, built by hand: the framework's own writer would
// need the text parsed first, and parsing is what a hostile text must never reach.
juce::MemoryBlock binaryOf (const std::string& xmlText)
{
    juce::MemoryBlock block;
    // Two 32-bit words: a fixed marker value the reader checks, then the byte count of the text
    // including its terminating zero, which must match what is appended below.
    const juce::uint32 header[] = {0x21324356, static_cast<juce::uint32> (xmlText.size() + 1)};
    block.append (header, sizeof (header));
    // The terminator is appended too, so the header's count of size() + 1 is the true length of
    // the text part.
    block.append (xmlText.c_str(), xmlText.size() + 1);
    return block;
}

// Example: nested ("<a>", "</a>", 2) gives "<PARAMETERS><a><a></a></a></PARAMETERS>". With an
// empty close and a self-closing open, the copies become siblings instead of levels.
std::string nested (const std::string& open, const std::string& close, int depth)
{
    std::string text ("<PARAMETERS>");
    for (int i = 0; i < depth; ++i)
        text += open;
    for (int i = 0; i < depth; ++i)
        text += close;
    return text + "</PARAMETERS>";
}

TEST (ProcessorStateFormat, ReadsTheFrameworksBinaryXmlBlockOnly)
{
    const auto block = binaryOf ("<PARAMETERS a=\"1\"><PARAM id=\"x\" value=\"2\"/></PARAMETERS>");
    // The block size is cast because readStateXml takes an int size.
    const auto xml = velmora::readStateXml (block.getData(), (int)block.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PARAMETERS"));
    EXPECT_EQ (xml->getNumChildElements(), 1);

    // Bytes without the marker, a null pointer with a non-zero size, and a real block cut to its 8
    // header bytes must all give null instead of a partial read.
    const char junk[] = "not a state at all, just bytes";
    EXPECT_EQ (velmora::readStateXml (junk, sizeof (junk)), nullptr);
    EXPECT_EQ (velmora::readStateXml (nullptr, 100), nullptr);
    EXPECT_EQ (velmora::readStateXml (block.getData(), 8), nullptr);
}

// The framework's reader recurses per level; a hostile block must be refused before it runs out
// of stack, however the nesting is disguised, while honest nesting of any sensible depth reads.
TEST (ProcessorStateFormat, RefusesXmlNestedDeeperThanAnyStateButReadsSensibleNesting)
{
    struct Case
    {
        const char* what;
        std::string text;
        bool reads;
    };
    // A hundred thousand levels is far past any real state and deep enough to exhaust the stack in
    // a recursive reader.
    const int hostile = 100000;
    // Each disguise hides markup a naive depth counter would misread: closing tags inside comments
    // or CDATA, or "/>" inside quoted attribute values. The last two cases pin the limit:
    // kMaxStateXmlDepth - 1 levels of <a> under PARAMETERS read, one more is refused. So the
    // deepest accepted path holds kMaxStateXmlDepth elements counting the root. The siblings case
    // shows the limit counts depth, not elements.
    const Case cases[] = {
        {"plain elements", nested ("<a>", "</a>", hostile), false},
        {"elements after comments holding closing tags", nested ("<!-- </x></y> --><a>", "</a>", hostile), false},
        {"elements after CDATA holding closing tags", nested ("<a><![CDATA[</x>]]>", "</a>", hostile), false},
        {"attributes quoting a self-closing mark", nested ("<a b=\"/>\" c='/>'>", "</a>", hostile), false},
        {"bang elements", nested ("<!a>", "</a>", hostile), false},
        // The framework skips these to their end without regard to quotes; a stray quote in them
        // must not hide the elements after them.
        {"behind a declaration with a stray quote", "<?xml version=\"1.0?>" + nested ("<a>", "</a>", hostile), false},
        {"behind a document type with a stray quote", "<!DOCTYPE x \">" + nested ("<a>", "</a>", hostile), false},
        {"after a processing instruction", nested ("<?pi '?><a>", "</a>", hostile), false},
        {"a hundred levels", nested ("<a>", "</a>", 100), true},
        {"siblings by the hundred thousand", nested ("<a/>", "", hostile), true},
        {"the deepest allowed", nested ("<a>", "</a>", velmora::kMaxStateXmlDepth - 1), true},
        {"one level too deep", nested ("<a>", "</a>", velmora::kMaxStateXmlDepth), false},
    };
    for (const auto& c : cases)
    {
        const auto block = binaryOf (c.text);
        const auto xml = velmora::readStateXml (block.getData(), (int)block.getSize());
        // Only whether a tree comes back is compared. The printed case name identifies a failing
        // row.
        EXPECT_EQ (xml != nullptr, c.reads) << c.what;
    }
}

TEST (ProcessorStateFormat, PropertyReaderTakesTheFirstEntryOfAnIdAsADouble)
{
    // The two fx_ph_on entries differ (0.75, then 3), so the expected 0.75 shows that the first
    // entry of an id wins.
    const auto xml = juce::parseXML ("<PARAMETERS><PARAM id=\"fx_ph_on\" value=\"0.75\"/>"
                                     "<PARAM id=\"fx_ph_on\" value=\"3\"/><PARAM id=\"sub_follow\"/>"
                                     "<MODS id=\"fx_dl_div\" value=\"text\"/></PARAMETERS>");
    ASSERT_NE (xml, nullptr);
    // The reader is a callable taking an id and returning a var.
    const auto read = velmora::statePropertyReader (*xml);

    const auto first = read ("fx_ph_on");
    ASSERT_TRUE (first.isDouble());
    EXPECT_DOUBLE_EQ ((double)first, 0.75);
    const auto withoutValue = read ("sub_follow");
    ASSERT_TRUE (withoutValue.isDouble());
    // An entry that has the id but no value attribute still reads as a double, 0.0.
    EXPECT_DOUBLE_EQ ((double)withoutValue, 0.0);
    // Any direct child counts, whatever its element name; unreadable text reads as 0.
    EXPECT_DOUBLE_EQ ((double)read ("fx_dl_div"), 0.0);
    // An id with no entry, and the empty id, give a void var, so callers can tell absence from a
    // stored 0.
    EXPECT_TRUE (read ("fx_rv_engine").isVoid());
    EXPECT_TRUE (read ("").isVoid());
}

TEST (ProcessorStateFormat, RemovesEveryEntryOfAnOlderIdAndNothingElse)
{
    // The list holds 62 ids; its first and last entries are pinned so a reordering or truncation
    // shows up.
    ASSERT_EQ (velmora::legacyParameterIds().size(), 62);
    EXPECT_EQ (velmora::legacyParameterIds()[0], "fx_ph_on");
    EXPECT_EQ (velmora::legacyParameterIds()[61], "fx_sh_fb");

    juce::ValueTree state ("PARAMETERS");
    const auto add = [&state] (const char* type, const char* id)
    {
        juce::ValueTree child (type);
        // A null id leaves the child with no id property at all, as the STREAM child below.
        if (id != nullptr)
            child.setProperty ("id", id, nullptr);
        state.appendChild (child, nullptr);
    };
    add ("PARAM", "fx_ph_on");
    add ("PARAM", "cutoff");
    add ("PARAM", "fx_sh_fb");
    add ("STREAM", nullptr);
    add ("PARAM", "fx_ph_on");
    add ("PARAM", "body_mode");
    add ("OTHER", "reso_mix");
    add ("PARAM", "fx_ph_depth");

    // Trace: both fx_ph_on entries, fx_sh_fb, body_mode and reso_mix go. reso_mix goes even though
    // it sits in an OTHER element, so matching is by id, whatever the element type. fx_ph_depth
    // stays although it shares a prefix with fx_ph_on, so ids match whole. STREAM has no id and
    // stays.
    velmora::removeLegacyParameterEntries (state);

    // The three survivors keep their original relative order.
    ASSERT_EQ (state.getNumChildren(), 3);
    EXPECT_EQ (state.getChild (0).getProperty ("id").toString(), "cutoff");
    EXPECT_TRUE (state.getChild (1).hasType ("STREAM"));
    EXPECT_EQ (state.getChild (2).getProperty ("id").toString(), "fx_ph_depth");
}

TEST (ProcessorStateFormat, NonFiniteValuesOfKnownParametersBecomeTheirDefaults)
{
    velmora::test::LayoutHost host (velmora::Edition::instrument);
    // -1e300 and 1e39 are finite doubles but beyond float range, so they count as non-finite here.
    // 3e38 fits in a float and must be left for the parameter to clamp.
    const auto xml = juce::parseXML ("<PARAMETERS>"
                                     "<PARAM id=\"cutoff\" value=\"nan\"/>"
                                     "<PARAM id=\"res\" value=\"inf\"/>"
                                     "<PARAM id=\"level\" value=\"-1e300\"/>"
                                     "<PARAM id=\"drift\" value=\"1e39\"/>"
                                     "<PARAM id=\"bpm\" value=\"3e38\"/>"
                                     "<PARAM id=\"pitch\"/>"
                                     "<PARAM id=\"no_such_id\" value=\"nan\"/>"
                                     "</PARAMETERS>");
    ASSERT_NE (xml, nullptr);

    // The XML is edited in place, against the parameter layout held in the host's state.
    velmora::resetNonFiniteParameterValues (*xml, host.state);

    // Gives the default in plain units: the parameter's normalised default converted back through
    // its range.
    const auto defaultOf = [&host] (const char* id)
    {
        auto& parameter = host.parameter (id);
        return (double)parameter.convertFrom0to1 (parameter.getDefaultValue());
    };
    for (const char* id : {"cutoff", "res", "level", "drift"})
    {
        const auto* entry = xml->getChildByAttribute ("id", id);
        EXPECT_DOUBLE_EQ (entry->getDoubleAttribute ("value"), defaultOf (id)) << id;
    }
    // Finite values are the parameters' business: they clamp them.
    EXPECT_DOUBLE_EQ (xml->getChildByAttribute ("id", "bpm")->getDoubleAttribute ("value"), 3e38);
    // An entry without a value gets no value added.
    EXPECT_FALSE (xml->getChildByAttribute ("id", "pitch")->hasAttribute ("value"));
    // An id unknown to the layout is left exactly as written, even when its text is "nan".
    EXPECT_EQ (xml->getChildByAttribute ("id", "no_such_id")->getStringAttribute ("value"), "nan");
}

std::vector<std::uint8_t> singleVoiceMessage()
{
    // The message is sized by kFmVoiceSysexBytes, with the 6 head bytes, then kParameterBytes
    // parameter bytes from offset 6, then a closing byte.
    std::vector<std::uint8_t> message (velmora::kFmVoiceSysexBytes, 0);
    const std::uint8_t head[] = {0xF0, 0x43, 0x00, 0x00, 0x01, 0x1B};
    std::copy (std::begin (head), std::end (head), message.begin());
    for (int i = 0; i < velmora::FmVoiceData::kParameterBytes; ++i)
        message[static_cast<std::size_t> (6 + i)] = static_cast<std::uint8_t> ((i * 7) & 0x7F);
    message.back() = 0xF7;
    return message;
}

std::vector<std::uint8_t> bankMessage()
{
    // The message is sized by kFmBankSysexBytes. Each of the kFmBankVoices packed voices starts at
    // 6 + v * kPackedFmVoiceBytes.
    std::vector<std::uint8_t> message (velmora::kFmBankSysexBytes, 0);
    const std::uint8_t head[] = {0xF0, 0x43, 0x00, 0x09, 0x20, 0x00};
    std::copy (std::begin (head), std::end (head), message.begin());
    for (int v = 0; v < velmora::kFmBankVoices; ++v)
        message[static_cast<std::size_t> (6 + v * velmora::kPackedFmVoiceBytes + 118)] =
            static_cast<std::uint8_t> ('A' + v % 26);
    message.back() = 0xF7;
    return message;
}

juce::String base64 (const std::vector<std::uint8_t>& bytes)
{
    // Encodes the whole message, head and closing byte included.
    return juce::Base64::toBase64 (bytes.data(), bytes.size());
}

TEST (ProcessorStateFormat, FmBankLoadsAndIsNamedOnlyFromADecodableMessage)
{
    struct Case
    {
        const char* what;
        // bankText is a var so a missing property (void) and a non-string (42) can be tested along
        // with texts.
        juce::var bankText;
        juce::var name;
        bool loads;
        int count;
        const char* expectedName;
    };
    const auto bank = bankMessage();
    const auto voice = singleVoiceMessage();
    const Case cases[] = {
        {"a 32-voice bank", base64 (bank), "Brass", true, 32, "Brass"},
        {"a single voice", base64 (voice), "Solo", true, 1, "Solo"},
        {"a bank without a name", base64 (bank), juce::var(), true, 32, "bank"},
        {"no bank", juce::var(), "Ghost", false, 1, "init"},
        {"an empty text", "", "Ghost", false, 1, "init"},
        {"text that is not Base64", "***not base64***", "Ghost", false, 1, "init"},
        {"Base64 of neither message", juce::Base64::toBase64 ("hello, world"), "Ghost", false, 1, "init"},
        {"a bank cut short", base64 ({bank.begin(), bank.end() - 10}), "Ghost", false, 1, "init"},
        {"a number", 42, "Ghost", false, 1, "init"},
    };
    for (const auto& c : cases)
    {
        juce::ValueTree state ("PARAMETERS");
        // Void fields leave the property out entirely, so "no bank" tests absence, not an empty
        // value.
        if (!c.bankText.isVoid())
            state.setProperty ("dx_bank", c.bankText, nullptr);
        if (!c.name.isVoid())
            state.setProperty ("dx_bank_name", c.name, nullptr);
        velmora::FmBank fmBank;
        // This copy of the untouched bank's voices lets the failure cases prove nothing was
        // written.
        const auto before = fmBank.voices;

        EXPECT_EQ (velmora::readFmBankProperties (state, fmBank), c.loads) << c.what;
        EXPECT_EQ (fmBank.count, c.count) << c.what;
        EXPECT_EQ (fmBank.name, c.expectedName) << c.what;
        if (c.loads)
            EXPECT_EQ (fmBank.sysex.getSize(), c.count == 32 ? bank.size() : voice.size()) << c.what;
        else
            EXPECT_TRUE (fmBank.voices == before && fmBank.sysex.isEmpty()) << c.what;
    }
}

TEST (ProcessorStateFormat, CurrentVoiceComesFromDxVoiceElseFromTheBankVoiceOfThePatch)
{
    velmora::FmBank fullBank;
    const auto bank = bankMessage();
    ASSERT_TRUE (fullBank.loadSysex (bank.data(), bank.size()));
    velmora::FmBank singleBank;
    const auto voice = singleVoiceMessage();
    ASSERT_TRUE (singleBank.loadSysex (voice.data(), voice.size()));
    velmora::FmBank emptyBank;
    // Forcing count to 0 models a bank with no voices while its voice array still exists.
    emptyBank.count = 0;

    struct Case
    {
        const char* what;
        const velmora::FmBank* bank;
        float patch;
        int expectedVoice; // -1: none
    };
    const float nan = std::nanf ("");
    // With no dx_voice property the patch picks the bank voice. It is rounded, clamped to count -
    // 1 (40 and 3e38 give 31), and negatives and NaN give 0. A single-voice bank always gives
    // voice 0, and a bank with count 0 gives no voice at all.
    const Case cases[] = {
        {"patch 12 of a full bank", &fullBank, 12.0f, 12},
        {"patch 12.4 rounds", &fullBank, 12.4f, 12},
        {"patch 40 clamps to the last voice", &fullBank, 40.0f, 31},
        {"a negative patch gives voice 0", &fullBank, -3.0f, 0},
        {"a NaN patch gives voice 0", &fullBank, nan, 0},
        {"a huge patch clamps", &fullBank, 3e38f, 31},
        {"a single-voice bank ignores the patch", &singleBank, 12.0f, 0},
        {"an empty bank keeps the current voice", &emptyBank, 0.0f, -1},
    };
    for (const auto& c : cases)
    {
        const auto restored = velmora::restoredFmVoice (juce::ValueTree ("PARAMETERS"), *c.bank, c.patch);
        // ASSERT stops the test on a mismatch, so the dereference below only runs when presence
        // matched.
        ASSERT_EQ (restored.has_value(), c.expectedVoice >= 0) << c.what;
        if (restored)
        {
            EXPECT_TRUE (*restored == c.bank->voices[static_cast<std::size_t> (c.expectedVoice)]) << c.what;
        }
    }
}

TEST (ProcessorStateFormat, DxVoiceIsTakenAsStoredWithAPrintableDisplayName)
{
    std::vector<std::uint8_t> bytes (velmora::FmVoiceData::kParameterBytes);
    for (std::size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<std::uint8_t> (200 + i % 50); // far outside every field's range
    // The tab and byte 200 are the unprintable characters in the name.
    const char name[] = {'T', '\t', 'N', 'E', (char)200, ' ', 'A', 'B', 'C', 'D'};
    std::copy (std::begin (name), std::end (name), bytes.begin() + velmora::FmVoiceData::kName);

    velmora::FmBank fullBank;
    const auto bank = bankMessage();
    ASSERT_TRUE (fullBank.loadSysex (bank.data(), bank.size()));

    juce::ValueTree state ("PARAMETERS");
    state.setProperty ("dx_voice", base64 (bytes), nullptr);
    const auto restored = velmora::restoredFmVoice (state, fullBank, 5.0f);
    ASSERT_TRUE (restored.has_value());
    // The first kParameterBytes bytes come back exactly as stored, out-of-range values included.
    EXPECT_TRUE (std::equal (bytes.begin(), bytes.end(), restored->bytes.begin()));
    const std::string shown (restored->bytes.begin() + velmora::FmVoiceData::kDisplayName,
                             restored->bytes.begin() + velmora::FmVoiceData::kDisplayName + 10);
    // The display name is a separate printable copy: "T\tNE", byte 200, then " ABCD" becomes "T NE
    // ABCD", with each unprintable byte turned into a space.
    EXPECT_EQ (shown, "T NE  ABCD");
    // Encoding the restored voice gives back the stored text, so only the parameter bytes are
    // encoded, not the display name.
    EXPECT_EQ (velmora::fmVoiceToBase64 (*restored), base64 (bytes));

    // One byte short or long is no voice: the bank voice of the patch stands in.
    for (const auto size : {bytes.size() - 1, bytes.size() + 1})
    {
        std::vector<std::uint8_t> wrong (size, 1);
        state.setProperty ("dx_voice", base64 (wrong), nullptr);
        // With patch 5.0 the fallback is bank voice 5, which shows the wrong-sized dx_voice was
        // ignored entirely.
        const auto fallback = velmora::restoredFmVoice (state, fullBank, 5.0f);
        ASSERT_TRUE (fallback.has_value());
        EXPECT_TRUE (*fallback == fullBank.voices[5]);
    }
}
} // namespace
