/*
 * A hysteresis quantizer turns HARMONICS into one of 11 chords. reset fills the arena table with
 * each chord's frequency ratios, and ratios reads the current chord's row. computeInversion
 * spreads those four ratios over five voice slots. The note at a is one of four. It fills two
 * slots, the notes before it shift down one slot, and the rest take their own slot, so the five
 * slots are filled by one contiguous run.
 */
#include "engine/models/ChordBank.h"

#include "engine/dsp/Pitch.h"

#include <algorithm>
#include <cmath>

namespace velmora
{
void ChordBank::init (EngineArena& arena) noexcept
{
    quantizer.init (kChordCount, 0.075f, static_cast<float> (kChordCount), -0.5f);
    table = arena.allocate<float> (kChordCount * kChordNotes);
}

void ChordBank::reset() noexcept
{
    if (table == nullptr)
        return;
    for (int c = 0; c < kChordCount; ++c)
        for (int k = 0; k < kChordNotes; ++k)
            table[c * kChordNotes + k] = semitonesToRatio (kChords[static_cast<std::size_t> (c)][static_cast<std::size_t> (k)]);
}

const float* ChordBank::ratios() const noexcept
{
    // Without its table the bank plays a unison rather than reading nowhere.
    static constexpr float unison[kChordNotes] = { 1.0f, 1.0f, 1.0f, 1.0f };
    // The index is clamped to 0..10 before reading the table.
    return table != nullptr ? table + std::clamp (quantizer.last, 0, kChordCount - 1) * kChordNotes : unison;
}

void ChordBank::computeInversion (float inversion, float* ratio, float* amplitude) const noexcept
{
    const float* r = ratios();
    // x runs from 0 to 20: a is its whole part and fraction the crossfade of the note that is
    // moving.
    const float x = 20.0f * std::clamp (inversion, 0.0f, 1.0f);
    const int a = static_cast<int> (x);
    const float fraction = x - static_cast<float> (a);
    const int rotations = a / 4;
    const int rotated = a % 4;
    for (int k = 0; k < kChordNotes; ++k)
    {
        // Note k rises an octave each time a passes k modulo 4. For example, a 0 gives 0.25 (two
        // octaves down) for every note, and a 20 gives 8 for every note.
        const float transposition = 0.25f * static_cast<float> (1 << ((a + 3 - k) / 4));
        // Trace for inversion 0.1: a is 2, so notes 0 and 1 land in slots 4 and 0 an octave up.
        // Note 2 fills slot 2 and a silent slot 1, and note 3 fills slot 3.
        const int target = (k - rotations + kChipSlots) % kChipSlots;
        const int previous = (target + kChipSlots - 1) % kChipSlots;
        if (k == rotated)
        {
            ratio[target] = r[k] * transposition;
            ratio[previous] = 2.0f * ratio[target];
            amplitude[previous] = 0.25f * fraction;
            amplitude[target] = 0.25f * (1.0f - fraction);
        }
        else if (k < rotated)
        {
            ratio[previous] = r[k] * transposition;
            amplitude[previous] = 0.25f;
        }
        else
        {
            ratio[target] = r[k] * transposition;
            amplitude[target] = 0.25f;
        }
    }
}
} // namespace velmora
