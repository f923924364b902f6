/*
 * Holds the chord colours as required and optional pitch-class masks and names chords from them.
 * chordPitchMask turns a voicing into the mask of sounding tones above its root, recogniseChord
 * matches that mask against the table, and chordName prints the stored colour, or the recognised
 * one for hand-edited frets, after the root's name. Table order matters: every search keeps the
 * earliest entry on a tie.
 */
#include "processor/ChordColours.h"

#include <bit>
#include <cstdio>

namespace velmora
{
namespace
{
// Example: tones ({0, 4, 7}) sets bits 0, 4 and 7, giving 0x91 = 145.
constexpr std::uint16_t tones (std::initializer_list<int> semitones)
{
    std::uint16_t mask = 0;
    for (const int s : semitones)
        mask = static_cast<std::uint16_t> (mask | (1u << s));
    return mask;
}

// C++ % keeps the dividend's sign, so -1 % 12 is -1; adding 12 and reducing again gives 11.
int positiveRemainder (int value, int divisor)
{
    return ((value % divisor) + divisor) % divisor;
}
} // namespace

// Optional tones may be absent without breaking a match: 6/9 needs 0, 2, 4 and 9 and also accepts
// the fifth.
const std::array<ChordColour, numChordColours> chordColours{{
    {"Major", "", 0, "Bright", tones ({0, 4, 7}), 0},
    {"6", "6", 0, "Bright", tones ({0, 4, 7, 9}), 0},
    {"add9", "add9", 0, "Bright", tones ({0, 2, 4, 7}), 0},
    {"6/9", "6/9", 0, "Bright", tones ({0, 2, 4, 9}), tones ({7})},
    {"maj7", "maj7", 0, "Dreamy", tones ({0, 4, 7, 11}), 0},
    {"maj9", "maj9", 0, "Dreamy", tones ({0, 2, 4, 11}), tones ({7})},
    {"maj7#11", "maj7#11", 0, "Dreamy", tones ({0, 4, 6, 11}), tones ({7})},
    {"maj13", "maj13", 0, "Dreamy", tones ({0, 4, 9, 11}), tones ({2, 7})},
    {"Minor", "m", 1, "Plain", tones ({0, 3, 7}), 0},
    {"m6", "m6", 1, "Plain", tones ({0, 3, 7, 9}), 0},
    {"m(add9)", "m(add9)", 1, "Plain", tones ({0, 2, 3, 7}), 0},
    {"m7", "m7", 1, "Dreamy", tones ({0, 3, 7, 10}), 0},
    {"m9", "m9", 1, "Dreamy", tones ({0, 2, 3, 10}), tones ({7})},
    {"m11", "m11", 1, "Dreamy", tones ({0, 3, 5, 10}), tones ({2, 7})},
    {"m13", "m13", 1, "Dreamy", tones ({0, 3, 9, 10}), tones ({2, 7})},
    {"mMaj7", "mMaj7", 1, "Dark", tones ({0, 3, 7, 11}), 0},
    {"m7b5", "m7b5", 1, "Dark", tones ({0, 3, 6, 10}), 0},
    {"m6/9", "m6/9", 1, "Dark", tones ({0, 2, 3, 9}), tones ({7})},
    {"7", "7", 2, "Classic", tones ({0, 4, 7, 10}), 0},
    {"9", "9", 2, "Classic", tones ({0, 2, 4, 10}), tones ({7})},
    {"13", "13", 2, "Classic", tones ({0, 4, 9, 10}), tones ({2, 7})},
    {"7sus4", "7sus4", 2, "Open", tones ({0, 5, 7, 10}), 0},
    {"7sus2", "7sus2", 2, "Open", tones ({0, 2, 7, 10}), 0},
    {"7#9", "7#9", 2, "Tense", tones ({0, 3, 4, 10}), tones ({7})},
    {"7b9", "7b9", 2, "Tense", tones ({0, 1, 4, 10}), tones ({7})},
    {"7#5", "7#5", 2, "Tense", tones ({0, 4, 8, 10}), 0},
    {"7#11", "7#11", 2, "Tense", tones ({0, 4, 6, 10}), tones ({7})},
    {"sus2", "sus2", 3, "Open", tones ({0, 2, 7}), 0},
    {"sus4", "sus4", 3, "Open", tones ({0, 5, 7}), 0},
    {"Power (5)", "5", 3, "Power", tones ({0, 7}), 0},
    {"sus2sus4", "sus24", 3, "Open", tones ({0, 2, 5, 7}), 0},
    {"dim", "dim", 4, "Dark", tones ({0, 3, 6}), 0},
    {"dim7", "dim7", 4, "Dark", tones ({0, 3, 6, 9}), 0},
    {"aug", "aug", 4, "Tense", tones ({0, 4, 8}), 0},
    {"augMaj7", "augMaj7", 4, "Tense", tones ({0, 4, 8, 11}), 0},
}};

const std::array<const char*, 5> chordGroupNames{"MAJOR", "MINOR", "DOMINANT", "SUS / POWER", "SYMMETRIC"};

const char* noteName (int pitchClass)
{
    static constexpr const char* names[]{"C", "Db", "D", "Eb", "E", "F", "F#", "G", "Ab", "A", "Bb", "B"};
    return names[positiveRemainder (pitchClass, 12)];
}

const char* sharpNoteName (int pitchClass)
{
    static constexpr const char* names[]{"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    return names[positiveRemainder (pitchClass, 12)];
}

std::uint16_t chordPitchMask (const Chord& chord)
{
    std::uint16_t mask = 0;
    // Example: frets {0,3,2,0,1,0} on root 0 sound pitches 40, 48, 52, 55, 60 and 64, which are
    // classes 4, 0, 4, 7, 0 and 4, so the mask is 145, the Major entry; muted strings add nothing.
    for (std::size_t s = 0; s < chord.frets.size(); ++s)
        if (chord.frets[s] >= 0)
            mask = static_cast<std::uint16_t> (
                mask | (1u << positiveRemainder (openStringPitch[s] + chord.frets[s] - chord.root, 12)));
    return mask;
}

int recogniseChord (const Chord& chord, std::uint8_t& exact)
{
    const unsigned sounding = chordPitchMask (chord);

    int best = -1;
    int bestScore = 0;
    for (int i = 0; i < numChordColours; ++i)
    {
        const auto& colour = chordColours[static_cast<std::size_t> (i)];
        const unsigned allowed = colour.required | colour.optional;
        // A colour fits when all its required tones sound and no sounding tone lies outside
        // required and optional; among fits the fewest unplayed allowed tones wins, so {0, 4, 7}
        // picks Major over 6 and add9.
        if ((sounding & colour.required) != colour.required || (sounding & ~allowed) != 0)
            continue;
        const int missing = std::popcount (allowed & ~sounding);
        if (best < 0 || missing < bestScore)
        {
            best = i;
            bestScore = missing;
        }
    }

    if (best >= 0)
    {
        exact = 1;
        return best;
    }

    best = 0;
    // 13 exceeds any difference between two 12-bit masks, so the first entry always takes the lead
    // and the nearest by differing tones then wins. An all-muted chord lands on Power (5), the
    // only two-tone entry, and so does {0, 1, 7}, which differs from it by one tone.
    bestScore = 13;
    for (int i = 0; i < numChordColours; ++i)
    {
        const auto& colour = chordColours[static_cast<std::size_t> (i)];
        const int differing = std::popcount (sounding ^ (colour.required | colour.optional));
        if (differing < bestScore)
        {
            best = i;
            bestScore = differing;
        }
    }
    exact = 0;
    return best;
}

void chordName (const Chord& chord, char (&text)[32])
{
    int colour = chord.colour;
    std::uint8_t exact = 1;
    // Only hand-edited chords are recognised; others print their stored colour with no star, and
    // an out-of-range colour prints the root alone.
    if (chord.custom != 0)
        colour = recogniseChord (chord, exact);

    const char* suffix =
        colour >= 0 && colour < numChordColours ? chordColours[static_cast<std::size_t> (colour)].suffix : "";
    std::snprintf (text, sizeof (text), "%s%s%s", noteName (chord.root), suffix, exact != 0 ? "" : "*");
}
} // namespace velmora
