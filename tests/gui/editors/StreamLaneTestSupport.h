/*
 * Test helpers for StreamLane. LaneRecorder hooks every lane callback and turns each call into a
 * text line such as "move 1 0" or "copy 1,2,3 @4", which tests take and compare as a whole list.
 * joinIndices formats index lists for those lines, and evenStream builds a stream of identical
 * blocks.
 */
#pragma once

#include "gui/editors/StreamLane.h"

#include <string>
#include <vector>

namespace velmora::test
{
inline std::string joinIndices (const std::vector<int>& indices)
{
    std::string text;
    for (int i : indices)
    {
        if (! text.empty())
            text += ',';
        text += std::to_string (i);
    }
    return text;
}

// Records every report of a lane as one line of text, in order.
struct LaneRecorder
{
    explicit LaneRecorder (StreamLane& lane)
    {
        // Each lambda captures this, so the recorder must outlive every call the lane makes to
        // these callbacks.
        lane.onSelect = [this] (int i) { add ("select " + std::to_string (i)); };
        lane.onSelectionChanged = [this] { add ("selectionChanged"); };
        lane.onInsertNew = [this] (int gap) { add ("insertNew " + std::to_string (gap)); };
        lane.onMove = [this] (int from, int to) { add ("move " + std::to_string (from) + " " + std::to_string (to)); };
        lane.onDelete = [this] (int i) { add ("delete " + std::to_string (i)); };
        lane.onDuplicate = [this] (int i) { add ("duplicate " + std::to_string (i)); };
        lane.onCopyBlocks = [this] (const std::vector<int>& indices, int gap)
        { add ("copy " + joinIndices (indices) + " @" + std::to_string (gap)); };
        lane.onToggleRing = [this] (int i) { add ("toggleRing " + std::to_string (i)); };
        lane.onGroup = [this] (const std::vector<int>& indices) { add ("group " + joinIndices (indices)); };
        lane.onUngroup = [this] (int i) { add ("ungroup " + std::to_string (i)); };
        lane.onTranspose = [this] (const std::vector<int>& indices, int n)
        { add ("transpose " + joinIndices (indices) + " " + std::to_string (n)); };
    }

    void add (std::string line) { calls.push_back (std::move (line)); }

    std::vector<std::string> take()
    {
        // A moved-from vector is left in a valid but unspecified state, so it is cleared to start
        // the next batch empty.
        auto out = std::move (calls);
        calls.clear();
        return out;
    }

    std::vector<std::string> calls;
};

inline velmora::Stream evenStream (int count, float beats = 4.0f)
{
    velmora::Stream stream;
    velmora::Block block;
    block.beats = beats;
    // Each copy goes in at index i, the current end, so count blocks come out in order; a count of
    // 0 or below gives an empty stream.
    for (int i = 0; i < count; ++i)
        stream.insertBlock (i, block);
    return stream;
}
} // namespace velmora::test
