#pragma once

#include "gui/editor/EditorTestSupport.h"
#include "gui/editors/ViewTestSupport.h"
#include "processor/ChordVoicing.h"
#include "processor/StateSections.h"

#include <gtest/gtest.h>

#include <vector>

namespace velmora::test
{
// A block of the chord, voiced in the form (5 automatic).
inline Block voicedBlock (int root, int colour, int shape, float beats = 4.0f, int group = 0)
{
    Block block;
    block.chord.root = (std::int8_t) root;
    block.chord.colour = (std::int8_t) colour;
    block.chord.shape = (std::int8_t) shape;
    block.beats = beats;
    block.group = (std::uint8_t) group;
    EXPECT_TRUE (voiceBlock (block)) << "root " << root << " colour " << colour << " shape " << shape;
    return block;
}

// The song of the editing tests: C, G, D in its D form, A minor, F, with lengths 4, 2, 3, 1, 4,
// D and F in group 3, and strum fields that differ from block to block.
inline std::vector<Block> fiveBlockSong()
{
    std::vector<Block> song{voicedBlock (0, 0, 5, 4.0f), voicedBlock (7, 0, 5, 2.0f), voicedBlock (2, 0, 4, 3.0f, 3),
                            voicedBlock (9, 8, 5, 1.0f), voicedBlock (5, 0, 5, 4.0f, 3)};
    song[2].stype = Block::alternate;
    song[2].spread = 40.0f;
    song[2].div = 16;
    song[2].cells = {2, 2, 0, 1, 3, 0, 1, 1, 2, 0, 3, 3, 1, 0, 2, 1};
    song[4].choke = 1;
    song[4].human = 7.0f;
    song[4].accent = 0.25f;
    return song;
}

inline Stream streamOf (const std::vector<Block>& blocks)
{
    Stream stream;
    for (const auto& block : blocks)
        stream.insertBlock (stream.count, block);
    return stream;
}

// The stream a host would save now, read back from the state's "STREAM" section.
inline Stream savedStream (VelmoraProcessor& processor)
{
    juce::MemoryBlock data;
    processor.getStateInformation (data);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (data.getData(), (int) data.getSize());
    Stream stream;
    if (xml != nullptr)
        streamFromTree (juce::ValueTree::fromXml (*xml).getChildWithName ("STREAM"), stream, EmptyStream::accept);
    return stream;
}

// The editor open on a song, with a clock the test moves by hand: publications within half a
// second of each other merge into one undo step.
struct SongEditor
{
    explicit SongEditor (const std::vector<Block>& song = fiveBlockSong(),
                         juce::AudioProcessor::WrapperType wrapper = juce::AudioProcessor::wrapperType_VST3)
        : open (wrapper,
                [this, &song] (VelmoraProcessor& p)
                {
                    p.setClock ([this] { return now; });
                    p.editorStream = streamOf (song);
                    p.publishStream();
                    p.resetUndo();
                    p.takePendingStream();
                }),
          editor (*open.editor), processor (*open.processor), lane (editor.streamLane)
    {
    }

    Stream& stream() const { return processor.editorStream; }
    // Whether a publication waits for the audio side; takes it.
    bool tookPublication() const { return processor.takePendingStream(); }

    // A click on block i's card, away from its delete box.
    void clickCard (int i, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier) const
    {
        const auto at = cardPoint (i);
        lane.mouseDown (mouseAt (lane, at, mods));
        lane.mouseUp (mouseAt (lane, at, mods));
    }
    juce::Point<float> cardPoint (int i) const
    {
        lane.layoutBlocks();
        const auto card = lane.currentLayout().cards[(size_t) i];
        return {(float) card.getX() + (float) card.getWidth() * 0.25f, (float) card.getCentreY()};
    }
    // Selects the primary block with a click and adds the extras with Ctrl-clicks.
    void select (int primary, const std::vector<int>& extras = {}) const
    {
        clickCard (primary);
        for (const int i : extras)
            clickCard (i, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::ctrlModifier));
    }
    // A click on a button of the editor, with the mouse button given.
    void clickButton (const juce::String& name, bool right = false) const
    {
        // Through the component, as the framework delivers it: the button's own handlers are protected.
        auto& button = open.control (name);
        const auto mods = right ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier;
        const auto at = button.getLocalBounds().getCentre().toFloat();
        button.mouseDown (mouseAt (button, at, mods));
        button.mouseUp (mouseAt (button, at, mods));
    }

    double now = 1000.0;
    OpenEditor open;
    VelmoraEditor& editor;
    VelmoraProcessor& processor;
    StreamLane& lane;
};
} // namespace velmora::test
