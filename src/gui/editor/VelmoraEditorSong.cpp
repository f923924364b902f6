// The stream lane's edits of the song: each edits the processor's working stream in place, keeps
// the selection and the working block in step, and publishes the stream, which makes the edit
// heard, saved and undoable.
#include "gui/editor/VelmoraEditor.h"

#include "processor/ChordVoicing.h"
#include "processor/VelmoraProcessor.h"

#include <algorithm>
#include <array>

void VelmoraEditor::installStreamHandlers()
{
    // Each lane gesture is routed to the edit below that carries it out on the processor's stream.
    streamLane.onSelect = [this] (int i) { selectFromLane (i); };
    streamLane.onSelectionChanged = [this] { refreshChordReadout(); };
    streamLane.onInsertNew = [this] (int gap) { insertBlock (gap); };
    streamLane.onMove = [this] (int from, int to) { moveBlock (from, to); };
    streamLane.onDelete = [this] (int i) { deleteBlock (i); };
    streamLane.onDuplicate = [this] (int i) { duplicateBlock (i); };
    streamLane.onCopyBlocks = [this] (const std::vector<int>& indices, int gap) { copyBlocks (indices, gap); };
    streamLane.onToggleRing = [this] (int i) { toggleRing (i); };
    streamLane.onGroup = [this] (const std::vector<int>& indices) { groupBlocks (indices); };
    streamLane.onUngroup = [this] (int i) { ungroupBlock (i); };
    streamLane.onTranspose = [this] (const std::vector<int>& indices, int n) { transposeBlocks (indices, n); };
}

void VelmoraEditor::selectFromLane (int index)
{
    // A negative index is a click on empty lane and clears the selection.
    if (index < 0)
    {
        clearBlockSelection();
        return;
    }
    selectBlock (index);
    // A click on a block parks the stopped transport on its first beat, so play starts there.
    if (! processor.shownRunning.load())
    {
        const auto& stream = processor.editorStream;
        double beat = 0.0;
        // The locate beat is the sum of the beats before the block. Example: blocks of 4, 2 and 3
        // beats with index 2 give beat 6.
        for (int k = 0; k < std::min (index, (int) stream.count); ++k)
            beat += (double) stream.blocks[(size_t) k].beats;
        processor.locateRequest.store (beat);
    }
}

// The multi-selection is cleared and the stream published even when the indices are invalid. The
// selected index follows the block it was on.
void VelmoraEditor::moveBlock (int from, int to)
{
    auto& stream = processor.editorStream;
    const int n = stream.count;
    streamLane.clearMultiSelection();
    if (from >= 0 && from < n && to >= 0 && to < n && from != to)
    {
        const auto moved = stream.blocks[(size_t) from];
        velmora::removeBlock (stream, from);
        stream.insertBlock (to, moved);

        // Example: [A,B,C,D] with B moved from 1 to 3 becomes [A,C,D,B]. A selection on 2 (C)
        // becomes 1, and one on 3 (D) becomes 2.
        auto& sel = selectedBlock;
        if (sel == from)
            sel = to;
        else if (sel >= 0 && from < sel && sel <= to)
            --sel;
        else if (sel >= 0 && to <= sel && sel < from)
            ++sel;
    }
    streamLane.setSelectedIndex (selectedBlock);
    processor.publishStream();
    streamLane.repaint();
}

// Deleting the selected block clears the selection; deleting one before it shifts the index down
// by one.
void VelmoraEditor::deleteBlock (int index)
{
    auto& stream = processor.editorStream;
    streamLane.clearMultiSelection();
    if (index >= 0 && index < stream.count)
    {
        velmora::removeBlock (stream, index);
        if (index == selectedBlock)
            clearBlockSelection();
        else if (index < selectedBlock)
            streamLane.setSelectedIndex (--selectedBlock);
    }
    processor.publishStream();
    streamLane.repaint();
}

// Refused when the stream is full. The copy goes right after the original, so a selection on the
// original stays on it, and one past it shifts up.
void VelmoraEditor::duplicateBlock (int index)
{
    auto& stream = processor.editorStream;
    streamLane.clearMultiSelection();
    if (index < 0 || index >= stream.count || stream.count >= velmora::Stream::maxBlocks)
        return;
    stream.insertBlock (index + 1, stream.blocks[(size_t) index]);
    if (index < selectedBlock)
        ++selectedBlock;
    processor.publishStream();
    streamLane.setSelectedIndex (selectedBlock);
    streamLane.repaint();
}

