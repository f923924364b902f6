// The chord-block section: its handlers, the readout that shows the working block, the
// selection, and carrying an edit of the working block over to every selected block.
#include "gui/editor/VelmoraEditor.h"

#include "processor/ChordColours.h"
#include "processor/ChordVoicing.h"
#include "processor/VelmoraProcessor.h"

#include <algorithm>
#include <bit>
#include <cmath>

using velmora::scheme::Palette;

namespace chordBlockSection
{
// The BEATS box's lengths, by item id - 1.
constexpr std::array<double, 10> kBeatChoices{0.5, 1.0, 1.5, 2.0, 3.0, 4.0, 6.0, 8.0, 12.0, 16.0};

// Any difference counts, down to the last bit; an unchanged NaN is no change.
bool floatChanged (float before, float after)
{
    // Comparing bit patterns rather than values also makes 0.0f and -0.0f count as a change,
    // although == would call them equal.
    return std::bit_cast<std::uint32_t> (before) != std::bit_cast<std::uint32_t> (after);
}

int familyOf (int colour)
{
    // Colours outside 0..numChordColours-1, negative ones included, fall into group 0.
    return colour >= 0 && colour < velmora::numChordColours ? velmora::chordColours[(size_t) colour].group : 0;
}

// Carries into an extra-selected block what the edit changed, comparing the edited block with
// the primary block as it was before: the chord's colour and form re-voice the block on its own
// root, hand-edited frets are copied as they are, and the root and group stay the block's own.
void mergeEdit (const velmora::Block& before, const velmora::Block& edited, velmora::Block& b)
{
    // Set when the shape or colour changes, because the block's frets must then be computed again
    // for its own root.
    bool revoice = false;
    if (edited.chord.shape != before.chord.shape)
    {
        b.chord.shape = edited.chord.shape;
        b.chord.custom = 0;
        revoice = true;
    }
    if (edited.chord.colour != before.chord.colour)
    {
        b.chord.colour = edited.chord.colour;
        b.chord.custom = 0;
        revoice = true;
    }
    // This check runs after the shape and colour checks so that it can cancel their revoice:
    // hand-edited frets win, and the custom flag stays set.
    if (edited.chord.custom != 0 && edited.chord.frets != before.chord.frets)
    {
        b.chord.frets = edited.chord.frets;
        b.chord.custom = 1;
        revoice = false;
    }
    if (edited.chord.pos != before.chord.pos)
        b.chord.pos = edited.chord.pos;
    // If the new shape or colour has no fingering on this block's root, shape 0 is tried once more
    // with the same colour.
    if (revoice && ! velmora::voiceBlock (b))
    {
        b.chord.shape = 0;
        velmora::voiceBlock (b);
    }

    // Each remaining field is copied only when the edit changed it. For example, if the spread
    // goes from 10 to 20 on the primary block, an extra block keeps its own beats even when they
    // differ from the primary's.
    if (edited.stype != before.stype)
        b.stype = edited.stype;
    if (floatChanged (before.spread, edited.spread))
        b.spread = edited.spread;
    if (floatChanged (before.human, edited.human))
        b.human = edited.human;
    if (floatChanged (before.accent, edited.accent))
        b.accent = edited.accent;
    if (floatChanged (before.life, edited.life))
        b.life = edited.life;
    if (edited.div != before.div)
        b.div = edited.div;
    if (edited.cells != before.cells)
        b.cells = edited.cells;
    if (floatChanged (before.beats, edited.beats))
        b.beats = edited.beats;
    if (edited.choke != before.choke)
        b.choke = edited.choke;
}

// Any value other than a stroke or a mute, rest included, shows as a middle dot.
juce::String cellSymbol (int cell)
{
    switch (cell)
    {
        case velmora::Block::downStroke: return juce::String::fromUTF8 ("\xe2\x96\xbc"); // ▼
        case velmora::Block::upStroke: return juce::String::fromUTF8 ("\xe2\x96\xb2");   // ▲
        case velmora::Block::mute: return "x";
        default: return juce::String::fromUTF8 ("\xc2\xb7"); // ·
    }
}
} // namespace chordBlockSection

