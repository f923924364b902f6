#pragma once

#include <array>
#include <cstdint>

namespace velmora
{
// Open-string MIDI pitches in standard tuning; strings count from the low E string.
inline constexpr std::array<int, 6> openStringPitch{40, 45, 50, 55, 59, 64};

inline constexpr int numStrings = 6;
inline constexpr int maxFret = 17;

// One chord voiced on the six strings. Kept to plain bytes so that blocks, streams and undo
// steps copy as flat memory.
struct Chord
{
    std::int8_t root = 0;                                        // pitch class, 0 = C
    std::int8_t colour = 0;                                      // chord template index
    std::int8_t shape = 0;                                       // voicing form; 5 chooses one automatically
    std::array<std::int8_t, numStrings> frets{0, 3, 2, 0, 1, 0}; // -1 = muted
    std::uint8_t custom = 0;                                     // frets set by hand: the name is recognised from them
    std::int8_t pos = 0;                                         // base fret for display, 0 = derived from the frets

    // The first fret of the five-fret window the diagram shows, 1..17.
    int baseFret() const;
    // Moves the fretted strings so the diagram's window starts at the target fret.
    void moveToFret (int targetFret);
    // Moves every sounding string by the given semitones; false, with nothing changed, when a
    // string would leave the neck.
    bool shiftAlongNeck (int semitones);

    bool operator== (const Chord&) const = default;
};

static_assert (sizeof (Chord) == 11, "a chord is eleven bytes");
} // namespace velmora
