/*
 * Builds the right-click menu for a block, turns the chosen item back into callback calls, and
 * encodes and parses the drag description that names blocks to copy. Plain actions have fixed ids,
 * while transpose ids are offset from transposeBaseId by the semitone count, so
 * handleBlockMenuResult tells them apart by range. Which items are enabled depends on whether
 * there are several targets and whether they touch.
 */
#include "gui/editors/StreamLane.h"

#include "processor/ChordColours.h"
#include "processor/ParseLeadingInt.h"

namespace
{
enum BlockMenuId
{
    duplicateId = 1,
    toggleRingId = 2,
    deleteId = 3,
    groupId = 4,
    ungroupId = 5,
    transposeBaseId = 112 // + semitones, -11..+11
};

juce::String countText (const std::vector<int>& targets)
{
    return juce::String ((int)targets.size());
}

// True when every listed block holds one and the same group id other than 0.
bool shareOneGroup (const velmora::Stream& stream, const std::vector<int>& targets)
{
    // Out-of-range indices are skipped; if every index is skipped, shared stays -1 and the result
    // is false.
    int shared = -1;
    for (int index : targets)
    {
        if (index < 0 || index >= stream.count)
            continue;
        const int group = stream.blocks[(size_t)index].group;
        if (group == 0 || (shared >= 0 && group != shared))
            return false;
        shared = group;
    }
    return shared > 0;
}
} // namespace

std::vector<int> StreamLane::parseCopyBlocks (const juce::String& description, int blockCount)
{
    std::vector<int> indices;
    // The description is the prefix followed by comma-separated indices. Empty pieces and indices
    // outside 0..blockCount−1 are dropped, while order and duplicates are kept.
    if (! description.startsWith (kCopyBlocksPrefix))
        return indices;
    const auto pieces = juce::StringArray::fromTokens (description.substring ((int)juce::String (kCopyBlocksPrefix).length()), ",", "");
    for (const auto& piece : pieces)
    {
        if (piece.isEmpty())
            continue;
        // Saturating, so a number past the int range is dropped like any other stray index
        // instead of wrapping onto a real block.
        const int index = velmora::parseLeadingInt (piece);
        if (index >= 0 && index < blockCount)
            indices.push_back (index);
    }
    return indices;
}

juce::String StreamLane::copyBlocksDescription (const std::vector<int>& indices)
{
    juce::StringArray numbers;
    for (int index : indices)
        numbers.add (juce::String (index));
    // Inverse of parseCopyBlocks: {2,3} becomes the prefix followed by "2,3".
    return kCopyBlocksPrefix + numbers.joinIntoString (",");
}

void StreamLane::addTransposeMenu (juce::PopupMenu& menu, const juce::String& title, int root, bool single)
{
    juce::PopupMenu sub;
    auto addItem = [&] (int n)
    {
        const int size = std::abs (n);
        juce::String text = (n > 0 ? "+" : "-") + juce::String (size) + (size == 1 ? " semitone" : " semitones");
        if (single)
            text << "   (" << velmora::noteName (((root + n) % 12 + 12) % 12) << ")";
        // Ids run from transposeBaseId − 11 to transposeBaseId + 11, skipping 0, clear of the
        // plain ids.
        sub.addItem (transposeBaseId + n, text);
    };
    for (int n = 11; n >= 1; --n)
        addItem (n);
    sub.addSeparator();
    for (int n = -1; n >= -11; --n)
        addItem (n);
    menu.addSubMenu (title, sub);
}

juce::PopupMenu StreamLane::buildBlockMenu (const velmora::Stream& stream, int i, const std::vector<int>& targets)
{
    juce::PopupMenu menu;
    if (i < 0 || i >= stream.count)
        return menu;
    const auto& block = stream.blocks[(size_t)i];
    const bool contiguous = isContiguousRun (targets);
    const bool several = targets.size() >= 2;

    // Duplicating several blocks needs a touching run; otherwise the item is shown disabled with a
    // hint.
    if (! several)
        menu.addItem (duplicateId, "Duplicate");
    else if (contiguous)
        menu.addItem (duplicateId, "Duplicate these " + countText (targets));
    else
        menu.addItem (duplicateId, "Duplicate (select touching blocks)", false);
    menu.addItem (toggleRingId, block.choke != 0 ? "Ring into the next chord" : "Choke at the next chord");
    menu.addSeparator();
    // Grouping is offered only for a touching run that is not already one group.
    if (several && contiguous && ! shareOneGroup (stream, targets))
        menu.addItem (groupId, "Group these " + countText (targets));
    else if (several && ! contiguous)
        menu.addItem (groupId, "Group (select touching blocks)", false);
    // Ungroup looks only at the clicked block.
    if (block.group != 0)
        menu.addItem (ungroupId, "Ungroup");
    addTransposeMenu (menu, several ? "Transpose these " + countText (targets) : juce::String ("Transpose"),
                      block.chord.root, ! several);
    menu.addSeparator();
    menu.addItem (deleteId, "Delete");
    return menu;
}

void StreamLane::handleBlockMenuResult (int id, int i, const std::vector<int>& targets)
{
    // Transpose ids apply to every target.
    if (id >= transposeBaseId - 11 && id <= transposeBaseId + 11)
    {
        if (onTranspose)
            onTranspose (targets, id - transposeBaseId);
        return;
    }
    switch (id)
    {
        case duplicateId:
            // A single target also counts as a run, so when onCopyBlocks is set even one block is
            // copied in right after itself. onDuplicate is used only when onCopyBlocks is unset or
            // the targets do not touch.
            if (onCopyBlocks && isContiguousRun (targets))
                onCopyBlocks (targets, targets.back() + 1);
            else if (onDuplicate)
                onDuplicate (i);
            break;
        // Ring toggling, deleting and ungrouping act on the clicked block only, even when there
        // are several targets.
        case toggleRingId:
            if (onToggleRing)
                onToggleRing (i);
            break;
        case deleteId:
            if (onDelete)
                onDelete (i);
            break;
        case groupId:
            if (onGroup)
                onGroup (targets);
            break;
        case ungroupId:
            if (onUngroup)
                onUngroup (i);
            break;
        default:
            break;
    }
}
