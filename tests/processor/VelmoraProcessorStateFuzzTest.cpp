/*
 * Feeds the processor ten thousand damaged saved states and checks it stays usable. StateMutator
 * takes the XML text of a valid state and damages it with a seeded generator: flipped bytes,
 * truncation, huge or non-finite numbers, values of the wrong kind and renamed elements, then
 * wraps the text in a binary block whose length field may be left stale. validStates supplies the
 * texts: three states saved after changeEverything, one with an imported FM voice, and a
 * handwritten one. After every restore expectSaneModel checks the bounds, and the end checks that
 * a clean state still round-trips exactly and plays.
 */
#include "processor/Edition.h"
#include "processor/VelmoraProcessor.h"

#include "ProcessorStateSupport.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace
{
using namespace velmora::test;

// Mutates the XML text of valid states the way damaged files and hostile hosts do: flipped bytes,
// truncations, huge numbers, NaN, and values or elements of the wrong kind.
class StateMutator
{
public:
    // A fixed seed makes every run damage the states in the same order, so a failing case number
    // can be reproduced.
    explicit StateMutator (unsigned seed) : rng (seed) {}

    juce::MemoryBlock mutate (const std::string& text)
    {
        auto mutated = text;
        bool honestLength = true;
        // One time in four the text gets two to four damaging steps, otherwise one.
        const int steps = pick (4) == 0 ? 2 + pick (3) : 1;
        for (int i = 0; i < steps; ++i)
        {
            switch (pick (6))
            {
            case 0:
                flipBytes (mutated);
                break;
            case 1:
                // Truncates to a random length below the current size.
                mutated.resize ((std::size_t)pick ((int)mutated.size()));
                // Half the truncations keep a length field claiming the original, untruncated
                // size.
                honestLength = pick (2) == 0;
                break;
            case 2:
                replaceValue (mutated, hugeNumbers);
                break;
            case 3:
                replaceValue (mutated, notFinite);
                break;
            case 4:
                replaceValue (mutated, wrongKinds);
                break;
            default:
                renameElements (mutated);
                break;
            }
        }
        // The claimed length counts the terminating zero byte, hence the +1; a stale claim uses
        // the original text's size.
        return wrap (mutated, honestLength ? (juce::uint32)mutated.size() + 1 : (juce::uint32)text.size() + 1);
    }

private:
    // n of zero or less gives 0, so an empty text is handled without a division by zero.
    int pick (int n) { return n <= 0 ? 0 : (int)(rng() % (unsigned)n); }

    void flipBytes (std::string& text)
    {
        for (int n = 1 + pick (8); --n >= 0 && !text.empty();)
            text[(std::size_t)pick ((int)text.size())] ^= (char)(1 + pick (255));
    }

    void replaceValue (std::string& text, const std::vector<std::string>& choices)
    {
        std::vector<std::size_t> starts;
        // Every attribute value starts right after an =" pair; their starts are collected so one
        // can be picked at random.
        for (auto at = text.find ("=\""); at != std::string::npos; at = text.find ("=\"", at + 2))
            starts.push_back (at + 2);
        if (starts.empty())
            return;
        const auto start = starts[(std::size_t)pick ((int)starts.size())];
        const auto end = text.find ('"', start);
        // If no closing quote follows, as after a truncation, the text is left unchanged.
        if (end != std::string::npos)
            text.replace (start, end - start, choices[(std::size_t)pick ((int)choices.size())]);
    }

    void renameElements (std::string& text)
    {
        static const std::vector<std::string> tags{"PARAM", "STREAM", "BLOCK", "SCRUGGS", "MODS", "R", "HOSTED", "S1"};
        const auto& from = tags[(std::size_t)pick ((int)tags.size())];
        // From and to may be the same tag, which leaves the text unchanged.
        const auto& to = tags[(std::size_t)pick ((int)tags.size())];
        for (const auto& [a, b] : {std::pair{"<" + from + " ", "<" + to + " "},
                                   {"<" + from + ">", "<" + to + ">"},
                                   {"</" + from + ">", "</" + to + ">"}})
            for (auto at = text.find (a); at != std::string::npos; at = text.find (a, at + b.size()))
                text.replace (at, a.size(), b);
    }

    static juce::MemoryBlock wrap (const std::string& text, juce::uint32 claimedLength)
    {
        juce::MemoryBlock block;
        // Two 32-bit words ahead of the text, a fixed tag and the claimed length, the header
        // layout getXmlFromBinary reads in xmlTextOf.
        const juce::uint32 header[] = {0x21324356, claimedLength};
        block.append (header, sizeof (header));
        // The text is appended with its terminating zero byte, whatever the header claims.
        block.append (text.c_str(), text.size() + 1);
        return block;
    }

    std::mt19937 rng;
    const std::vector<std::string> hugeNumbers{"1e308",       "-1e308",     "3.5e38", "1e39", "99999999999999999999999",
                                               "-2147483649", "4294967296", "1e-320", "-0"};
    const std::vector<std::string> notFinite{"nan", "-nan", "NaN", "inf", "-inf", "1e999", "-1e999"};
    const std::vector<std::string> wrongKinds{
        "",     "abc",   "true",     "0x1F", "[1,2]", std::string (300, 'Z'), "-", "1,2,3,4,5,6,7,8,9", "-5,20,2",
        "....", "=====", "\xC3\x28", "AAAA", "12.0.0"};
};

std::string xmlTextOf (const juce::MemoryBlock& state)
{
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int)state.getSize());
    // Written as one line without the XML header, so attribute values and tags sit where the
    // mutator's searches find them.
    return xml->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()).toStdString();
}

