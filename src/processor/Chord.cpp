/*
 * Keeps a chord's frets and diagram window consistent: finds the window's first fret, slides
 * fretted strings to a chosen window, and transposes every sounding string, open ones included.
 */
#include "processor/Chord.h"

#include <algorithm>

namespace velmora
{
int Chord::baseFret() const
{
    if (pos > 0)
        return pos;

    int lowest = maxFret + 1;
    int highest = 0;
    for (const auto fret : frets)
    {
        if (fret >= 1)
        {
            lowest = std::min (lowest, static_cast<int> (fret));
            highest = std::max (highest, static_cast<int> (fret));
        }
    }

    // Shapes that fit the first five frets are shown from the nut.
    if (highest <= 5)
        return 1;
    // A span under five frets starts at its lowest fret, so {-1,-1,7,9,10,9} gives 7; a wider span
    // ends at its highest fret, and lower frets fall outside the window.
    return highest - lowest < 5 ? lowest : highest - 4;
}

void Chord::moveToFret (int targetFret)
{
    // The base fret is stored in a byte: keep it on the neck.
    targetFret = std::min (targetFret, maxFret);
    // Example: base 1 and target 5 give delta 4, so fret 3 becomes 7; open and muted strings stay,
    // and the clamp never turns a fretted string open.
    const int delta = std::max (targetFret, 1) - baseFret();

    for (auto& fret : frets)
        if (fret >= 1)
            fret = static_cast<std::int8_t> (std::clamp (fret + delta, 1, maxFret));

    custom = 1;
    pos = static_cast<std::int8_t> (std::max (targetFret, 0));
}

bool Chord::shiftAlongNeck (int semitones)
{
    int lowest = maxFret + 1;
    int highest = -1;
    for (const auto fret : frets)
    {
        if (fret >= 0)
        {
            lowest = std::min (lowest, static_cast<int> (fret));
            highest = std::max (highest, static_cast<int> (fret));
        }
    }

    if (highest < 0)
        return true;
    if (lowest + semitones < 0 || highest + semitones > maxFret)
        return false;

    for (auto& fret : frets)
        if (fret >= 0)
            fret = static_cast<std::int8_t> (fret + semitones);

    // An explicit window moves with the strings; a derived one (0) follows the frets on its own.
    if (pos > 0)
        pos = static_cast<std::int8_t> (std::clamp (pos + semitones, 1, maxFret));
    return true;
}
} // namespace velmora