//==============================================================================
void VelmoraEditor::installChordBlockHandlers()
{
    // Shared by most handlers: it writes the working block into the song and its selection, then
    // reads every control back from the working block.
    const auto applyAndRefresh = [this]
    {
        applyChordEdit();
        refreshChordReadout();
    };
    chordDiagram.onChange = applyAndRefresh;
    // Clearing the custom flag makes normaliseWorkingChord voice the chord from its shape and
    // colour, which drops the hand-set frets.
    chordDiagram.onReset = [this, applyAndRefresh]
    {
        workingBlock.chord.custom = 0;
        normaliseWorkingChord();
        applyAndRefresh();
    };
    chordDiagram.onRootChange = applyAndRefresh;

    // ROOT and SHAPE: the chosen id - 1, then the chord is voiced anew.
    const auto chordBoxHandler = [this, applyAndRefresh] (juce::ComboBox& box, std::int8_t velmora::Chord::*field)
    {
        return [this, applyAndRefresh, &box, field]
        {
            const int id = box.getSelectedId();
            if (readoutGuard || id < 1)
                return;
            workingBlock.chord.*field = (std::int8_t) (id - 1);
            normaliseWorkingChord();
            applyAndRefresh();
        };
    };
    rootBox.onChange = chordBoxHandler (rootBox, &velmora::Chord::root);
    shapeBox.onChange = chordBoxHandler (shapeBox, &velmora::Chord::shape);
    // Instead of a flat list, the box opens a nested menu of groups and vibes. The SafePointer
    // becomes null if the editor is gone before the menu returns, and id 0 means the menu was
    // dismissed.
    colourBox.onOpen = [this]
    {
        juce::Component::SafePointer<VelmoraEditor> safe (this);
        showChordQualityMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&colourBox),
                                              [safe] (int id)
                                              {
                                                  if (safe != nullptr && id != 0)
                                                      safe->chordQualityChosen (id);
                                              });
    };

    for (size_t i = 0; i < strumButtons.size(); ++i)
        strumButtons[i].onClick = [this, i, applyAndRefresh]
        {
            // The button's index is the strum type it selects.
            workingBlock.stype = (std::uint8_t) i;
            applyAndRefresh();
        };

    for (size_t i = 0; i < cellButtons.size(); ++i)
        cellButtons[i].onCellClick = [this, i, applyAndRefresh] (bool rightButton)
        {
            auto& cell = workingBlock.cells[i];
            // A left click steps the cell through the values 0 to 3, with 3 wrapping to 0. A right
            // click sets a rest.
            cell = rightButton ? (std::uint8_t) velmora::Block::rest : (std::uint8_t) ((cell + 1) % 4);
            // Once the cells are hand-edited they no longer match a stored pattern, so the pattern
            // name is cleared and the readout shows "choose...".
            if (library != nullptr)
            {
                library->patternName = {};
                library->patternUser = false;
            }
            applyAndRefresh();
        };
    eighthButton.onClick = [this, applyAndRefresh]
    {
        // Any div other than 16 becomes 16.
        workingBlock.div = workingBlock.div == 16 ? 8 : 16;
        applyAndRefresh();
    };

    // Spread and Human in ms, which the strum view draws; Accent and Life in percent.
    struct KnobField
    {
        float velmora::Block::*field;
        double scale;
        bool drawnByStrumView;
    };
    // Entries follow the order of blockKnobs. The scale turns the knob's reading into the stored
    // value, so an Accent reading of 75 stores 0.75; refreshChordReadout multiplies by 100 to go
    // back.
    static constexpr KnobField knobFields[] = {{&velmora::Block::spread, 1.0, true},
                                               {&velmora::Block::human, 1.0, true},
                                               {&velmora::Block::accent, 0.01, false},
                                               {&velmora::Block::life, 0.01, false}};
    for (size_t i = 0; i < blockKnobs.size(); ++i)
        blockKnobs[i].onValueChange = [this, i]
        {
            // Unlike the other handlers, this one skips the full readout refresh and only repaints
            // the strum view for the two millisecond knobs.
            if (readoutGuard)
                return;
            const auto& knob = knobFields[i];
            workingBlock.*knob.field = (float) (blockKnobs[i].getValue() * knob.scale);
            applyChordEdit();
            if (knob.drawnByStrumView)
                strumView.repaint();
        };

    beatsBox.onChange = [this, applyAndRefresh]
    {
        const int id = beatsBox.getSelectedId();
        // Ids outside 1..10 are ignored; id 4 stores kBeatChoices[3] = 2.0 beats.
        if (readoutGuard || id < 1 || id > (int) chordBlockSection::kBeatChoices.size())
            return;
        workingBlock.beats = (float) chordBlockSection::kBeatChoices[(size_t) id - 1];
        applyAndRefresh();
    };
    ringButton.onClick = [this, applyAndRefresh]
    {
        // Any nonzero choke becomes 0.
        workingBlock.choke = workingBlock.choke != 0 ? 0 : 1;
        applyAndRefresh();
    };
    // An index equal to count appends a copy of the working block at the end of the song.
    addButton.onClick = [this] { insertBlock (processor.editorStream.count); };
}

