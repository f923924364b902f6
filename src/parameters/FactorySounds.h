#pragma once

#include "parameters/SoundPatch.h"

#include <array>

namespace velmora
{
static constexpr int kFactorySoundCount = 25;

// The 25 factory sounds of both editions, grouped by category in menu order. Built once on first
// use and never changed afterwards, so any thread may read it.
const std::array<FactorySound, kFactorySoundCount>& factorySounds();
} // namespace velmora