std::vector<std::string> validStates()
{
    std::vector<std::string> states;
    for (unsigned seed : {1u, 2u, 3u})
    {
        auto processor = makeProcessor();
        changeEverything (*processor, seed);
        // Only the second state carries an imported single FM voice.
        if (seed == 2)
            importFmBank (*processor, fmSingleVoiceMessage(), "Single");
        states.push_back (xmlTextOf (saveState (*processor)));
    }
    // A handwritten state with an FM bank encoded in Base64, a few parameters, and hosted entries
    // naming plugin files under /nowhere with empty or odd state strings.
    states.push_back ("<PARAMETERS dx_bank=\"" +
                      juce::Base64::toBase64 (fmBankMessage().data(), fmBankMessage().size()).toStdString() +
                      "\"><PARAM id=\"fx_ph_on\" value=\"1\"/><PARAM id=\"fx_ph_mode\" value=\"2\"/>"
                      "<PARAM id=\"fx_dl_div\" value=\"3\"/><PARAM id=\"sub_follow\" value=\"50\"/>"
                      "<PARAM id=\"fx_cr_mode\" value=\"0\"/><PARAM id=\"noise_level\" value=\"20\"/>"
                      "<PARAM id=\"dx_patch\" value=\"12\"/>"
                      "<HOSTED desc=\"\" file=\"/nowhere/Gone.vst3\" state=\"3.abc\"/>"
                      "<HOSTED6><S2 desc=\"\" file=\"/nowhere/Two.vst3\" state=\"\"/></HOSTED6></PARAMETERS>");
    return states;
}

// What must hold after any restore, however broken the state was.
void expectSaneModel (VelmoraProcessor& processor, int caseNumber)
{
    ASSERT_TRUE (everyParameterIsFinite (processor)) << "case " << caseNumber;
    ASSERT_GE (processor.editorStream.count, 0) << "case " << caseNumber;
    ASSERT_LE (processor.editorStream.count, velmora::Stream::maxBlocks) << "case " << caseNumber;
    const auto roll = processor.currentRoll().roll;
    // Whatever the damage, the current roll must end up with a length of 6 or 8.
    ASSERT_TRUE (roll.len == 6 || roll.len == 8) << "case " << caseNumber;
    ASSERT_LE (processor.modulation.routes.size(), (std::size_t)velmora::kMaxModRoutes) << "case " << caseNumber;
    ASSERT_GE (processor.fmBank.count, 0) << "case " << caseNumber;
    ASSERT_LE (processor.fmBank.count, velmora::kFmBankVoices) << "case " << caseNumber;
}

// Renders blocks and counts the note-ons they send out.
int render (VelmoraProcessor& processor, int blocks)
{
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer midi;
    int noteOns = 0;
    for (int i = 0; i < blocks; ++i)
    {
        midi.clear();
        processor.processBlock (buffer, midi);
        // Only note-ons in the output MIDI are counted; the audio is not checked.
        for (const auto metadata : midi)
            noteOns += metadata.getMessage().isNoteOn() ? 1 : 0;
    }
    return noteOns;
}

// Ten thousand damaged states in a row: none may crash, hang or leave a parameter that is not a
// number, and afterwards the processor restores and plays a sound state as if nothing happened.
TEST (VelmoraProcessorStateFuzz, TenThousandDamagedStatesLeaveAWorkingProcessor)
{
    const auto states = validStates();
    auto processor = makeProcessor();
    processor->prepareToPlay (48000.0, 256);
    StateMutator mutator (20261213);

    constexpr int cases = 10000;
    for (int i = 0; i < cases; ++i)
    {
        // The four valid states are used in turn, i % 4.
        const auto block = mutator.mutate (states[(std::size_t)i % states.size()]);
        restoreState (*processor, block);
        expectSaneModel (*processor, i);
        // Stops at the first failed assertion instead of repeating it for every remaining case.
        if (::testing::Test::HasFatalFailure())
            return;
        // Every 250th case the pending messages are dispatched and two blocks are rendered, so
        // damaged states also meet the audio path.
        if (i % 250 == 0)
        {
            dispatchPendingMessages();
            render (*processor, 2);
        }
    }
    dispatchPendingMessages();

    auto reference = makeProcessor();
    changeEverything (*reference, 42);
    // The reference's play and stop are cleared before saving; play is switched on explicitly
    // below.
    setPlain (*reference, "play", 0.0f);
    setPlain (*reference, "stop", 0.0f);
    const auto good = saveState (*reference);
    restoreState (*processor, good);
    dispatchPendingMessages();
    // After all the damage, restoring a clean state and saving again must give the same bytes.
    EXPECT_TRUE (saveState (*processor) == good);
    EXPECT_TRUE (processor->editorStream == reference->editorStream);
    // The restore must leave a pending stream, and taking it makes the playing stream equal the
    // reference's editor stream.
    ASSERT_TRUE (processor->takePendingStream());
    EXPECT_TRUE (processor->playingStream() == reference->editorStream);

    setPlain (*processor, "sync", 0.0f);
    setPlain (*processor, "bpm", 120.0f);
    setPlain (*processor, "play", 1.0f);
    // 200 blocks of 256 samples are 51200 samples, about 1.07 s at 48 kHz, during which the beat
    // position must pass 1.0.
    const int noteOns = render (*processor, 200);
    EXPECT_TRUE (processor->shownRunning.load());
    EXPECT_GT (processor->shownBeat.load(), 1.0);
    if (velmora::isMidiEdition)
    {
        // Only the MIDI edition is required to send note-ons.
        EXPECT_GT (noteOns, 0);
    }
    EXPECT_TRUE (everyParameterIsFinite (*processor));
}
} // namespace
