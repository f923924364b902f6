#pragma once

namespace velmora
{
// Share of a plucked string's period left to its delay line once the damping low-pass, whose
// cutoff lies i semitones above the note, has taken its phase delay: 0.75 at 0, toward 1 above.
inline constexpr int kDelayCompensationSize = 130;
extern const float kDelayCompensation[kDelayCompensationSize];

// Stretch of a struck bar's modes by 64 x structure: slightly below the harmonics at 0, exact
// harmonics around 0.25, widely stretched at 1.
inline constexpr int kStiffnessSize = 65;
extern const float kStiffness[kStiffnessSize];
} // namespace velmora
