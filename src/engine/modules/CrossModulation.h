#pragma once

#include "parameters/SoundPatch.h"

namespace velmora
{
// One cross-modulation pass over a string's signal, in place: a carrier at a ratio of the string's
// frequency combines with the soft-clipped signal by the settings' algorithm (crossfade, fold,
// ring, digital ring, XOR or compare), and the mix blends the result in at constant power.
// phase is the pass's own carrier phase; it is kept finite.
void crossModulate (float& phase, float* io, int n, const StringFmSettings& settings, float frequency,
                    float rate) noexcept;
} // namespace velmora
