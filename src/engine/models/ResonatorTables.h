#pragma once

namespace velmora
{
// Tables of the string resonator, 257 entries each, read with the guarded linear read at a
// control value times 256 (or, for kSvfShift, at a cutoff offset in semitones).

// atan(2^(-i/12)) / pi: the phase delay, in periods, of the string loop's low-pass whose cutoff
// lies i semitones above the string's frequency.
extern const float kSvfShift[257];
// 10^(4i/256): the first mode's quality factor over the damping control, 1 to 10000.
extern const float kResonatorDecades[257];
// How much each mode's frequency stretches over the structure control: shrinking below index 64,
// exact harmonics from 64 to 76, then rising to 2.
extern const float kResonatorStiffness[257];

inline constexpr int kResonatorTableSize = 257;
} // namespace velmora