//==============================================================================
void VelmoraEditor::applyChordEdit()
{
    auto& stream = processor.editorStream;
    const int s = selectedBlock;
    // A selection past the end (left by an undo until the timer catches up) is no selection:
    // its block is not in the song, so there is nothing to compare the extras against.
    if (s >= 0 && s < stream.count)
    {
        // Taken before the overwrite so that mergeEdit can tell which fields this edit changed.
        const velmora::Block before = stream.blocks[(size_t) s];
        stream.blocks[(size_t) s] = workingBlock;
        processor.publishStream();

        // The selection is copied, so the loop runs over a fixed list.
        const auto extras = streamLane.multiSelection;
        for (const int v : extras)
        {
            // Out-of-range indexes are skipped, and so is the primary block, which has already
            // been written.
            if (v < 0 || v >= stream.count || v == s)
                continue;
            auto b = stream.blocks[(size_t) v];
            chordBlockSection::mergeEdit (before, workingBlock, b);
            stream.blocks[(size_t) v] = b;
            processor.publishStream();
        }
        streamLane.repaint();
    }
    // Repainted whether or not a block is selected.
    blockPreview.repaint();
}

void VelmoraEditor::refreshChordReadout()
{
    // readoutGuard stays true until this function returns, so the handlers that check it ignore
    // the control changes made here.
    const juce::ScopedValueSetter<bool> guard (readoutGuard, true);
    const auto& block = workingBlock;
    const auto& chord = block.chord;
    const bool hasExtras = ! streamLane.multiSelection.empty();

    // The root box is locked while extra blocks are selected, because mergeEdit never carries the
    // root over to them.
    rootBox.setEnabled (! hasExtras);
    rootBox.setAlpha (hasExtras ? 0.4f : 1.0f);
    rootBox.setSelectedId (chord.root + 1, juce::dontSendNotification);
    shapeBox.setSelectedId (chord.shape + 1, juce::dontSendNotification);

    // For hand-set frets, recogniseChord names the closest colour. An exact match shows "custom
    // (name)" and anything else "custom (name*)". An index out of range gives "custom ()" or
    // "custom (*)".
    if (chord.custom != 0)
    {
        std::uint8_t exact = 0;
        const int best = velmora::recogniseChord (chord, exact);
        const juce::String name = best >= 0 && best < velmora::numChordColours
                                      ? velmora::chordColours[(size_t) best].name
                                      : "";
        colourBox.setText ("custom (" + name + (exact != 0 ? ")" : "*)"), juce::dontSendNotification);
        colourBox.setColour (juce::ComboBox::textColourId, Palette::purpleLight);
    }
    else
    {
        const juce::String name = chord.colour >= 0 && chord.colour < velmora::numChordColours
                                      ? velmora::chordColours[(size_t) chord.colour].name
                                      : "";
        colourBox.setText (name, juce::dontSendNotification);
        colourBox.setColour (juce::ComboBox::textColourId, Palette::text);
    }

    char nameText[32] = {};
    velmora::chordName (chord, nameText);
    juce::StringArray notes;
    // Each string shows "-" when muted (fret below 0); otherwise it shows the note of fret plus
    // open-string pitch, so fret 3 on an open pitch of 40 names pitch 43.
    for (size_t s = 0; s < velmora::numStrings; ++s)
    {
        const int fret = chord.frets[s];
        notes.add (fret < 0 ? "-" : velmora::sharpNoteName (fret + velmora::openStringPitch[s]));
    }
    chordReadout.setText (juce::String (nameText) + "    " + notes.joinIntoString ("  "), juce::dontSendNotification);

    for (size_t i = 0; i < strumButtons.size(); ++i)
        strumButtons[i].setToggleState ((int) i == block.stype, juce::dontSendNotification);

    for (size_t i = 0; i < cellButtons.size(); ++i)
    {
        auto& button = cellButtons[i];
        // In eighths only the first eight cells are used; the rest are disabled and dimmed.
        const bool active = block.div == 16 || i < 8;
        const int cell = block.cells[i];
        button.setButtonText (chordBlockSection::cellSymbol (cell));
        button.setEnabled (active);
        button.setAlpha (active ? 1.0f : 0.35f);
        const auto colour = cell == velmora::Block::mute ? Palette::amber.withAlpha ((juce::uint8) 115)
                            : cell == velmora::Block::downStroke || cell == velmora::Block::upStroke
                                ? Palette::purple.withAlpha ((juce::uint8) 140)
                                : Palette::control;
        button.setColour (juce::TextButton::buttonColourId, colour);
    }
    eighthButton.setButtonText (block.div == 16 ? "1/16" : "1/8");

    const auto pattern = library != nullptr ? library->patternName : juce::String();
    patternBox.setText (pattern.isEmpty() ? juce::String ("choose...") : pattern, juce::dontSendNotification);

    blockKnobs[0].setValue (block.spread, juce::dontSendNotification);
    blockKnobs[1].setValue (block.human, juce::dontSendNotification);
    // Accent and Life are stored as fractions and shown as percentages.
    blockKnobs[2].setValue (block.accent * 100.0, juce::dontSendNotification);
    blockKnobs[3].setValue (block.life * 100.0, juce::dontSendNotification);
    // The Spread knob is disabled for the hit strum type.
    blockKnobs[0].setEnabled (block.stype != velmora::Block::hit);
    strumView.repaint();

    int beatsId = 0;
    // The first choice within 0.01 of the block's beats wins, so 2.999 selects id 5 (3.0). A
    // length such as 2.5 matches nothing and leaves id 0, which clears the box.
    for (size_t i = 0; i < chordBlockSection::kBeatChoices.size() && beatsId == 0; ++i)
        if (std::abs (chordBlockSection::kBeatChoices[i] - (double) block.beats) <= 0.01)
            beatsId = (int) i + 1;
    beatsBox.setSelectedId (beatsId, juce::dontSendNotification);

    ringButton.setButtonText (block.choke != 0 ? "CHOKE" : "RING");
    ringButton.setToggleState (block.choke != 0, juce::dontSendNotification);

    // With extras, the count adds one to the extra-selection size, so two extras read "ADD COPY
    // (3)".
    if (selectedBlock < 0)
        addButton.setButtonText ("ADD");
    else if (! hasExtras)
        addButton.setButtonText ("ADD COPY");
    else
        addButton.setButtonText ("ADD COPY (" + juce::String ((int) streamLane.multiSelection.size() + 1) + ")");

    chordDiagram.repaint();
    blockPreview.repaint();
}

