/*
 * Builds the default song by voicing one four-beat block per chord and appending them in order.
 */
#include "processor/StartingSong.h"

#include "processor/ChordVoicing.h"

namespace velmora
{
Stream startingSong()
{
    struct SongChord
    {
        std::int8_t root, colour;
    };
    constexpr SongChord song[] = {{0, 0}, {9, 8}, {5, 0}, {7, 0}};

    Stream stream;
    for (const auto& chord : song)
    {
        Block block;
        block.chord.root = chord.root;
        block.chord.colour = chord.colour;
        block.chord.shape = automaticVoicing;
        voiceBlock (block);
        block.beats = 4.0f;
        // Inserting at count appends; four chords never fill the stream.
        stream.insertBlock (stream.count, block);
    }
    return stream;
}
} // namespace velmora
