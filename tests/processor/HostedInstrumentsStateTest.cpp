/*
 * Tests how HostedInstruments saves and restores its sections. A Rig prepares the object and
 * installs fake instruments, and helper functions build saved sections whose plug-in files cannot
 * be found. Restoring such a section leaves its slot marked missing. The tests then check that
 * writeState writes those sections back exactly, that a missing slot is named from its description
 * or file path, and that a state with no sections empties every slot. Restores called from another
 * thread must wait until pending messages are dispatched, and must be dropped if the object is
 * gone by then.
 */
#include "processor/HostedInstruments.h"

#include "support/FakePluginInstance.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <thread>

namespace hostedInstrumentsStateTest
{
namespace
{
using velmora::HostedInstruments;
using velmora::test::FakePluginInstance;

// Holds a prepared HostedInstruments whose first hook is an empty function and whose second hook
// counts calls in changedCalls, with owner standing in as the hosting processor.
struct Rig
{
    // prepare returns a lock, and it is released when the constructor ends, so later installs and
    // restores in a test are not blocked by it.
    Rig() { auto lock = hosted.prepare (48000.0, 512); }

    FakePluginInstance* install (int slot)
    {
        auto fake = std::make_unique<FakePluginInstance>();
        // Take the raw pointer before ownership moves: after the move, fake is null and instance
        // is handed to install.
        auto* raw = fake.get();
        std::unique_ptr<juce::AudioPluginInstance> instance = std::move (fake);
        juce::PluginDescription description;
        // The description comes from the fake itself, so the slot records the fake's own name and
        // file.
        raw->fillInPluginDescription (description);
        hosted.install (instance, description, slot);
        return raw;
    }