//==============================================================================
void VelmoraEditor::selectBlock (int index)
{
    const auto& stream = processor.editorStream;
    // An index outside the song clears the selection instead.
    if (index < 0 || index >= stream.count)
    {
        clearBlockSelection();
        return;
    }
    // The working block is a copy; edits reach the song only through applyChordEdit.
    workingBlock = stream.blocks[(size_t) index];
    selectedBlock = index;
    if (library != nullptr)
    {
        library->patternName = {};
        library->patternUser = false;
    }
    streamLane.setSelectedIndex (index);
    refreshChordReadout();
}

void VelmoraEditor::clearBlockSelection()
{
    // workingBlock is kept, so the readout and ADD still use the last block's values.
    selectedBlock = -1;
    streamLane.multiSelection.clear();
    streamLane.primarySelection = -1;
    streamLane.repaint();
    refreshChordReadout();
}

void VelmoraEditor::insertBlock (int index)
{
    auto& stream = processor.editorStream;
    // If the song refuses the insert, nothing changes.
    if (! stream.insertBlock (index, workingBlock))
        return;
    processor.publishStream();
    // The new selection is clamped into the song: a negative index selects 0, and index 9 in a
    // song of 5 blocks selects 4.
    selectedBlock = index < 0 ? 0 : std::min (index, stream.count - 1);
    streamLane.setSelectedIndex (selectedBlock);
    refreshChordReadout();
    streamLane.repaint();
}