// Out-of-range indices are skipped, and the copies keep the order of indices.
void VelmoraEditor::copyBlocks (const std::vector<int>& indices, int gap)
{
    auto& stream = processor.editorStream;
    const int n = stream.count;
    std::vector<velmora::Block> copies;
    for (const int i : indices)
        if (i >= 0 && i < n)
            copies.push_back (stream.blocks[(size_t) i]);
    // All or nothing: a copy that would not fit refuses the whole drop.
    if (copies.empty() || n + (int) copies.size() > velmora::Stream::maxBlocks)
        return;

    // A group the copies share becomes a new group of their own; a lone copy leaves its group.
    std::array<int, 256> holders{};
    // Example: copies with groups 3, 3 and 5 count two for group 3 and one for group 5, so group 3
    // gets a fresh id and group 5 becomes 0.
    for (const auto& copy : copies)
        ++holders[copy.group];
    std::array<int, 256> freshId{};
    bool anyShared = false;
    for (int g = 1; g < 256; ++g)
        anyShared = anyShared || holders[(size_t) g] > 1;
    if (anyShared)
    {
        // Fresh ids count up from the next free one, wrapping from 255 to 1, past every id the
        // song or an earlier fresh id holds: with at most 64 blocks one is always free.
        int candidate = nextFreeGroupId();
        std::array<bool, 256> taken{};
        taken[0] = true;
        for (int i = 0; i < stream.count; ++i)
            taken[stream.blocks[(size_t) i].group] = true;
        for (auto& copy : copies)
        {
            const int g = copy.group;
            if (g == 0 || holders[(size_t) g] < 2 || freshId[(size_t) g] != 0)
                continue;
            // Skips every taken id, wrapping 255 to 1 and never reaching 0, which is marked taken.
            while (taken[(size_t) candidate])
                candidate = candidate >= 255 ? 1 : candidate + 1;
            freshId[(size_t) g] = candidate;
            taken[(size_t) candidate] = true;
        }
    }
    for (auto& copy : copies)
        copy.group = (std::uint8_t) (holders[copy.group] > 1 ? freshId[copy.group] : 0);

    // The gap is clamped into [0, n], so -1 inserts at the start and anything above n appends.
    const int p = std::clamp (gap, 0, n);
    streamLane.clearMultiSelection();
    for (size_t k = 0; k < copies.size(); ++k)
        stream.insertBlock (p + (int) k, copies[k]);
    // A selection at or after the insertion point moves with its block.
    if (selectedBlock >= p)
        selectedBlock += (int) copies.size();
    processor.publishStream();
    streamLane.setSelectedIndex (selectedBlock);
    streamLane.repaint();
}

// Any non-zero choke counts as set and turns into 0; 0 turns into 1. The selected block's copy in
// workingBlock is kept in step.
void VelmoraEditor::toggleRing (int index)
{
    auto& stream = processor.editorStream;
    if (index < 0 || index >= stream.count)
        return;
    auto& choke = stream.blocks[(size_t) index].choke;
    choke = choke != 0 ? 0 : 1;
    if (index == selectedBlock)
        workingBlock.choke = choke;
    processor.publishStream();
    refreshChordReadout();
    streamLane.repaint();
}

void VelmoraEditor::groupBlocks (const std::vector<int>& indices)
{
    auto& stream = processor.editorStream;
    // All the valid indices get the same new id, replacing any group they were in. The stream is
    // published even when none is valid.
    const auto id = (std::uint8_t) nextFreeGroupId();
    for (const int i : indices)
    {
        if (i < 0 || i >= stream.count)
            continue;
        stream.blocks[(size_t) i].group = id;
        if (i == selectedBlock)
            workingBlock.group = id;
    }
    processor.publishStream();
    streamLane.repaint();
}

void VelmoraEditor::ungroupBlock (int index)
{
    auto& stream = processor.editorStream;
    // Group 0 means ungrouped and is refused. Otherwise every block sharing the group leaves it,
    // not only the one at index.
    if (index < 0 || index >= stream.count || stream.blocks[(size_t) index].group == 0)
        return;
    const auto g = stream.blocks[(size_t) index].group;
    for (int i = 0; i < stream.count; ++i)
    {
        if (stream.blocks[(size_t) i].group != g)
            continue;
        stream.blocks[(size_t) i].group = 0;
        if (i == selectedBlock)
            workingBlock.group = 0;
    }
    processor.publishStream();
    streamLane.repaint();
}

void VelmoraEditor::transposeBlocks (const std::vector<int>& indices, int semitones)
{
    auto& stream = processor.editorStream;
    // The shift is normalised to 0..11, so -1 becomes 11 and 14 becomes 2. newRoot wraps the same
    // way: root 10 with u 5 gives 3.
    const int u = ((semitones % 12) + 12) % 12;
    bool changed = false;
    for (const int i : indices)
    {
        if (i < 0 || i >= stream.count)
            continue;
        auto& chord = stream.blocks[(size_t) i].chord;
        const auto newRoot = (std::int8_t) ((((chord.root + u) % 12) + 12) % 12);
        // A whole number of octaves leaves the chord unchanged but still counts as a change, so
        // the stream is republished.
        if (u == 0)
            changed = true;
        else if (chord.custom != 0)
        {
            // A hand-made shape slides along the neck the shorter way, or the other way when
            // that leaves the neck.
            const int nearer = u < 7 ? u : u - 12;
            // Example: u 5 tries +5, then -7; u 9 tries -3, then +9. The root changes only if one
            // shift succeeds.
            const int other = u < 7 ? u - 12 : u;
            if (chord.shiftAlongNeck (nearer) || chord.shiftAlongNeck (other))
            {
                chord.root = newRoot;
                changed = true;
            }
        }
        else
        {
            auto copy = stream.blocks[(size_t) i];
            copy.chord.root = newRoot;
            // Voiced on a copy, so a block that cannot be voiced keeps its old root and frets. On
            // success only root and frets are taken back.
            if (velmora::voiceBlock (copy))
            {
                chord.root = copy.chord.root;
                chord.frets = copy.chord.frets;
                changed = true;
            }
        }
    }
    if (! changed)
        return;
    // The working block is reloaded so the editor shows the transposed selection.
    if (selectedBlock >= 0 && selectedBlock < stream.count)
        workingBlock = stream.blocks[(size_t) selectedBlock];
    processor.publishStream();
    refreshChordReadout();
    streamLane.repaint();
    blockPreview.repaint();
}