    int changedCalls = 0;
    std::function<void()> noHook;
    std::function<void()> changedHook = [this] { ++changedCalls; };
    FakePluginInstance owner;
    // Declared last because members are built in declaration order: owner and both hooks must
    // exist before hosted is given them.
    HostedInstruments hosted{owner, noHook, changedHook};
};

// Gives the XML text of a VST3 instrument description, the form a section stores under desc.
juce::String descText (const juce::String& name, const juce::String& file)
{
    juce::PluginDescription description;
    description.name = name;
    description.pluginFormatName = "VST3";
    description.isInstrument = true;
    description.fileOrIdentifier = file;
    return description.createXml()->toString();
}

// A section as a computer that has the plug-in saved it; this one does not have it.
juce::ValueTree missingSection (const juce::String& type, const juce::String& desc, const juce::String& file)
{
    juce::ValueTree section (type);
    section.setProperty ("desc", desc, nullptr);
    section.setProperty ("file", file, nullptr);
    // The state is stored as the text of 23 bytes made by toBase64Encoding, the same form
    // decodeState reads.
    section.setProperty ("state", juce::MemoryBlock ("saved by the instrument", 23).toBase64Encoding(), nullptr);
    // An extra property that restoring has no use for. The round-trip test compares whole XML, so
    // it shows that unknown keys are kept as well.
    section.setProperty ("written_by", "a later version", nullptr);
    return section;
}

// Compares trees by their XML text, so every property and child is checked at once.
juce::String xmlOf (const juce::ValueTree& tree)
{
    return tree.createXml()->toString();
}

TEST (HostedInstrumentsState, AMissingInstrumentKeepsItsSectionAcrossASave)
{
    Rig rig;
    const auto main =
        missingSection ("HOSTED", descText ("Strings Pro", "/nowhere/Strings Pro.vst3"), "/nowhere/Strings Pro.vst3");
    juce::ValueTree strings ("HOSTED6");
    strings.appendChild (missingSection ("S1", descText ("Bass", "/nowhere/Bass.vst3"), "/nowhere/Bass.vst3"), nullptr);
    // The S4 desc cannot be parsed as XML, yet the slot must still be kept as missing.
    strings.appendChild (missingSection ("S4", "not xml at all", "/nowhere/Bells.vst3"), nullptr);

    rig.hosted.restoreMain (main);
    rig.hosted.restoreStrings (strings);
    EXPECT_TRUE (rig.hosted.isMissing (HostedInstruments::mainSlot));
    EXPECT_TRUE (rig.hosted.isMissing (1));
    EXPECT_TRUE (rig.hosted.isMissing (4));
    EXPECT_FALSE (rig.hosted.isMissing (0));
    EXPECT_GT (rig.changedCalls, 0);

    juce::ValueTree state ("PARAMETERS");
    // The existing empty HOSTED child, plus only two children after the save, shows that
    // writeState replaces a section of the same name instead of adding a second one.
    state.appendChild (juce::ValueTree ("HOSTED"), nullptr);
    rig.hosted.writeState (state);
    EXPECT_EQ (state.getNumChildren(), 2);
    EXPECT_EQ (xmlOf (state.getChildWithName ("HOSTED")), xmlOf (main));
    EXPECT_EQ (xmlOf (state.getChildWithName ("HOSTED6")), xmlOf (strings));
}

TEST (HostedInstrumentsState, MissingSlotsAreNamedFromTheirSection)
{
    struct Case
    {
        juce::String desc, file, name;
    };
    // The name comes from the desc name when there is one, and otherwise from the file: the text
    // after the last slash or backslash, up to the last dot. For example, "D:\\Synths/Pads\\Pad
    // v1.2.vst3" keeps "Pad v1.2.vst3" and then drops ".vst3". Only an empty file gives "an
    // instrument": "\\" and ".vst3" give an empty name.
    const Case cases[] = {
        {descText ("Strings Pro", "/a/b.vst3"), "/a/b.vst3", "Strings Pro"},
        {descText ("", ""), "/home/me/.vst3/Strings Pro.vst3", "Strings Pro"},
        {"<<< not xml", "/usr/lib/vst3/Choir", "Choir"},
        {"", "", "an instrument"},
        // Saved on other systems: either separator, the last '.' ends the name.
        {"", "C:\\Plugins\\Strings Pro.vst3", "Strings Pro"},
        {"", "/usr/lib/vst3/A.vst3", "A"},
        {"", "D:\\Synths/Pads\\Pad v1.2.vst3", "Pad v1.2"},
        {"", "Choir", "Choir"},
        {"", "\\", ""},
        {"", "C:\\Plugins\\", ""},
        {"", ".vst3", ""},
    };
    for (const auto& c : cases)
    {
        Rig rig;
        rig.hosted.restoreMain (missingSection ("HOSTED", c.desc, c.file));
        EXPECT_EQ (rig.hosted.slotName (HostedInstruments::mainSlot), c.name) << c.file;
    }

    Rig rig;
    // Only missing slots get a name this way, so an empty slot and a loaded slot both give "".
    EXPECT_EQ (rig.hosted.slotName (2), "") << "empty slot";
    rig.install (2);
    EXPECT_EQ (rig.hosted.slotName (2), "") << "loaded slot";
}

TEST (HostedInstrumentsState, AStateWithoutHostedSectionsEmptiesEverySlot)
{
    Rig rig;
    juce::ValueTree strings ("HOSTED6");
    strings.appendChild (missingSection ("S3", "", "/nowhere/x.vst3"), nullptr);
    rig.hosted.restoreStrings (strings);
    EXPECT_TRUE (rig.hosted.isMissing (3));
    rig.install (HostedInstruments::mainSlot);
    rig.install (0);
    rig.install (5);

    // Reset the counter so that only the notifications from the two restores below are counted.
    rig.changedCalls = 0;
    rig.hosted.restoreMain ({});
    rig.hosted.restoreStrings ({});
    for (int slot = HostedInstruments::mainSlot; slot < HostedInstruments::numStrings; ++slot)
        EXPECT_FALSE (rig.hosted.isLoaded (slot) || rig.hosted.isMissing (slot)) << slot;
    EXPECT_EQ (rig.changedCalls, 4) << "once for each slot that held something: main, 0, 5 (loaded), 3 (missing)";

    juce::ValueTree state ("PARAMETERS");
    // With every slot empty, writeState adds no sections at all.
    rig.hosted.writeState (state);
    EXPECT_EQ (state.getNumChildren(), 0);
}

TEST (HostedInstrumentsState, SavedSectionsListOnlyOccupiedStringsInOrder)
{
    Rig rig;
    // Installed in the order 4 then 1, but saved as S1 then S4: the sections follow slot order,
    // not install order. With the main slot empty, no HOSTED section is written.
    rig.install (4);
    rig.install (1);
    juce::ValueTree state ("PARAMETERS");
    rig.hosted.writeState (state);
    const auto strings = state.getChildWithName ("HOSTED6");
    ASSERT_EQ (strings.getNumChildren(), 2);
    EXPECT_EQ (strings.getChild (0).getType().toString(), "S1");
    EXPECT_EQ (strings.getChild (1).getType().toString(), "S4");
    EXPECT_FALSE (state.getChildWithName ("HOSTED").isValid());

    const auto s1 = strings.getChild (0);
    const auto bytes = HostedInstruments::decodeState (s1["state"].toString());
    ASSERT_TRUE (bytes.has_value());
    EXPECT_EQ (bytes->toString(), "Fake Instrument");
    juce::PluginDescription description;
    ASSERT_TRUE (description.loadFromXml (*juce::parseXML (s1["desc"].toString())));
    EXPECT_EQ (description.name, "Fake Instrument");
    EXPECT_TRUE (s1["desc"].toString().startsWith ("<?xml"));
}

TEST (HostedInstrumentsState, HostileSectionsLeaveTheSlotMissingWithoutACrash)
{
    const char* files[] = {"", "/", "relative/path.vst3", "/etc/passwd", "/nowhere/../x.vst3", "\\\\server\\a.vst3"};
    // These state texts have a negative size, a huge size, no size prefix, or are empty. Each is
    // combined with each odd file path, and the slot must stay missing every time.
    const char* states[] = {"-5.AAAA", "2147483647.AAAA", "aGVsbG8=", ""};
    for (auto* file : files)
        for (auto* text : states)
        {
            Rig rig;
            auto section = missingSection ("HOSTED", descText ("X", file), file);
            section.setProperty ("state", text, nullptr);
            rig.hosted.restoreMain (section);
            EXPECT_TRUE (rig.hosted.isMissing (HostedInstruments::mainSlot)) << file << " " << text;
        }
}

TEST (HostedInstrumentsState, RestoresFromOtherThreadsArePostedAndDroppedOnceGone)
{
    auto rig = std::make_unique<Rig>();
    const auto section = missingSection ("HOSTED", "", "/nowhere/Harp.vst3");
    // A restore called off the message thread is posted, not run, so nothing changes until
    // dispatchPendingMessages.
    std::thread ([&] { rig->hosted.restoreMain (section); }).join();
    EXPECT_FALSE (rig->hosted.isMissing (HostedInstruments::mainSlot)) << "runs on the message thread, later";
    velmora::test::dispatchPendingMessages();
    EXPECT_TRUE (rig->hosted.isMissing (HostedInstruments::mainSlot));

    // This restore is posted and the Rig is destroyed before it can run. The dispatch afterwards
    // must drop the message and not touch the freed object.
    std::thread ([&] { rig->hosted.restoreStrings ({}); }).join();
    rig.reset();
    velmora::test::dispatchPendingMessages();
}
} // namespace
} // namespace hostedInstrumentsStateTest
