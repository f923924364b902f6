/*
 * Checks how sounds, patterns and rolls become ValueTree items and are read back, mostly through
 * their XML text. A sound item holds one attribute per entry of soundParameterIds, then the FM
 * voice as "dx_voice", then the modulation routes as its only child. applySoundItem writes an item
 * into a SoundTargetStub, whose counters record batches, macro resyncs, the name and the user
 * flag. patternItemTree/applyPatternItem and rollItemTree/rollFromItem do the same for patterns
 * and rolls. Broken or out-of-range fields are expected to be clamped, to keep the earlier value,
 * or to make the whole item refused.
 */
#include "processor/LibraryItems.h"

#include "parameters/FmBank.h"
#include "parameters/ModulationState.h"
#include "parameters/SoundTestSupport.h"
#include "processor/StateSections.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace velmora::libraryItemsTest
{
using test::SoundTargetStub;

// Moves every listed parameter to a random legal place, gives the voice a name and an
// algorithm, and lays two routes.
void scramble (SoundTargetStub& target, FmVoiceData& voice, int seed)
{
    // A fixed seed keeps the scrambled sound the same on every run.
    juce::Random random (seed);
    for (const char* id : soundParameterIds)
        if (auto* parameter = target.host.state.getParameter (id))
            parameter->setValueNotifyingHost (random.nextFloat());
    // Only the two grain memories the editor offers survive a load; the others are older names.
    target.set ("fx_tx_mode", 2.0f);
    makeInitFmVoice (voice);
    voice[FmVoiceData::kAlgorithm] = 17;
    // Writes the name into the voice's name bytes one character at a time.
    for (int i = 0; i < FmVoiceData::kNameLength; ++i)
        voice[(std::size_t) (FmVoiceData::kName + i)] = (std::uint8_t) "LIBRARY 01"[i];
    voice = clampedFmVoice (voice);
    // Two routes with different amounts, one negative, so the route child must hold two entries.
    target.modulation.setRoute ("cutoff", 1, 0.5f);
    target.modulation.setRoute ("pan", 3, -0.25f);
}

// Each plain value may differ by a hundred-thousandth of its parameter's range, so rounding in the
// XML text does not fail parameters with wide ranges. The written modulation trees must also be
// equivalent.
void expectSameSound (const SoundTargetStub& a, const SoundTargetStub& b)
{
    for (const char* id : soundParameterIds)
    {
        const auto* parameter = a.host.state.getParameter (id);
        ASSERT_NE (parameter, nullptr) << id;
        const auto& range = parameter->getNormalisableRange();
        EXPECT_NEAR (a.plain (id), b.plain (id), 1.0e-5f * (range.end - range.start)) << id;
    }
    EXPECT_TRUE (a.modulation.writeMods().isEquivalentTo (b.modulation.writeMods()));
}

TEST (LibraryItems, TheSoundListHoldsEverySoundParameterOnceInBothEditions)
{
    // The list must hold no duplicates, every id must exist in the parameter layout of both
    // editions, and the six listed ids must stay out of it.
    std::set<juce::String> seen;
    for (const char* id : soundParameterIds)
        EXPECT_TRUE (seen.insert (id).second) << id;
    for (auto edition : {Edition::midi, Edition::instrument})
    {
        test::LayoutHost host (edition);
        for (const char* id : soundParameterIds)
            EXPECT_NE (host.state.getParameter (id), nullptr) << id;
    }
    for (const char* excluded : {"dx_patch", "lefty", "swing", "master", "sync", "bpm"})
        EXPECT_EQ (seen.count (excluded), 0u) << excluded;
}

TEST (LibraryItems, ASoundComesBackWithItsValuesVoiceAndRoutesInEitherEdition)
{
    // Three pairings: the same edition, midi to instrument, and instrument to midi.
    for (auto [from, to] :
         {std::pair (Edition::instrument, Edition::instrument), std::pair (Edition::midi, Edition::instrument),
          std::pair (Edition::instrument, Edition::midi)})
    {
        SoundTargetStub source (from), destination (to);
        FmVoiceData voice;
        scramble (source, voice, 7);
        const auto item = soundItemTree (source.host.state, voice, source.modulation);

        // Attributes in list order, then the voice, then the routes as the only child.
        ASSERT_EQ (item.getNumProperties(), numSoundParameterIds + 1);
        for (int i = 0; i < numSoundParameterIds; ++i)
            EXPECT_EQ (item.getPropertyName (i).toString(), soundParameterIds[(std::size_t)i]);
        EXPECT_EQ (item.getPropertyName (numSoundParameterIds).toString(), "dx_voice");
        ASSERT_EQ (item.getNumChildren(), 1);
        EXPECT_EQ (item.getChild (0).getNumChildren(), 2);

        // Through the XML text, as the file holds it.
        const auto reread = juce::ValueTree::fromXml (item.toXmlString());
        ASSERT_TRUE (applySoundItem (destination, reread, "Mine"));
        expectSameSound (source, destination);
        ASSERT_TRUE (destination.currentVoice.has_value());
        // Only the first kParameterBytes of the voice take part in the comparison.
        EXPECT_TRUE (std::equal (voice.bytes.begin(), voice.bytes.begin() + FmVoiceData::kParameterBytes,
                                 destination.currentVoice->bytes.begin()));
        // The whole load runs inside one outer batch that is closed again, with one macro resync.
        // The given name is taken and the sound is marked as the user's.
        EXPECT_EQ (destination.outerBatches, 1);
        EXPECT_EQ (destination.openBatches, 0);
        EXPECT_EQ (destination.macroResyncs, 1);
        EXPECT_EQ (destination.soundName, "Mine");
        EXPECT_TRUE (destination.soundIsUser);
    }
}

TEST (LibraryItems, ValuesThatAreNoNumberKeepTheParameter)
{
    SoundTargetStub target;
    // Known values are set first, so the non-numbers can be shown to leave them alone.
    target.set ("cutoff", 1234.0f);
    target.set ("res", 30.0f);
    target.set ("attack", 20.0f);
    const auto before = target.snapshot();

    juce::ValueTree item ("SOUND");
    item.setProperty ("cutoff", "nan", nullptr);
    item.setProperty ("res", std::numeric_limits<double>::infinity(), nullptr);
    item.setProperty ("attack", -std::numeric_limits<double>::infinity(), nullptr);
    item.setProperty ("level", 1.0e300, nullptr); // a number, far beyond the range: its end
    item.setProperty ("noise_on", 0, nullptr);
    ASSERT_TRUE (applySoundItem (target, juce::ValueTree::fromXml (item.toXmlString()), "Odd"));

    // The "nan" text and both infinities keep each parameter's earlier value. The 1e300 level
    // lands on its range end, and no parameter ends up non-finite.
    for (const char* id : {"cutoff", "res", "attack"})
        EXPECT_EQ (target.plain (id), before.at (id)) << id;
    EXPECT_EQ (target.plain ("level"), target.host.parameter ("level").getNormalisableRange().end);
    for (const auto& [id, value] : target.snapshot())
        EXPECT_TRUE (std::isfinite (value)) << id;
}

TEST (LibraryItems, OlderSoundsSwitchNoiseByItsLevelAndLoseRoutesTheyDoNotHold)
{
    struct Case
    {
        const char* label;
        const char* level; // null: absent
        float expected;
    };
    // A noise_level of "0.2" switches noise on; "0" or no attribute switches it off.
    for (const auto& c : {Case{"audible", "0.2", 1.0f}, Case{"silent", "0", 0.0f}, Case{"absent", nullptr, 0.0f}})
    {
        SCOPED_TRACE (c.label);
        SoundTargetStub target;
        // noise_on starts at the opposite of the expected value, which shows that the load really
        // wrote it.
        target.set ("noise_on", 1.0f - c.expected);
        target.modulation.setRoute ("cutoff", 1, 0.5f);
        juce::ValueTree item ("SOUND");
        if (c.level != nullptr)
            item.setProperty ("noise_level", c.level, nullptr);
        ASSERT_TRUE (applySoundItem (target, item, "Old"));
        EXPECT_EQ (target.plain ("noise_on"), c.expected);
        // The item holds no routes, so the route set before the load is gone afterwards.
        EXPECT_EQ (target.modulation.writeMods().getNumChildren(), 0);
    }
}

TEST (LibraryItems, AVoiceThatIsNotWholeIsSkippedAndTheRestLoads)
{
    // A short string, a non-base64 string and an empty string each fail to give a whole voice. No
    // voice is set, yet the cutoff still loads and the call still reports success.
    for (const juce::String text : {"AAAA", "not base64 at all!", ""})
    {
        SoundTargetStub target;
        juce::ValueTree item ("SOUND");
        item.setProperty ("dx_voice", text, nullptr);
        item.setProperty ("cutoff", 900.0, nullptr);
        ASSERT_TRUE (applySoundItem (target, item, "Partial"));
        EXPECT_FALSE (target.currentVoice.has_value()) << text;
        EXPECT_NEAR (target.plain ("cutoff"), 900.0f, 1.0f);
    }
}

TEST (LibraryItems, OtherTreesChangeNoSound)
{
    // An invalid tree, a tree of another type, and one whose type differs only in letter case are
    // all refused. None of them touches values, routes, batches or the name.
    for (const auto& tree : {juce::ValueTree(), juce::ValueTree ("PATTERN"), juce::ValueTree ("sound")})
    {
        SoundTargetStub target;
        target.modulation.setRoute ("cutoff", 1, 0.5f);
        const auto before = target.snapshot();
        EXPECT_FALSE (applySoundItem (target, tree, "No"));
        EXPECT_EQ (target.snapshot(), before);
        EXPECT_EQ (target.modulation.writeMods().getNumChildren(), 1);
        EXPECT_EQ (target.outerBatches, 0);
        EXPECT_TRUE (target.soundName.isEmpty());
    }
}

TEST (LibraryItems, APatternComesBackAndBadFieldsAreBroughtIntoRange)
{
    Block source;
    source.stype = Block::rake;
    source.spread = 0.1f;
    source.div = 16;
    source.cells = {3, 2, 1, 0, 0, 1, 2, 3, 3, 3, 0, 0, 1, 1, 2, 2};
    // Cells are written one digit per step, and the spread shows the float 0.1 widened to double.
    const auto item = patternItemTree (source);
    EXPECT_EQ (item.toXmlString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               "<PATTERN stype=\"4\" spread=\"0.1000000014901161\" div=\"16\" cells=\"3210012333001122\"/>");

    Block loaded;
    // Odd values for human, accent and life show that the pattern load leaves them alone.
    loaded.human = 9.0f;
    loaded.accent = 0.9f;
    loaded.life = 0.1f;
    ASSERT_TRUE (applyPatternItem (juce::ValueTree::fromXml (item.toXmlString()), loaded));
    EXPECT_EQ (loaded.stype, source.stype);
    EXPECT_EQ (loaded.spread, source.spread);
    EXPECT_EQ (loaded.div, source.div);
    EXPECT_EQ (loaded.cells, source.cells);
    EXPECT_EQ (loaded.human, 9.0f);
    EXPECT_EQ (loaded.accent, 0.9f);
    EXPECT_EQ (loaded.life, 0.1f);

    struct Case
    {
        const char* xml;
        int stype;
        float spread;
        int div;
        bool cellsKept;
    };
    // Each case starts from a default Block with all cells set to 1. Absent or non-numeric fields
    // keep stype 1, spread 25 and div 8. Spread clamps to 0..500, stype to 0..4, and div 7 becomes
    // 8. A fifteen-digit cells string is ignored, while sixteen nines load with each step clamped
    // to 3.
    const Case cases[] = {
        {R"(<PATTERN spread="1e30"/>)", 1, 500.0f, 8, true},
        {R"(<PATTERN spread="-5" stype="9" div="7"/>)", 4, 0.0f, 8, true},
        {R"(<PATTERN spread="nan" stype="-3" div="16"/>)", 0, 25.0f, 16, true},
        {R"(<PATTERN spread="inf" stype="99999999999999999999"/>)", 4, 25.0f, 8, true},
        {R"(<PATTERN cells="321032103210321"/>)", 1, 25.0f, 8, true},
        {R"(<PATTERN cells="9999999999999999"/>)", 1, 25.0f, 8, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.xml);
        Block block;
        block.cells.fill (1);
        ASSERT_TRUE (applyPatternItem (juce::ValueTree::fromXml (c.xml), block));
        EXPECT_EQ (block.stype, c.stype);
        EXPECT_EQ (block.spread, c.spread);
        EXPECT_EQ (block.div, c.div);
        EXPECT_EQ (block.cells[0], c.cellsKept ? 1 : 3);
    }

    Block untouched;
    // A tree of another type returns false and leaves the block equal to a default Block.
    EXPECT_FALSE (applyPatternItem (juce::ValueTree ("ROLL"), untouched));
    EXPECT_EQ (untouched, Block());
}

TEST (LibraryItems, ARollHoldsStepsFingersAndLengthOnly)
{
    // After an XML round trip, the roll must equal the packed original, so steps, fingers and len
    // are all a roll item needs.
    const Roll forward = packRoll (RollRow{"Forward Roll", {4, 8, 16, 1, 8, 16, 2, 16}, "TIMTIMTM", 8});
    const auto item = rollItemTree (forward);
    EXPECT_EQ (item.toXmlString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               R"(<ROLL steps="4,8,16,1,8,16,2,16" fingers="TIMTIMTM" len="8"/>)");
    EXPECT_EQ (rollFromItem (juce::ValueTree::fromXml (item.toXmlString())), forward);

    // Known letters stay, blanks are derived from their masks, odd lengths mean eight.
    const auto odd =
        rollFromItem (juce::ValueTree::fromXml (R"(<ROLL steps="1,8,16,24,0,99,-4,x" fingers="T.M.." len="7"/>)"));
    ASSERT_TRUE (odd.has_value());
    // A step above the largest value comes back as 31, and a negative or non-numeric step as 0. A
    // len of 7 reads as 8.
    EXPECT_EQ (odd->steps, (std::array<std::uint8_t, 8>{1, 8, 16, 24, 0, 31, 0, 0}));
    EXPECT_EQ (std::string (odd->fingers.begin(), odd->fingers.end()), "TIMP P  ");
    EXPECT_EQ (odd->len, 8);

    // Seven steps are too few, so no roll comes back. A tree written by rollToTree for a named
    // roll is not read as a roll item either.
    EXPECT_FALSE (rollFromItem (juce::ValueTree::fromXml (R"(<ROLL steps="1,2,3,4,5,6,7"/>)")).has_value());
    EXPECT_FALSE (rollFromItem (rollToTree ({forward, "Named", true})).has_value());
}
} // namespace velmora::libraryItemsTest