void VelmoraEditor::normaliseWorkingChord()
{
    // Working on a copy means a failed voicing leaves the working chord as it was.
    auto copy = workingBlock;
    if (! velmora::voiceBlock (copy))
    {
        // The form has no fingering of this colour: fall back to its family's plain chord.
        copy.chord.colour = (std::int8_t) (chordBlockSection::familyOf (copy.chord.colour) == 1 ? 8 : 0);
        // If the fallback also fails, the working chord stays unchanged.
        if (! velmora::voiceBlock (copy))
            return;
    }
    // Only the chord is taken back from the copy.
    workingBlock.chord = copy.chord;
}

juce::PopupMenu VelmoraEditor::showChordQualityMenu()
{
    const auto& chord = workingBlock.chord;
    juce::PopupMenu menu;
    // The menu has three levels: group, then vibe, then one item per colour.
    for (int family = 0; family < (int) velmora::chordGroupNames.size(); ++family)
    {
        // Vibes in the order they first appear among the family's rows.
        std::vector<juce::String> vibes;
        for (const auto& row : velmora::chordColours)
            if (row.group == family && std::find (vibes.begin(), vibes.end(), juce::String (row.mood)) == vibes.end())
                vibes.emplace_back (row.mood);

        juce::PopupMenu familyMenu;
        for (const auto& vibe : vibes)
        {
            juce::PopupMenu vibeMenu;
            for (int c = 0; c < velmora::numChordColours; ++c)
            {
                const auto& row = velmora::chordColours[(size_t) c];
                if (row.group != family || vibe != row.mood)
                    continue;
                // A colour is enabled only if it voices on a probe copy of the working block. It
                // is ticked only when it is the current colour and the chord is not custom. Ids
                // are c + 1 so that 0 stays free for a dismissed menu.
                auto probe = workingBlock;
                probe.chord.colour = (std::int8_t) c;
                vibeMenu.addItem (c + 1, row.name, velmora::voiceBlock (probe), chord.custom == 0 && chord.colour == c);
            }
            familyMenu.addSubMenu (vibe, vibeMenu);
        }
        menu.addSubMenu (velmora::chordGroupNames[(size_t) family], familyMenu);
    }
    return menu;
}

void VelmoraEditor::chordQualityChosen (int id)
{
    if (id < 1 || id > velmora::numChordColours)
        return;
    // normaliseWorkingChord may still swap this colour for its family's fallback if the shape
    // cannot voice it.
    workingBlock.chord.colour = (std::int8_t) (id - 1);
    workingBlock.chord.custom = 0;
    normaliseWorkingChord();
    applyChordEdit();
    refreshChordReadout();
}

int VelmoraEditor::nextFreeGroupId()
{
    auto& stream = processor.editorStream;
    // An empty song starts groups at 1.
    if (stream.count <= 0)
        return 1;
    int largest = 0;
    for (int i = 0; i < stream.count; ++i)
        largest = std::max (largest, (int) stream.blocks[(size_t) i].group);
    // While the largest id is below 255, the next one is largest + 1; groups 3 and 7 give 8, and
    // ids freed lower down are not reused.
    if (largest < 255)
        return largest + 1;

    // Every id is taken up to the top: number the groups 1, 2, 3 ... in song order.
    std::array<std::uint8_t, 256> renumbered{};
    int groups = 0;
    for (int i = 0; i < stream.count; ++i)
    {
        auto& group = stream.blocks[(size_t) i].group;
        if (group == 0)
            continue;
        if (renumbered[group] == 0)
            renumbered[group] = (std::uint8_t) ++groups;
        group = renumbered[group];
        // Keeps the working block's group in step with its renumbered song block, so a later
        // applyChordEdit does not write the old id back.
        if (i == selectedBlock)
            workingBlock.group = group;
    }
    return groups + 1;
}
