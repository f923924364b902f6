#pragma once

#include "processor/Chord.h"

#include <array>
#include <cstdint>

namespace velmora
{
// One chord template. Tones are 12-bit pitch-class masks relative to the root (bit k = k
// semitones above it).
struct ChordColour
{
    const char* name;   // menu name
    const char* suffix; // printed after the root
    int group;          // menu section: major, minor, dominant, sus / power, symmetric
    const char* mood;   // submenu within the group
    std::uint16_t required;
    std::uint16_t optional;
};

inline constexpr int numChordColours = 35;
extern const std::array<ChordColour, numChordColours> chordColours;

// The menu sections of ChordColour::group.
extern const std::array<const char*, 5> chordGroupNames;

// "C" .. "B"; any integer is taken modulo 12.
const char* noteName (int pitchClass);
// "C", "C#" .. "B": the sharp spelling the string read-outs use; any integer is taken modulo 12.
const char* sharpNoteName (int pitchClass);

// The sounding pitch classes relative to the chord's root.
std::uint16_t chordPitchMask (const Chord& chord);

// The colour that best explains the chord's tones; exact is 1 when every sounding tone belongs
// to it and all its required tones sound.
int recogniseChord (const Chord& chord, std::uint8_t& exact);

// Root, suffix and, for a hand-edited shape that fits no colour exactly, "*".
void chordName (const Chord& chord, char (&text)[32]);
} // namespace velmora
