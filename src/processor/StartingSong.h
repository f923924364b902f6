#pragma once

#include "processor/Stream.h"

namespace velmora
{
// The song a new processor starts with: C, A minor, F, G, automatically voiced default blocks of
// four beats, looping.
Stream startingSong();
} // namespace velmora
